#include "player/app/announcements.h"

namespace halvio {

QString AnnouncementFor(const QString& event, const QJsonObject& fields) {
    if (event == QLatin1String("page")) return QStringLiteral("%1쪽").arg(fields.value("page").toInt());
    if (event == QLatin1String("end")) return QStringLiteral("강의가 끝났습니다.");
    if (event != QLatin1String("hold")) return QString();
    const QString kind = fields.value("kind").toString();
    if (kind == QLatin1String("quiz")) return QStringLiteral("문제를 풀면 강의가 이어집니다.");
    if (kind == QLatin1String("web"))
        return QStringLiteral("웹 페이지를 다 보았으면 Ctrl+Space를 눌러 강의를 이어 가십시오.");
    if (kind == QLatin1String("flash") || kind == QLatin1String("video"))
        return QStringLiteral("동영상이 끝나면 강의가 이어집니다.");
    if (kind == QLatin1String("link")) return QStringLiteral("링크 창을 닫으면 강의가 이어집니다.");
    return QString();
}

}  // namespace halvio
