#include "player/document/window_size.h"

namespace halvio {

QSize VideoWindowSize(int right, int bottom, QSize clip, int caption, QSize maxArea) {
    if (right == 0 && bottom == 0) return QSize(clip.width(), clip.height() + caption);
    if (right == -1 && bottom == -1) return maxArea;
    if (right == -2 && bottom == -2) return QSize(2 * clip.width(), 2 * clip.height() + caption);
    return QSize(right, bottom + caption);
}

QRect FlashWindowRect(int right, int bottom, int caption, QSize maxArea) {
    if (right == -1 && bottom == -1) return QRect(QPoint(0, 0), maxArea);
    // (0, 0) asks for the default size. A size that is not positive either way ((-2, -2) doubles
    // only videos) would make a window too small to show the movie while it holds the lecture:
    // such a movie gets the default size too.
    const QSize size = right <= 0 || bottom <= 0 ? QSize(kDefaultFlashWidth, kDefaultFlashHeight + caption)
                                                 : QSize(right, bottom + caption);
    // Integer division truncates toward zero, also for a window wider than the area.
    const QPoint corner((maxArea.width() - size.width()) / 2, (maxArea.height() - size.height()) / 2);
    return QRect(corner, size);
}

}  // namespace halvio
