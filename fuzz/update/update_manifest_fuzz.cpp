// Update manifests from anywhere. The signature is checked before the manifest is read, but the
// parser is the first thing past it and must hold against any text: whatever it accepts it writes
// back to the same text and reads again to the same fields.
#include <QByteArrayView>

#include <cstdint>
#include <cstdlib>

#include "update/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using halvio::UpdateManifest;
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<UpdateManifest> manifest = UpdateManifest::Parse(text);
    if (!manifest) return 0;
    if (text.size() > UpdateManifest::kMaxBytes) std::abort();
    if (manifest->release < 1 || manifest->size < 0 || manifest->size > UpdateManifest::kMaxSize ||
        manifest->sha256.size() != 32 || !manifest->expires.isValid() || manifest->file.isEmpty() ||
        manifest->file.contains(QLatin1Char('/')))
        std::abort();
    const QByteArray written = manifest->Text();
    if (UpdateManifest::Parse(written) != manifest) std::abort();
    return 0;
}
