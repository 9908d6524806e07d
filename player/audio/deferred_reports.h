#pragma once

// Messages of the audio layer. Each failed step names itself in a plain message (the process's
// sink, platform/message_sink.h). The output's lock must never be held while a message is up (a message box
// waits for the UI thread, which may be waiting for the lock), so a message raised while a DeferredReports
// lives on the same thread is held back and shown, in order, when that scope ends. Declare it before the lock
// it guards.

#include <QString>

#include <vector>

namespace halvio {

void ReportStep(const QString& text);

class DeferredReports {
public:
    DeferredReports();
    ~DeferredReports();
    DeferredReports(const DeferredReports&) = delete;
    DeferredReports& operator=(const DeferredReports&) = delete;

private:
    friend void ReportStep(const QString& text);
    bool owner_ = false;
    std::vector<QString> texts_;
};

}  // namespace halvio
