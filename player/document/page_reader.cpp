/*
 * Reads a page file into an event table, checking each length and count against the bytes left.
 * Load fetches the file and hands it to Parse, which reads the header and then appends one row at
 * a time, creating each object from its kind code before the object reads its own record. Rows
 * completed before a failure stay in the table, and the outcome is kept in status_.
 */
#include "player/document/page_reader.h"

#include <algorithm>

#include "player/document/byte_reader.h"
#include "player/document/object_factory.h"
#include "player/document/play_clock.h"

namespace halvio {

namespace {

// Four empty texts, the flag and the kind code: no row is shorter.
constexpr std::size_t kMinRowBytes = 6 * 4;
constexpr std::uint32_t kRowsReservedAhead = 1024;

}  // namespace

// False means only that the file could not be opened; a malformed page or an unknown kind still
// returns true, so callers must look at the status as well.
bool CPageReader::Load(const LoadContext& ctx) {
    QByteArray bytes;
    switch (ReadFileWithin(path_, kMaxPageFileBytes, &bytes)) {
        case FileReadStatus::CannotOpen:
            status_ = PageReadStatus::CannotOpen;
            ctx.sink().Show(QStringLiteral("화일 %1을(를) 열지 못하였습니다.").arg(path_));
            return false;
        case FileReadStatus::TooLarge:
            // Parse, which otherwise resets the count, is not reached on this path.
            rowCount_ = 0;
            Malformed(ctx);
            return true;
        case FileReadStatus::Ok:
            break;
    }
    Parse(bytes, ctx);
    return true;
}

PageReadStatus CPageReader::Malformed(const LoadContext& ctx) {
    status_ = PageReadStatus::Malformed;
    ctx.sink().Show(QStringLiteral("화일 %1이(가) 손상되었습니다.").arg(path_));
    return status_;
}

PageReadStatus CPageReader::Parse(const QByteArray& bytes, const LoadContext& ctx) {
    ByteReader in(bytes);
    status_ = PageReadStatus::Complete;
    rowCount_ = 0;
    auto malformed = [&] { return Malformed(ctx); };
    if (bytes.size() > kMaxPageFileBytes) return malformed();

    const double pageVersion = ParseLectureVersion(in.ReadView(16));
    if (PageHasHeaderReserve(pageVersion)) in.Skip(14);
    if (PageHasHeaderValues(pageVersion)) in.Skip(10 * 4);
    // A negative count turns into a huge one: -1 becomes 4294967295, which the size check below
    // refuses unless about 103 GB remain.
    rowCount_ = static_cast<std::uint32_t>(in.ReadInt32());
    if (!in.ok()) return malformed();
    table_.SetPageVersion(pageVersion);
    // With 240 bytes left, at most 10 rows of 24 bytes can follow; dividing avoids a product that
    // might overflow.
    if (rowCount_ > in.remaining() / kMinRowBytes) return malformed();
    // A count the bytes could hold may still stop at its first row: room for more grows with the
    // rows read.
    table_.Reserve(static_cast<std::size_t>(table_.rowCount()) + std::min(rowCount_, kRowsReservedAhead));

    for (std::uint32_t i = 0; i < rowCount_; ++i) {
        std::string number, time, event, description;
        if (!in.ReadCountedText(&number, kRowTextMaxBytes) || !in.ReadCountedText(&time, kRowTextMaxBytes) ||
            !in.ReadCountedText(&event, kRowTextMaxBytes) ||
            !in.ReadCountedText(&description, kRowTextMaxBytes))
            return malformed();
        const bool enabled = in.ReadInt32() != 0;
        const std::int32_t kind = in.ReadInt32();
        if (!in.ok()) return malformed();
        std::unique_ptr<CDrawObject> object = CreateDrawObject(kind);
        if (!object) {
            status_ = PageReadStatus::UnknownKind;
            // Kind 0 ends the page without a message. Either way reading stops, as no object is
            // there to consume the record and reach the next row.
            if (kind != 0) ctx.sink().Show(QStringLiteral("could not recognize object"));
            return status_;
        }
        if (!object->Load(in, ctx)) return malformed();
        // The row is added only once its record has loaded in full, so the table never receives a
        // half-read object.
        table_.AddRow(std::move(object), std::move(time), enabled, std::move(number), std::move(event),
                      std::move(description));
    }
    return status_;
}

}  // namespace halvio
