/*
 * Stamps a new state with the current time and recognises local media by folding ASCII capitals.
 */
#include "player/document/lecture_state.h"

#include <QDateTime>

namespace halvio {

LectureState::LectureState() : authoringTime(QDateTime::currentSecsSinceEpoch()) {}

bool LectureState::MediaIsLocal() const {
    static constexpr char kLocal[] = "local";
    // The array's size includes its terminating zero, so exactly 5 bytes can match.
    if (mediaLocation.size() != sizeof kLocal - 1) return false;
    for (std::size_t i = 0; i < mediaLocation.size(); ++i) {
        char c = mediaLocation[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kLocal[i]) return false;
    }
    return true;
}

}  // namespace halvio
