#pragma once

// The lecture's pages drawn small, one under another: a page is drawn only once it comes into
// view, a few at a time from the event loop so that scrolling stays smooth, and kept in a cache
// of at most kCacheBytes (the least recently shown go first). A click chooses the page. Nothing
// is drawn for a lecture that is not open, and opening costs nothing per page.

#include <QAbstractListModel>
#include <QCache>
#include <QListView>
#include <QPixmap>
#include <QSet>
#include <QTimer>

#include <deque>
#include <functional>

namespace halvio {

class CHalvioPlayerDoc;

class CThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr qint64 kCacheBytes = qint64(48) << 20;
    static constexpr int kWidth = 160;

    explicit CThumbnailModel(QObject* parent = nullptr);

    // The document stays the caller's; pageWidth and pageHeight are the lecture's page size.
    void SetDocument(const CHalvioPlayerDoc* doc, int pageWidth, int pageHeight);
    void Clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Draws the pages asked for since the last call (at most maxPages); returns how many it drew.
    int DrawPending(int maxPages);
    bool hasPending() const { return !pending_.empty(); }
    int cachedPages() const { return cache_.count(); }
    qint64 cachedBytes() const { return cache_.totalCost(); }
    int pagesDrawn() const { return drawn_; }
    QSize thumbnailSize() const { return size_; }

private:
    QPixmap Draw(int page) const;

    const CHalvioPlayerDoc* doc_ = nullptr;
    int pageWidth_ = 0;
    int pageHeight_ = 0;
    QSize size_{kWidth, kWidth * 3 / 4};
    mutable QCache<int, QPixmap> cache_;
    mutable std::deque<int> pending_;
    mutable QSet<int> queued_;
    int drawn_ = 0;
    QPixmap placeholder_;
};

class CThumbnailStrip : public QListView {
    Q_OBJECT
public:
    explicit CThumbnailStrip(QWidget* parent = nullptr);
    CThumbnailModel* thumbnails() const { return model_; }

signals:
    // 0-based.
    void pageChosen(int page);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CThumbnailModel* model_;
    QTimer* drawTimer_;
};

}  // namespace halvio
