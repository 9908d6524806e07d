// Feeds arbitrary bytes to the SWF header reader. It must not crash or read past the input, must
// give a reason whenever it fails, and a prefix of the input must either fail or give the same
// header (the reader needs only the first bytes).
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's length, so that the sanitizer sees any read past its end.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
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
