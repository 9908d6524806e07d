#pragma once

// What a screen reader is told of a lecture event (a page turn, a video's hold, the end); empty
// for events it need not hear. The other holds are told by the frame's hold hint; quiz verdicts
// and errors come in message boxes, which readers speak themselves.

#include <QJsonObject>
#include <QString>

namespace halvio {

QString AnnouncementFor(const QString& event, const QJsonObject& fields);

}  // namespace halvio
