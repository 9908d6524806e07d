#pragma once

// Messages kept as texts, in order, instead of shown (halvio inspect, tests).

#include <QStringList>

#include "player/document/message_sink.h"

namespace halvio {

class CollectedMessages : public MessageSink {
public:
    void Show(const QString& text) override { texts_.append(text); }
    const QStringList& texts() const { return texts_; }

private:
    QStringList texts_;
};

}  // namespace halvio
