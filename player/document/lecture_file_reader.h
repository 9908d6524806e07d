#pragma once

// Reading a lecture file (.qlv). The kept values go into a LectureState, updated in place: a field
// the file does not carry keeps its previous value. Everything else comes back in the result.
//
// Layout (integers are int32 little-endian; a short text is a signed length byte n counting a
// terminating zero, 1 to 127, then n bytes); "v" is the version of field 2, and every test is a
// strict greater-than on doubles (the checks of lecture_state.h, which the writer takes too):
//   1 signature, 8 bytes, not examined     2 version text, 8 bytes ("V1.15")
//   3 14 bytes, v > 0.5                     4 authoring time (s since 1970), v > 0.6
//   5 count and short texts, v > 0.96       6 media mode, v > 0.99
//   7 media file (short text), v > 1.02 and media mode 1
//   8 page width and height, v > 1.03       9 logo switch, v > 1.04 (0 when 0.99 < v <= 1.04)
//  10 int32 and 8 bytes, v > 1.05          11 ten int32, v > 1.07
//  12 flag, and when it is 1 the panel picture (short text), v > 1.11
//  13 media location (short text; a length byte of 0 or less: no text, the value is kept),
//     v > 1.12 and media mode 1
//  14 instructor  15 course  16 title  17 subject (short texts)  18 page count
//  19 contents count and entries (child count, text, page; depth first), v > 1.1
//
// A file that ends early, holds a length or count that the bytes left cannot hold, or is larger than
// kMaxLectureFileBytes (refused before it is read) is malformed:
// it is refused with kMalformedLectureMessage and the state is left as it was. Reading never
// deletes the file.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "player/document/contents_entry.h"
#include "player/document/lecture_state.h"

namespace halvio {

inline constexpr char kMalformedLectureMessage[] = "강의 파일이 손상되었습니다.";
// Larger page counts are taken as malformed: each page is a file in the lecture folder and the
// document keeps a table per page.
inline constexpr int kMaxPageCount = 100000;
// A lecture file is a header and a table of contents; a larger one is taken as malformed rather
// than held in memory.
inline constexpr qint64 kMaxLectureFileBytes = 16 * 1024 * 1024;
// Deeper contents are taken as malformed (no real table of contents comes near it).
inline constexpr int kMaxContentsDepth = 100;

enum class LectureReadStatus {
    Ok,
    CannotOpen,
    Malformed,
    VersionTooHigh,     // the state holds the new version and nothing else of this file
    LocalMediaMissing,  // the state holds the fields up to the media location
};

struct LectureReadOptions {
    // A version above this stops reading right after the version text.
    double refuseAbove = std::numeric_limits<double>::infinity();
    // Asked, with the values read so far, when the media mode is 1, the version is above 1.12 and
    // the media location says "Local"; false stops reading there.
    std::function<bool(const LectureState&)> localMediaExists;
};

struct LectureFileResult {
    LectureReadStatus status = LectureReadStatus::Ok;
    bool ok() const { return status == LectureReadStatus::Ok; }

    std::string signature;    // the 8 bytes as stored
    std::string versionText;  // up to its first zero
    double version = 0;       // as in the state
    int pageCount = 0;        // 0 to kMaxPageCount
    std::vector<ContentsEntry> contents;
    // Read and discarded by the player; kept here for tools and writers.
    std::string title;                          // field 16
    std::vector<std::string> discardedList;     // field 5
    std::array<std::int32_t, 10> keptValues{};  // field 11
    bool hasPanelPicture = false;               // field 12's flag was 1
};

LectureFileResult ReadLectureFile(const QByteArray& bytes, LectureState& state,
                                  const LectureReadOptions& options = {});
// CannotOpen when the file cannot be opened; Malformed, without reading it, when it is larger than
// kMaxLectureFileBytes.
LectureFileResult ReadLectureFile(const QString& path, LectureState& state,
                                  const LectureReadOptions& options = {});

}  // namespace halvio
