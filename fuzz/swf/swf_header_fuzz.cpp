// Feeds arbitrary bytes to the SWF header reader. It must not crash or read past the input, must
// give a reason whenever it fails, and a prefix of the input must either fail or give the same
// header (the reader needs only the first bytes). The size check, on a small bound, must stop
// counting soon after the bound whatever the input claims, and give a reason unless within it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "player/swf/swf_header.h"

namespace {

bool Same(const halvio::SwfHeader& a, const halvio::SwfHeader& b) {
    return a.compression == b.compression && a.version == b.version && a.fileLength == b.fileLength &&
           a.xMinTwips == b.xMinTwips && a.xMaxTwips == b.xMaxTwips && a.yMinTwips == b.yMinTwips &&
           a.yMaxTwips == b.yMaxTwips && a.frameRate == b.frameRate && a.frameCount == b.frameCount;
}

void CheckSize(const std::string& bytes) {
    constexpr std::uint64_t kBound = 1 << 20;
    const halvio::SwfSizeCheck check = halvio::CheckSwfSize(bytes, kBound);
    if (check.verdict == halvio::SwfSizeCheck::Within) {
        if (check.bytes > kBound || !check.reason.empty()) std::abort();
    } else if (check.reason.empty() || check.bytes > 2 * kBound) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's length, so that the sanitizer sees any read past its end.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckSize(bytes);
    std::string error;
    const auto header = halvio::ReadSwfHeader(bytes, &error);
    if (!header) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (header->frameCount < 0 || header->frameCount > 65535 || header->frameRate < 0 ||
        header->frameRate >= 256)
        std::abort();
    const std::string prefix = bytes.substr(0, size / 2);
    const auto shorter = halvio::ReadSwfHeader(prefix);
    if (shorter && !Same(*shorter, *header)) std::abort();
    return 0;
}
