#pragma once

// CPageReader: reads one page file into an event table. It lives only while that page is read.
//
// Page file: a 16-byte version text ("V1.07"), 14 bytes when the page version is above 0.5, ten
// int32 when it is above 1.06, the row count (uint32), then the rows: four texts (int32 length and
// the bytes, at most 256 each), the enabled flag and the kind code (int32 each), and the object's
// record. The page version decides only the header; the object records follow the lecture
// version (LoadContext).
//
// Reading stops at the first fault and keeps the rows read before it: a row count or length that
// the bytes left cannot hold, a file that ends early, or a kind code that makes no object (the
// length of its record is unknown, so nothing after it can be trusted). A file larger than
// kMaxPageFileBytes is malformed as a whole and is not read.

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "player/document/event_list.h"
#include "player/document/load_context.h"

namespace halvio {

enum class PageReadStatus {
    Complete,
    CannotOpen,   // "화일 %s을(를) 열지 못하였습니다."
    Malformed,    // "화일 %s이(가) 손상되었습니다."
    UnknownKind,  // "could not recognize object"; kind code 0 stops silently
};

// Pictures and media are files of their own; a page holds only object records, and a larger one is
// taken as malformed rather than held in memory.
inline constexpr qint64 kMaxPageFileBytes = 256 * 1024 * 1024;

// Each row text is at most this long (the reading buffer of the format).
inline constexpr std::size_t kRowTextMaxBytes = 256;

// The page header by page version (the page file writer lays it out with the same tests).
constexpr bool PageHasHeaderReserve(double pageVersion) { return pageVersion > 0.5; }  // 14 bytes
constexpr bool PageHasHeaderValues(double pageVersion) { return pageVersion > 1.06; }  // ten int32

class CPageReader {
public:
    CPageReader(QString path, CEventList& table) : path_(std::move(path)), table_(table) {}

    // Reads the file and appends its rows to the table. False only when the file cannot be opened
    // (its message has then been shown); a malformed page still gives the rows before the fault.
    // The file is left in place.
    bool Load(const LoadContext& ctx);
    // The same from bytes already in memory; path() names the page in messages.
    PageReadStatus Parse(const QByteArray& bytes, const LoadContext& ctx);

    const QString& path() const { return path_; }
    PageReadStatus status() const { return status_; }
    // The row count the header declares.
    std::uint32_t rowCount() const { return rowCount_; }

private:
    PageReadStatus Malformed(const LoadContext& ctx);

    QString path_;
    CEventList& table_;
    PageReadStatus status_ = PageReadStatus::Complete;
    std::uint32_t rowCount_ = 0;
};

}  // namespace halvio
