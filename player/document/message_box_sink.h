#pragma once

// Messages as modal message boxes with an OK button and the text alone (platform/ui).

#include "player/document/message_sink.h"

namespace halvio {

class MessageBoxSink : public MessageSink {
public:
    void Show(const QString& text) override;
    // The one shared instance, used when a reader is given no sink.
    static MessageBoxSink& Instance();
};

}  // namespace halvio
