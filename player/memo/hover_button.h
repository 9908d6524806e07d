#pragma once

// A picture button drawn from one strip of four equally wide frames side by side: normal,
// pressed, hot (the mouse rests over it) and disabled. Its owner holds it pressed (a toggle, a
// chosen alignment) or marks it disabled; a disabled button still reports clicks, and the owner
// tests IsButtonEnabled() before acting. The button carries its own tool tip. UI thread only.

#include <QAbstractButton>
#include <QPixmap>

class QTimer;

namespace halvio {

class CHoverButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Frame { kNormal = 0, kPressed = 1, kHot = 2, kDisabled = 3 };

    explicit CHoverButton(QWidget* parent = nullptr);

    // Frame width = strip width / 4 (truncated: the rightmost pixels of a strip whose width is not
    // a multiple of 4 never show), frame height = strip height; the button takes the frame's size
    // and keeps its place. Always true.
    bool LoadStripBitmap(const QPixmap& strip);
    // Nothing without a text. Otherwise one tool per button: its text is replaced; the tip shows
    // 100 ms after the mouse comes to rest over the button while activate is true.
    void SetToolTipText(const QString& text, bool activate = true);

    void SetButtonEnabled(bool enabled);
    bool IsButtonEnabled() const { return enabled_; }
    void SetPressed(bool pressed);
    bool IsPressed() const { return pressed_; }
    bool IsHot() const { return hot_; }
    bool IsTracking() const { return tracking_; }

    // The frame drawn now: disabled, else pressed (held, or the mouse button is down on it), else
    // hot, else normal.
    Frame CurrentFrame() const;
    int frameWidth() const { return frameWidth_; }
    int frameHeight() const { return frameHeight_; }
    QString toolTipText() const { return tipText_; }
    bool toolTipActive() const { return tipActive_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    QPixmap strip_;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    bool enabled_ = true;
    bool pressed_ = false;
    bool hot_ = false;
    bool tracking_ = false;
    QString tipText_;
    bool tipActive_ = false;
    QTimer* hoverTimer_ = nullptr;
    QTimer* tipTimer_ = nullptr;
    QPoint restingAt_;
};

}  // namespace halvio
