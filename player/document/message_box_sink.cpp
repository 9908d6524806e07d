/*
 * Forwards messages to MessageBox; the shared sink is built on first use.
 */
#include "player/document/message_box_sink.h"

#include "platform/ui.h"

namespace halvio {

void MessageBoxSink::Show(const QString& text) { MessageBox(text); }

MessageBoxSink& MessageBoxSink::Instance() {
    static MessageBoxSink sink;
    return sink;
}

}  // namespace halvio
