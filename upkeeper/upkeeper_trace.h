#pragma once

// upkeeper's trace (--trace FILE or HALVIO_UPKEEPER_TRACE): one JSON object per line,
// {"t": ms since the trace was opened, "event": name, ...fields}, flushed at once so that a test
// reads it while the program runs. UI thread only.

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QString>

namespace halvio {

class UpkeeperTrace {
public:
    // Creates or truncates the file; an empty path traces nothing.
    explicit UpkeeperTrace(const QString& path);
    UpkeeperTrace(const UpkeeperTrace&) = delete;
    UpkeeperTrace& operator=(const UpkeeperTrace&) = delete;

    bool isOpen() const { return file_.isOpen(); }
    // fields must not contain "t" or "event".
    void Write(const QString& event, QJsonObject fields = {});

private:
    QFile file_;
    QElapsedTimer clock_;
};

}  // namespace halvio
