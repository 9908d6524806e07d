// Update server answers from anywhere, in pieces as the network delivers them: however the answer
// is cut, the parser settles on the same fields as when it comes whole, and never keeps more than
// its bounds allow.
#include <QByteArrayView>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "update/update_answer.h"

namespace {

bool Same(const halvio::UpdateAnswerParser& a, const halvio::UpdateAnswerParser& b) {
    for (char name : {'V', 'R', 'Z', 'P'})
        if (a.Seen(name) != b.Seen(name)) return false;
    return a.answer().V == b.answer().V && a.answer().R == b.answer().R && a.answer().Z == b.answer().Z &&
           a.answer().P == b.answer().P && a.overflowed() == b.overflowed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using halvio::UpdateAnswerParser;
    if (size < 1) return 0;
    // The first byte is the piece length (1 to 64); the rest is the answer.
    const std::size_t piece = 1 + data[0] % 64;
    const QByteArrayView answer(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    UpdateAnswerParser whole;
    whole.Feed(answer);
    whole.Finish();

    UpdateAnswerParser cut;
    for (qsizetype at = 0; at < answer.size(); at += static_cast<qsizetype>(piece)) {
        const qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(piece), answer.size() - at);
        if (!cut.Feed(answer.sliced(at, n))) break;
    }
    cut.Finish();
    if (whole.overflowed() != (answer.size() > UpdateAnswerParser::kMaxAnswerBytes)) std::abort();
    // An answer that is too long is refused however it came; what was read before does not count.
    if (whole.overflowed()) return cut.overflowed() ? 0 : (std::abort(), 0);
    if (!Same(whole, cut)) std::abort();
    // Each byte of the prefix gives at most one UTF-16 unit.
    if (whole.answer().P.size() > UpdateAnswerParser::kMaxPrefixBytes) std::abort();
    return 0;
}
