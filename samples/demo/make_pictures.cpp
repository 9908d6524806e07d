// Paints the pictures of the demo lecture into the folder given as the only argument.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// Draws the sky first, since its gradient covers pixels that a new QImage leaves uninitialised,
// then single white points over it.
bool SaveSpace(const QString& path) {
    QImage img(800, 600, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(8, 12, 40));
    sky.setColorAt(1, QColor(30, 20, 70));
    p.fillRect(img.rect(), sky);
    QRandomGenerator rng(1234);  // the same stars at every build
    for (int i = 0; i < 300; ++i) {
        // The order of these draws is part of the picture: swapping them or adding one moves the
        // stars. Alpha runs from 120 to 254, as bounded(135) gives 0 to 134.
        const int x = rng.bounded(800), y = rng.bounded(600), a = 120 + rng.bounded(135);
        p.setPen(QColor(255, 255, 255, a));
        p.drawPoint(x, y);
    }
    p.end();
    return img.save(path, "JPG", 90);
}

bool SaveBody(const QString& path, QColor inner, QColor outer, int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient's centre lies up and left of the disc's, so the body looks lit from there: for
    // size 240 it is at 96, the disc's at 120.
    QRadialGradient g(size * 0.4, size * 0.4, size * 0.6);
    g.setColorAt(0, inner);
    g.setColorAt(1, outer);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(4, 4, size - 8, size - 8);
    p.end();
    return img.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures FOLDER\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // The && stops at the first picture that can't be saved; those already written stay. The
    // folder must exist, as save() doesn't create it.
    const bool ok = SaveSpace(dir + "/space.jpg") &&
                    SaveBody(dir + "/sun.png", QColor(255, 240, 120), QColor(240, 120, 20), 240) &&
                    SaveBody(dir + "/earth.png", QColor(120, 200, 255), QColor(20, 80, 170), 160) &&
                    SaveBody(dir + "/moon.png", QColor(240, 240, 240), QColor(130, 130, 140), 80);
    return ok ? 0 : 1;
}
