#include "player/display/ani_gif.h"

#include <QMovie>
#include <QPainter>

namespace halvio {

CAniGIF::CAniGIF(QWidget* parent) : QWidget(parent) {
    // Only the frames are painted: no background, so transparent pixels show the page below.
    setAutoFillBackground(false);
}

CAniGIF::~CAniGIF() = default;

short CAniGIF::LoadFile(const QString& path) {
    movie_.reset();
    auto movie = std::make_unique<QMovie>(path);
    short result = 0;
    // A file counts once its first frame decodes (a cut file may still pass the format check).
    movie->setCacheMode(QMovie::CacheAll);
    if (movie->isValid() && movie->jumpToFrame(0) && !movie->currentPixmap().isNull()) {
        connect(movie.get(), &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
        movie_ = std::move(movie);
        result = 1;
    }
    Refit();
    return result;
}

void CAniGIF::SetStretch(short mode) {
    stretch_ = mode;
    Refit();
}

void CAniGIF::SetAnimate(bool animate) {
    if (!movie_) return;
    if (animate) {
        if (movie_->state() == QMovie::NotRunning)
            movie_->start();
        else if (movie_->state() == QMovie::Paused)
            movie_->setPaused(false);
    } else if (movie_->state() == QMovie::Running) {
        movie_->setPaused(true);
    }
}

void CAniGIF::Refit() {
    if (!movie_) {
        target_ = QRect();
    } else if (stretch_ == 1) {
        target_ = rect();
    } else {
        target_ = QRect(QPoint(0, 0), movie_->currentPixmap().size());
    }
    update();
}

bool CAniGIF::IsLoaded() const { return movie_ != nullptr; }

void CAniGIF::paintEvent(QPaintEvent*) {
    if (!movie_ || target_.isEmpty()) return;
    const QPixmap frame = movie_->currentPixmap();
    if (frame.isNull()) return;
    // Scaled without smoothing, so that small animations keep their crisp pixels.
    QPainter painter(this);
    painter.drawPixmap(target_, frame);
}

}  // namespace halvio
