#pragma once

// The player's sink: each text in a modal message box with an OK button and the text alone
// (MessageBox below, so the test hook and the trace's observer see it). Any thread.

#include <QPointer>
#include <QWidget>

#include "platform/message_sink.h"

namespace halvio {

class MessageBoxSink : public MessageSink {
public:
    explicit MessageBoxSink(QWidget* parent = nullptr) : parent_(parent) {}
    void Show(const QString& text) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace halvio
