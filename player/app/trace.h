#pragma once

// The player's trace (--trace FILE): one JSON object per line, {"t": ms since the process started,
// "event": name, ...fields}. Tests of whole runs read it. Any thread may write; each line is
// flushed at once so that a reader sees it while the player runs.

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QString>

#include <mutex>

namespace halvio {

class Trace {
public:
    // Creates or truncates the file. clock was started when the process started.
    Trace(const QString& path, QElapsedTimer clock);
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    bool isOpen() const { return file_.isOpen(); }
    qint64 ElapsedMs() const { return clock_.elapsed(); }

    // fields must not contain "t" or "event".
    void Write(const QString& event, const QJsonObject& fields = {});
    // The line Write writes at time t: the compact JSON document of fields with "t" and "event".
    static QByteArray Line(const QString& event, const QJsonObject& fields, qint64 t);

private:
    std::mutex mutex_;
    QFile file_;
    QElapsedTimer clock_;
};

}  // namespace halvio
