#include "player/res/player_resources.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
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

// The pictures' outlines are drawn in near-black, which vanishes on a dark desktop scheme (high
// contrast, dark themes): there they take the scheme's own text colour.
QByteArray ForPalette(QByteArray svg) {
    const QPalette palette = QGuiApplication::palette();
    if (palette.color(QPalette::Button).lightness() >= 128) return svg;
    const QByteArray text = palette.color(QPalette::ButtonText).name().toLatin1();
    for (const char* dark : {"#000000", "#1f3b63", "#555555"}) svg.replace(dark, text);
    return svg;
}

// Tool pictures follow the palette; the program's own pictures (icon, cover, About box) keep their
// colours.
QImage RenderSvg(const QString& name, QSize size, bool followPalette = false) {
    EnsureResources();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QFile file(":/halvio/" + name);
    QByteArray svg = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    QSvgRenderer renderer(followPalette ? ForPalette(std::move(svg)) : svg);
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
        case ToolImage::Pause:
            return "pause.svg";
    }
    return "open.svg";
}

// Frame order of a button strip, left to right.
enum StripFrame { kStripNormal = 0, kStripPressed = 1, kStripHot = 2, kStripDisabled = 3 };

const char* MemoPictureOf(int bitmapId) {
    switch (bitmapId) {
        case 135:
            return "memo_close.svg";
        case 137:
            return "memo_bold.svg";
        case 138:
            return "memo_italic.svg";
        case 139:
            return "memo_underline.svg";
        case 141:
            return "memo_align_left.svg";
        case 142:
            return "memo_align_center.svg";
        case 143:
            return "memo_align_right.svg";
        case 144:
            return "memo_new.svg";
        case 145:
            return "memo_open.svg";
        case 146:
            return "memo_save.svg";
        case 147:
            return "memo_cut.svg";
        case 148:
            return "memo_paste.svg";
        case 149:
            return "memo_undo.svg";
        case 150:
            return "memo_print.svg";
        case 151:
            return "memo_copy.svg";
    }
    return nullptr;
}

// The picture in greys, halfway to the face, so that it reads as unavailable but keeps its shape.
QImage Greyed(const QImage& picture, const QColor& face) {
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int grey = qGray(line[x]);
            const auto mix = [&](int faceValue) { return (grey + faceValue) / 2; };
            line[x] = qRgba(mix(face.red()), mix(face.green()), mix(face.blue()), qAlpha(line[x]));
        }
    }
    return out;
}

}  // namespace

QImage ToolImageAt(ToolImage image, bool hot) {
    QImage img = RenderSvg(QString::fromLatin1(FileOf(image)), QSize(kToolImageSize, kToolImageSize), true);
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

QPixmap MemoButtonStrip(int bitmapId) {
    const char* file = MemoPictureOf(bitmapId);
    if (!file) return {};
    // The close button is the small one at the tool bar's right end.
    const bool small = bitmapId == 135;
    const QSize frame = small ? QSize(16, 15) : QSize(24, 24);
    const QRect pictureRect = small ? QRect(3, 2, 10, 10) : QRect(4, 4, 16, 16);
    const QImage picture = RenderSvg(QString::fromLatin1(file), pictureRect.size(), true);

    // The face and edges follow the desktop's button colours, as the other buttons around it do.
    const QPalette palette = QGuiApplication::palette();
    const QColor face = palette.color(QPalette::Button);
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    const QColor shadow = palette.color(QPalette::Shadow);

    QImage strip(frame.width() * 4, frame.height(), QImage::Format_ARGB32_Premultiplied);
    strip.fill(face);
    QPainter p(&strip);
    const auto frameRect = [&](int index) { return QRect(QPoint(index * frame.width(), 0), frame); };
    const auto edges = [&](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };

    // Normal: the picture on the flat face.
    QRect r = frameRect(kStripNormal);
    p.drawImage(r.topLeft() + pictureRect.topLeft(), picture);

    // Pressed: a darker, sunken face; the picture moves 1 pixel down and right.
    r = frameRect(kStripPressed);
    p.fillRect(r, face.darker(115));
    edges(r, dark, light);
    p.setPen(shadow);
    p.drawLine(r.topLeft() + QPoint(1, 1), r.topRight() + QPoint(-1, 1));
    p.drawLine(r.topLeft() + QPoint(1, 1), r.bottomLeft() + QPoint(1, -1));
    p.drawImage(r.topLeft() + pictureRect.topLeft() + QPoint(1, 1), picture);

    // Hot: raised, light above and left, dark below and right.
    r = frameRect(kStripHot);
    edges(r, light, dark);
    p.drawImage(r.topLeft() + pictureRect.topLeft(), picture);

    // Disabled: the picture greyed on the flat face.
    r = frameRect(kStripDisabled);
    p.drawImage(r.topLeft() + pictureRect.topLeft(), Greyed(picture, face));
    p.end();
    return QPixmap::fromImage(strip);
}

QPixmap MemoIcon() { return QPixmap::fromImage(RenderSvg("memo.svg", QSize(16, 16))); }

QByteArray CoverPictureJpeg() {
    EnsureResources();
    QFile f(":/halvio/cover.jpg");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

}  // namespace halvio
