#pragma once

// The frame's outer splitter: the display view above, the memo below. While the memo is hidden
// its bar is 1 pixel high and cannot be dragged (SetBarsHidden); otherwise it is a 7-pixel bar.

#include <QSplitter>

namespace halvio {

class COuterSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit COuterSplitter(QWidget* parent = nullptr);

    void SetBarsHidden(bool hidden);
    bool barsHidden() const { return barsHidden_; }

    // Space the two rows share (the splitter's height less its bar).
    int RowSpace() const;

signals:
    // After every change of size; the frame lays the rows out again while the memo is hidden.
    void resized();

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool barsHidden_ = false;
};

}  // namespace halvio
