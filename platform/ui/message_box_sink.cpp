/*
 * Passes each text to MessageBox with an empty caption, which selects the default one.
 */
#include "platform/ui/message_box_sink.h"

#include "platform/ui/ui.h"

namespace halvio {

void MessageBoxSink::Show(const QString& text) {
    MessageBox(text, QString(), MsgButtons::Ok, MsgIcon::None, parent_.data());
}

}  // namespace halvio
