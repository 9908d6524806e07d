#include "player/app/announcements.h"

namespace halvio {

QString AnnouncementFor(const QString& event, const QJsonObject& fields) {
    if (event == QLatin1String("page")) return QStringLiteral("%1쪽").arg(fields.value("page").toInt());
    if (event == QLatin1String("end")) return QStringLiteral("강의가 끝났습니다.");
    // The other holds are said by the frame's hold hint, which the status bar shows too.
    if (event == QLatin1String("hold") && fields.value("kind").toString() == QLatin1String("video"))
        return QStringLiteral("동영상이 끝나면 강의가 이어집니다.");
    return QString();
}

}  // namespace halvio
