/*
 * Show passes texts on up to its limit and then only counts, so five texts followed by Finish make
 * four boxes, the last naming 2.
 */
#include "player/engine/page_message_limit.h"

namespace halvio {

void CPageMessageLimit::Show(const QString& text) {
    if (shown_ < kShownMessages) {
        ++shown_;
        target_.Show(text);
    } else {
        ++unshown_;
    }
}

void CPageMessageLimit::Finish() {
    if (unshown_ > 0) target_.Show(UnshownText(unshown_));
    shown_ = 0;
    unshown_ = 0;
}

QString CPageMessageLimit::UnshownText(int pages) {
    return QStringLiteral("그 밖에 %1개 페이지를 읽을 수 없습니다.").arg(pages);
}

}  // namespace halvio
