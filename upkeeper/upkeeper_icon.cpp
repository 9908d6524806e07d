#include "upkeeper/upkeeper_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

static void InitUpkeeperResources() { Q_INIT_RESOURCE(upkeeper); }

namespace halvio {

QIcon UpkeeperIcon() {
    InitUpkeeperResources();
    QSvgRenderer renderer(QStringLiteral(":/upkeeper/program.svg"));
    QIcon icon;
    if (!renderer.isValid()) return icon;
    for (int size : {16, 32, 48, 64}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace halvio
