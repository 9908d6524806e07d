#pragma once

// The playback position slider: reports every user action as a scroll code, with ThumbPosition
// and EndTrack when the mouse button or key is released (the engine seeks on EndTrack).

#include <QSlider>

#include "player/app/frame_interfaces.h"

namespace halvio {

class CPositionSlider : public QSlider {
    Q_OBJECT
public:
    explicit CPositionSlider(QWidget* parent = nullptr);

signals:
    void scrolled(halvio::SliderCode code);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    void OnAction(int action);
    QRect HandleRect() const;

    bool pressed_ = false;
    QRect paintedHandle_;  // where the last paint put the thumb
};

}  // namespace halvio
