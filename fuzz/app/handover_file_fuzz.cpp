// param.dat from anywhere (another program, a cut write): the reader keeps within the file and
// its 259-byte bound, and a path it gives back is handed over again unchanged.
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "platform/codepage.h"
#include "player/app/handover_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvio;
    static QTemporaryDir dir;
    const QString file = dir.filePath("param.dat");
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const std::optional<QString> path = ReadHandoverFile(file);
    if (!path) return 0;
    if (path->isEmpty()) std::abort();
    // Bytes that are no CP949 text have no way back; every other path survives a second hand-over.
    if (path->contains(QChar::ReplacementCharacter)) return 0;
    if (!WriteHandoverFile(file, *path)) std::abort();
    const std::optional<QString> again = ReadHandoverFile(file);
    if (!again || *again != *path) std::abort();
    return 0;
}
