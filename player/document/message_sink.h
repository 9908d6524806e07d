#pragma once

// Where the readers send what they tell the user (a page file that cannot be opened, an object
// kind they do not know). The player shows message boxes (MessageBoxSink); `halvio inspect` and
// tests collect the texts (CollectedMessages).

#include <QString>

namespace halvio {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Called on the thread that reads; returns when the user has seen the text (if ever).
    virtual void Show(const QString& text) = 0;
};

}  // namespace halvio
