#include "player/res/player_resources.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE must be used outside any namespace. The pictures live in a static library, so
// without this reference the linker would drop them.
static void InitPlayerResources() { Q_INIT_RESOURCE(halvio_res); }

namespace halvio {

namespace {

void EnsureResources() {
    static const bool once = [] {
        InitPlayerResources();
        return true;
    }();
    (void)once;
}

QImage RenderSvg(const QString& name, QSize size) {
    EnsureResources();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(":/halvio/" + name);
    QPainter p(&image);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

const char* FileOf(ToolImage image) {
    switch (image) {
        case ToolImage::Open:
            return "open.svg";
        case ToolImage::Print:
            return "print.svg";
        case ToolImage::Memo:
            return "memo.svg";
        case ToolImage::Contents:
            return "contents.svg";
        case ToolImage::Play:
            return "play.svg";
        case ToolImage::PreviousPage:
            return "previous.svg";
        case ToolImage::NextPage:
            return "next.svg";
        case ToolImage::Continue:
            return "continue.svg";
        case ToolImage::Stop:
            return "stop.svg";
        case ToolImage::Close:
            return "close.svg";
    }
    return "open.svg";
}

}  // namespace

QImage ToolImageAt(ToolImage image, bool hot) {
    QImage img = RenderSvg(QString::fromLatin1(FileOf(image)), QSize(kToolImageSize, kToolImageSize));
    if (hot) {
        // Lighten only where the picture is drawn, so the outline stays crisp on any background.
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(img.rect(), QColor(255, 255, 255, 80));
    }
    return img;
}

QIcon ToolIcon(ToolImage image) {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(ToolImageAt(image, false)), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(ToolImageAt(image, true)), QIcon::Active);
    return icon;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(RenderSvg("program.svg", QSize(size, size))));
    return icon;
}

QPixmap PageTabImage() { return QPixmap::fromImage(RenderSvg("page.svg", QSize(14, 15))); }

QCursor HandCursor() { return QCursor(QPixmap::fromImage(RenderSvg("hand.svg", QSize(32, 32))), 12, 2); }

QPixmap AboutBitmap() { return QPixmap::fromImage(RenderSvg("about.svg", QSize(420, 250))); }

QByteArray CoverPictureJpeg() {
    EnsureResources();
    QFile f(":/halvio/cover.jpg");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

}  // namespace halvio
