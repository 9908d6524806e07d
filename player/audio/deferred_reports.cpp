#include "player/audio/deferred_reports.h"

#include "platform/message_sink.h"

namespace halvio {

namespace {
// The outermost live scope of this thread; inner scopes add to it.
thread_local DeferredReports* t_scope = nullptr;
}  // namespace

void ReportStep(const QString& text) {
    if (t_scope) {
        t_scope->texts_.push_back(text);
        return;
    }
    ShowMessage(text);
}

DeferredReports::DeferredReports() {
    if (!t_scope) {
        t_scope = this;
        owner_ = true;
    }
}

DeferredReports::~DeferredReports() {
    if (!owner_) return;
    t_scope = nullptr;
    for (const QString& text : texts_) ShowMessage(text);
}

}  // namespace halvio
