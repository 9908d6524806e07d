#pragma once

// What a page object's Load needs besides the bytes: the lecture version that decides the optional
// fields of object records, the lecture folder that its file names are relative to (objects never
// rely on the current directory), and where to send messages.

#include <QString>

#include "platform/message_sink.h"

namespace halvio {

struct LoadContext {
    double lectureVersion = 0;
    QString lectureFolder;
    MessageSink* messages = nullptr;  // null: the process's sink

    MessageSink& sink() const { return messages ? *messages : ProcessMessageSink(); }
};

}  // namespace halvio
