// Paints the player's built-in cover picture and writes it as a JPEG (run once by the build).
// Usage: cover_picture_generator OUTPUT.jpg

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cover_picture_generator OUTPUT.jpg\n");
        return 2;
    }
    // Text needs the font database of a GUI application; the build has no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QImage image(800, 600, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 800, 600);
    sky.setColorAt(0, QColor(0x2d, 0x6c, 0xc0));
    sky.setColorAt(1, QColor(0x12, 0x2b, 0x4c));
    p.fillRect(image.rect(), sky);

    QRadialGradient glow(QPointF(560, 170), 420);
    glow.setColorAt(0, QColor(255, 255, 255, 60));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(image.rect(), glow);

    // A screen with a play mark: the program's emblem.
    p.setPen(QPen(Qt::white, 6));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(QRectF(250, 110, 300, 210), 18, 18);
    QPainterPath play;
    play.moveTo(370, 160);
    play.lineTo(370, 270);
    play.lineTo(460, 215);
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3a, 0xa6, 0x55));
    p.drawPath(play);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(300, 345, 200, 10), 5, 5);

    QFont title("sans-serif");
    title.setPixelSize(56);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 390, 800, 80), Qt::AlignCenter, QStringLiteral("Halvio 재생기"));

    QFont line("sans-serif");
    line.setPixelSize(22);
    p.setFont(line);
    p.setPen(QColor(0xd6, 0xe4, 0xf7));
    p.drawText(QRect(0, 470, 800, 40), Qt::AlignCenter, QStringLiteral("멀티미디어 강의"));
    p.end();

    if (!image.save(QString::fromLocal8Bit(argv[1]), "JPG", 88)) {
        std::fprintf(stderr, "cover_picture_generator: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
