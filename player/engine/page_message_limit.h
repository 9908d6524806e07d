#pragma once

// CPageMessageLimit: the messages of the pages of one lecture as it opens. A damaged lecture may
// lack thousands of page files, and a box for each would hold the student for an hour: the first
// three messages are shown, the rest only counted, and Finish shows one box naming how many more
// pages could not be read ("그 밖에 N개 페이지를 읽을 수 없습니다.").
//
// A page reports at most one fault (its reader stops at the first), so each message counts as one
// page. Called on the thread that reads the pages.

#include "platform/message_sink.h"

namespace halvio {

class CPageMessageLimit : public MessageSink {
public:
    static constexpr int kShownMessages = 3;

    // Shows through target, which must outlive this.
    explicit CPageMessageLimit(MessageSink& target) : target_(target) {}

    void Show(const QString& text) override;
    // Shows the count of the pages left unshown, if any; then counting starts again.
    void Finish();

    int unshownPages() const { return unshown_; }
    static QString UnshownText(int pages);

private:
    MessageSink& target_;
    int shown_ = 0;
    int unshown_ = 0;
};

}  // namespace halvio
