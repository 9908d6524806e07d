#pragma once

// Where the libraries without windows (document, engine, audio, the archive code) send what they
// tell the user: a page file that cannot be opened, a failed sound step, an archive member that is
// skipped. Each text is a plain message with an OK button and the text alone. The player connects
// the process's sink to message boxes and its trace; `halvio` writes to standard error or collects.
//
// Show is called on the reporting thread and returns when the user has seen the text (if ever).
// Implementations that need the UI thread must cope with being called from another one.

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

namespace halvio {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void Show(const QString& text) = 0;
};

// Texts kept in order instead of shown (halvio, tests). Safe from any thread.
class CollectedMessages : public MessageSink {
public:
    void Show(const QString& text) override;
    QStringList texts() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    QStringList texts_;
};

// Texts handed to a function (a tool's error path, a test's own list).
class FunctionMessageSink : public MessageSink {
public:
    explicit FunctionMessageSink(std::function<void(const QString&)> fn) : fn_(std::move(fn)) {}
    void Show(const QString& text) override {
        if (fn_) fn_(text);
    }

private:
    std::function<void(const QString&)> fn_;
};

// The sink of every component that was given none. Until a program sets one, texts go to
// standard error. Not owned; the program keeps it alive while it is set.
MessageSink& ProcessMessageSink();
void SetProcessMessageSink(MessageSink* sink);

// Shows text through the process's sink.
void ShowMessage(const QString& text);

}  // namespace halvio
