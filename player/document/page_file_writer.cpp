/*
 * Builds a page file from an event table and puts finished bytes on disk. Add fills the writer's
 * own table, while the static Write serialises whichever table it is given: header, row count,
 * then each row's texts, flag, kind code and object record. The lecture file writer saves through
 * WriteBytesToFile too.
 */
#include "player/document/page_file_writer.h"

#include <QSaveFile>

#include "player/document/byte_writer.h"
#include "player/document/page_reader.h"
#include "player/document/play_clock.h"

namespace halvio {

bool WriteBytesToFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        // QSaveFile writes to a temporary file, so giving up here leaves an existing file at path
        // untouched; only commit replaces it.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

PageFileWriter::PageFileWriter(double lectureVersion, std::string pageVersionText)
    : lectureVersion_(lectureVersion), pageVersionText_(std::move(pageVersionText)) {}

CEventList::Row& PageFileWriter::Add(std::unique_ptr<CDrawObject> object, std::string time, bool enabled) {
    // The count is taken before the row is added, so the first row gets "1".
    return table_.AddRow(std::move(object), std::move(time), enabled, std::to_string(table_.rowCount() + 1));
}

QByteArray PageFileWriter::Bytes() const { return Write(table_, lectureVersion_, pageVersionText_); }

bool PageFileWriter::Truncated() const {
    bool truncated = false;
    Write(table_, lectureVersion_, pageVersionText_, &truncated);
    return truncated;
}

bool PageFileWriter::WriteTo(const QString& path) const { return WriteBytesToFile(path, Bytes()); }

QByteArray PageFileWriter::Write(const CEventList& table, double lectureVersion,
                                 const std::string& pageVersionText, bool* truncated) {
    ByteWriter out;
    out.WriteFixed(pageVersionText, 16);
    const double pageVersion = ParseLectureVersion(std::string_view(pageVersionText).substr(0, 16));
    if (PageHasHeaderReserve(pageVersion)) out.WriteZeros(14);
    if (PageHasHeaderValues(pageVersion)) out.WriteZeros(10 * 4);
    out.WriteInt32(static_cast<std::int32_t>(table.rowCount()));
    bool cut = false;
    for (const CEventList::Row& row : table.rows()) {
        for (const std::string* text : {&row.number, &row.time, &row.event, &row.description}) {
            // Noted here because the text is shortened before ByteWriter sees it, so
            // out.truncated() would not report this cut.
            if (text->size() > kRowTextMaxBytes) cut = true;
            out.WriteCountedText(std::string_view(*text).substr(0, kRowTextMaxBytes));
        }
        out.WriteInt32(row.enabled ? 1 : 0);
        out.WriteInt32(static_cast<std::int32_t>(row.object->kind()));
        // The page version shapes only the header; records follow the lecture version, so the page
        // must be loaded with the same lectureVersion or the fields after an optional one are
        // misread.
        row.object->Save(out, lectureVersion);
    }
    if (truncated) *truncated = cut || out.truncated();
    return out.take();
}

}  // namespace halvio
