// ASX playlists from anywhere: the reader ends, and gives either a trimmed reference or a reason.
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "player/media/asx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const halvio::AsxEntry ref = halvio::ReadAsxEntry(bytes);
    if (ref.found() == !ref.reason.isEmpty()) std::abort();
    if (ref.found() && ref.href != ref.href.trimmed()) std::abort();
    return 0;
}
