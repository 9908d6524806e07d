#pragma once

// What a page object's Load needs besides the bytes: the lecture version that decides the optional
// fields of object records, the lecture folder that its file names are relative to (objects never
// rely on the current directory), where to send messages, and who makes the child windows that
// objects own (the display view; none in tools, benchmarks and document tests).

#include <QString>

#include "platform/message_sink.h"

namespace halvio {

class IChildWindowFactory;

struct LoadContext {
    double lectureVersion = 0;
    QString lectureFolder;
    MessageSink* messages = nullptr;              // null: the process's sink
    IChildWindowFactory* childWindows = nullptr;  // null: objects get no child windows; not owned

    MessageSink& sink() const { return messages ? *messages : ProcessMessageSink(); }
};

}  // namespace halvio
