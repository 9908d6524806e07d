#include "player/app/trace.h"

#include <QJsonDocument>

namespace halvio {

Trace::Trace(const QString& path, QElapsedTimer clock) : file_(path), clock_(clock) {
    (void)file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

void Trace::Write(const QString& event, const QJsonObject& fields) {
    QJsonObject line = fields;
    line.insert("t", clock_.elapsed());
    line.insert("event", event);
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::lock_guard lock(mutex_);
    if (file_.isOpen()) file_.write(bytes);
}

}  // namespace halvio
