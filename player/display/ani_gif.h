#pragma once

// The animated-GIF control: plays a GIF file with QMovie and paints its frames, stretched to the
// control or at their own size. It paints nothing else, so what lies below shows through the
// picture's transparent pixels. UI thread only.

#include <QString>
#include <QWidget>

#include <memory>

class QMovie;

namespace halvio {

class CAniGIF : public QWidget {
    Q_OBJECT
public:
    explicit CAniGIF(QWidget* parent = nullptr);
    ~CAniGIF() override;

    // Loads the file, replacing what was shown. Returns 1 when it holds a readable animation or
    // picture, else 0 (the control then stays empty).
    short LoadFile(const QString& path);
    // 1: frames are stretched to the control; 0: drawn at their own size at the top left.
    void SetStretch(short mode);
    // Runs or stops the animation (a picture of one frame simply stays).
    void SetAnimate(bool animate);
    // Fits the frames to the control's current size again; the host calls it after every resize.
    void Refit();

    bool IsLoaded() const;
    QMovie* movie() const { return movie_.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<QMovie> movie_;
    short stretch_ = 0;
    QRect target_;
};

}  // namespace halvio
