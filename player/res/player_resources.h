#pragma once

// The player's own pictures: tool bar icons (32 x 32, with a lighter hot state), the program icon,
// the page selector's tab image, the hand cursor shown over links, the About box bitmap and the
// built-in cover picture. Everything is compiled into the program; nothing is read from disk.
// Pixmaps and cursors need a QGuiApplication; CoverPictureJpeg does not.

#include <QByteArray>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace halvio {

enum class ToolImage {
    Open,
    Print,
    Memo,
    Contents,
    Play,
    PreviousPage,
    NextPage,
    Continue,
    Stop,
    Close,
    Pause
};

constexpr int kToolImageSize = 32;

// Normal image for QIcon::Normal, the hot image for QIcon::Active (a hovered tool button).
QIcon ToolIcon(ToolImage image);
QImage ToolImageAt(ToolImage image, bool hot);

QIcon ProgramIcon();

// 14 x 15, shown on every tab of the page selector.
QPixmap PageTabImage();

// The cursor over links; its hot spot is the tip of the pointing finger.
QCursor HandCursor();

// 420 x 250; the lower part is white and carries the box's texts.
QPixmap AboutBitmap();

// The cover picture as JPEG bytes (800 x 600).
QByteArray CoverPictureJpeg();

// The memo tool bar's button strips, four frames side by side (normal, pressed, hot, disabled):
// 96 x 24 for the bitmaps 137 to 151, 64 x 15 for the close button's 135. A null pixmap for any
// other id.
QPixmap MemoButtonStrip(int bitmapId);
// 16 x 16, the memo icon at the left of the memo tool bar.
QPixmap MemoIcon();

}  // namespace halvio
