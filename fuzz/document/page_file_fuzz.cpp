// Page files from anywhere: the reader must never read outside its bytes, and the rows it keeps
// must survive being written and read again unchanged.
#include <cstddef>
#include <cstdint>

#include "platform/message_sink.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvio;
    if (size < 1) return 0;
    // The first byte picks the lecture version, which decides the optional record fields.
    static constexpr double kVersions[] = {0.5, 0.8, 0.9, 1.085, 1.09, 1.15};
    const double version = kVersions[data[0] % 6];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    CollectedMessages messages;
    const LoadContext ctx{version, QStringLiteral("lecture"), &messages};
    CEventList table;
    CPageReader reader(QStringLiteral("page1.qvo"), table);
    reader.Parse(bytes, ctx);

    const QByteArray written = PageFileWriter::Write(table, version, "V1.07");
    CEventList again;
    CPageReader second(QStringLiteral("page1.qvo"), again);
    if (second.Parse(written, ctx) != PageReadStatus::Complete || again.rowCount() != table.rowCount())
        __builtin_trap();
    for (int i = 0; i < table.rowCount(); ++i) {
        if (again.row(i).object->record() != table.row(i).object->record() ||
            again.row(i).time != table.row(i).time)
            __builtin_trap();
    }
    if (PageFileWriter::Write(again, version, "V1.07") != written) __builtin_trap();
    return 0;
}
