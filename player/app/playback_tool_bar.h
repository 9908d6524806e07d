#pragma once

// The playback tool bar: the command buttons, then the position slider (150 px), the time text
// (130 px), "position - length", each as "%H:%M:%S" of whole seconds taken as a UTC time of day,
// and the speed box; last the less used buttons, which a narrow window moves into the bar's
// extension menu first. Lengths and positions are milliseconds.

#include <QLabel>
#include <QList>
#include <QToolBar>

#include <algorithm>

#include "player/app/frame_interfaces.h"

class QAction;
class QComboBox;

namespace halvio {

class CPositionSlider;

class CPlaybackToolBar : public QToolBar, public IPositionBar {
    Q_OBJECT
public:
    // buttons stand before the slider, lessUsed after the speed box.
    CPlaybackToolBar(const QList<QAction*>& buttons, const QList<QAction*>& lessUsed = {},
                     QWidget* parent = nullptr);

    // Slider range 0..ms, slider at 0, text "00:00:00 - <length>".
    void SetLength(unsigned ms);
    void SetLength(int ms) override { SetLength(unsigned(std::max(ms, 0))); }
    // Text "<position> - <length>"; the slider goes to ms, or to the length when ms is beyond it.
    void SetPosition(int ms) override;
    unsigned length() const { return length_; }
    int SliderPosition() const override;

    // The slider and the time text are usable only while a lecture with a sound track is open.
    void SetTrackControlsEnabled(bool enabled);

    // The speed box: 0.5x to 2.0x in steps of 0.25. Shows rate without emitting speedChosen.
    void SetSpeed(double rate);
    QComboBox* speedBox() const { return speedBox_; }

    CPositionSlider* slider() const { return slider_; }
    QLabel* timeText() const { return timeText_; }

    // "%H:%M:%S" of seconds since midnight UTC (wraps at 24 hours).
    static QString ClockText(qint64 seconds);

signals:
    void sliderScrolled(halvio::SliderCode code);
    // The student picked a speed in the box.
    void speedChosen(double rate);

private:
    void ShowTimes(qint64 positionMs);

    unsigned length_ = 0;
    CPositionSlider* slider_;
    QLabel* timeText_;
    QComboBox* speedBox_;
};

}  // namespace halvio
