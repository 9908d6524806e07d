/*
 * Events pass as JSON straight to an unbuffered file that the constructor opens.
 */
#include "upkeeper/upkeeper_trace.h"

#include <QJsonDocument>

namespace halvio {

UpkeeperTrace::UpkeeperTrace(const QString& path) {
    clock_.start();
    if (path.isEmpty()) return;
    file_.setFileName(path);
    (void)file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

void UpkeeperTrace::Write(const QString& event, QJsonObject fields) {
    // Also covers a failed open, which the constructor ignores.
    if (!file_.isOpen()) return;
    fields.insert(QStringLiteral("t"), clock_.elapsed());
    fields.insert(QStringLiteral("event"), event);
    // Compact form contains no raw newlines, keeping one record per line.
    file_.write(QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n');
}

}  // namespace halvio
