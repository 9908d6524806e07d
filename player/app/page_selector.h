#pragma once

// The page selector: one tab per page, numbered from 1, each at least 40 pixels wide.

#include <QHash>
#include <QTabBar>

namespace halvio {

class CPageSelector : public QTabBar {
    Q_OBJECT
public:
    explicit CPageSelector(QWidget* parent = nullptr);

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void changeEvent(QEvent* e) override;

private:
    struct Hints {
        QSize size;
        QSize minimum;
    };
    struct Key {
        QString text;
        qint64 icon;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed = 0) noexcept { return qHashMulti(seed, k.text, k.icon); }

    const Hints& HintsOf(int index) const;

    // The tab bar lays out every tab again for each tab added, asking each tab's size: measuring a
    // thousand tabs a thousand times made a long lecture slow to open. The tabs differ only in their
    // texts and icons, so their sizes are kept by those until the font or the style changes.
    mutable QHash<Key, Hints> hints_;
    mutable bool measuring_ = false;
};

}  // namespace halvio
