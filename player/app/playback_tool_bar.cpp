#include "player/app/playback_tool_bar.h"

#include <QAction>
#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>
#include <climits>

#include "player/app/command_ids.h"
#include "player/app/position_slider.h"

namespace halvio {

CPlaybackToolBar::CPlaybackToolBar(const QList<QAction*>& buttons, const QList<QAction*>& lessUsed,
                                   QWidget* parent)
    : QToolBar(parent),
      slider_(new CPositionSlider(this)),
      timeText_(new QLabel(this)),
      speedBox_(new QComboBox(this)) {
    addActions(buttons);
    addSeparator();
    slider_->setObjectName(QString::number(kIdPositionSlider));
    slider_->setFixedWidth(150);
    slider_->setAccessibleName(QStringLiteral("재생 위치"));
    addWidget(slider_);
    addSeparator();
    timeText_->setObjectName(QString::number(kIdTimeText));
    timeText_->setFixedWidth(130);
    timeText_->setAlignment(Qt::AlignCenter);
    timeText_->setText("00:00:00 - 00:00:00");
    timeText_->setAccessibleName(QStringLiteral("재생 시간"));
    addWidget(timeText_);
    addSeparator();
    speedBox_->setToolTip(QStringLiteral("재생 속도"));
    speedBox_->setAccessibleName(QStringLiteral("재생 속도"));
    for (int quarters = 2; quarters <= 8; ++quarters)
        speedBox_->addItem(QString::number(quarters / 4.0, 'f', 2) + "x", quarters / 4.0);
    speedBox_->setFocusPolicy(Qt::NoFocus);  // keys stay with the page
    speedBox_->setObjectName(QStringLiteral("speedBox"));
    speedBox_->setFixedWidth(72);
    addWidget(speedBox_);
    // A tool bar too short for its items moves them into its menu from the end.
    if (!lessUsed.isEmpty()) {
        addSeparator();
        addActions(lessUsed);
    }
    SetSpeed(1.0);
    connect(speedBox_, &QComboBox::activated, this,
            [this](int index) { emit speedChosen(speedBox_->itemData(index).toDouble()); });
    SetTrackControlsEnabled(false);
    connect(slider_, &CPositionSlider::scrolled, this, &CPlaybackToolBar::sliderScrolled);
}

QString CPlaybackToolBar::ClockText(qint64 seconds) {
    // The second remainder brings negative times into the day: -1 becomes 86399, shown as
    // 23:59:59, and 90000 becomes 3600, shown as 01:00:00.
    const qint64 day = ((seconds % 86400) + 86400) % 86400;
    return QString::asprintf("%02d:%02d:%02d", int(day / 3600), int(day / 60 % 60), int(day % 60));
}

void CPlaybackToolBar::ShowTimes(qint64 positionMs) {
    timeText_->setText(ClockText(positionMs / 1000) + " - " + ClockText(qint64(length_) / 1000));
    // A reader says the slider's place as times, not as milliseconds.
    slider_->setAccessibleDescription(ClockText(positionMs / 1000) + QStringLiteral(" / ") +
                                      ClockText(qint64(length_) / 1000));
}

void CPlaybackToolBar::SetLength(unsigned ms) {
    length_ = ms;
    // The slider counts in int, so a longer length is capped here, while length_ and the text keep
    // the full value.
    slider_->setRange(0, int(std::min<unsigned>(ms, INT_MAX)));
    // A click beside the thumb moves a fifth of the range, as the system's sliders do.
    slider_->setPageStep(std::max(1, slider_->maximum() / 5));
    slider_->setValue(0);
    ShowTimes(0);
}

void CPlaybackToolBar::SetPosition(int ms) {
    // While the student drags the thumb it stays under the pointer, and the text tells where it
    // will go.
    if (slider_->isSliderDown()) {
        ShowTimes(slider_->sliderPosition());
        return;
    }
    ShowTimes(ms);
    const qint64 clamped = std::min<qint64>(ms, qint64(length_));
    slider_->setValue(int(std::clamp<qint64>(clamped, 0, INT_MAX)));
}

void CPlaybackToolBar::SetSpeed(double rate) {
    const QSignalBlocker block(speedBox_);
    const int index = speedBox_->findData(rate);
    // A rate that is not in the list, such as 1.1, leaves the box as it was.
    if (index >= 0) speedBox_->setCurrentIndex(index);
}

int CPlaybackToolBar::SliderPosition() const { return slider_->sliderPosition(); }

void CPlaybackToolBar::SetTrackControlsEnabled(bool enabled) {
    slider_->setEnabled(enabled);
    timeText_->setEnabled(enabled);
}

}  // namespace halvio
