#pragma once

// The memo's splitter: the memo tool bar row above the memo row, with a 3-pixel bar and a sunken
// one-pixel border (shadow colour top and left, window colour bottom and right).

#include <QSplitter>

namespace halvio {

class CInnerSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit CInnerSplitter(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace halvio
