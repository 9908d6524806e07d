/*
 * Routes texts for the user to one process-wide sink. ShowMessage looks up the atomic pointer on
 * each call, so a newly set sink takes effect from the next text, and setting null brings standard
 * error back.
 */
#include "platform/message_sink.h"

#include <atomic>
#include <cstdio>

namespace halvio {

namespace {

class StandardErrorSink : public MessageSink {
public:
    void Show(const QString& text) override {
        const QByteArray bytes = text.toUtf8();
        std::fprintf(stderr, "%s\n", bytes.constData());
    }
};

StandardErrorSink& StandardError() {
    static StandardErrorSink sink;
    return sink;
}

std::atomic<MessageSink*> g_sink{nullptr};

}  // namespace

void CollectedMessages::Show(const QString& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.append(text);
}

QStringList CollectedMessages::texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the lock, so a Show on another thread does not change the list the caller
    // holds.
    return texts_;
}

void CollectedMessages::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
}

MessageSink& ProcessMessageSink() {
    MessageSink* sink = g_sink.load();
    return sink ? *sink : StandardError();
}

void SetProcessMessageSink(MessageSink* sink) { g_sink.store(sink); }

void ShowMessage(const QString& text) { ProcessMessageSink().Show(text); }

}  // namespace halvio
