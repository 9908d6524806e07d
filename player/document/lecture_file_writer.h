#pragma once

// LectureFileWriter: the authoring side of ReadLectureFile. Fill in the values and write; the
// fields are laid out as a lecture of the version in versionText carries them (see
// lecture_file_reader.h), so older layouts can be produced as well.
//
//   LectureFileWriter lecture;            // "V1.15", page size 800 x 600
//   lecture.values.subject = Utf8ToCp949("과목");
//   lecture.pageCount = 2;
//   lecture.contents = {{"intro", 1, {}}, {"part", 2, {}}};
//   lecture.WriteTo(folder + "/lecture.qlv");

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "player/document/contents_entry.h"
#include "player/document/lecture_state.h"

namespace halvio {

class LectureFileWriter {
public:
    LectureFileWriter();

    std::string signature = "QLV";  // 8 bytes, never examined
    std::string versionText = "V1.15";
    // The kept values; version and largestSupportedVersion are not written (versionText is).
    LectureState values;
    std::string title;
    std::vector<std::string> discardedList;
    std::array<std::int32_t, 10> keptValues{};
    int pageCount = 0;
    std::vector<ContentsEntry> contents;

    double version() const;
    QByteArray Bytes() const;
    // Whether a text was too long for its field (126 bytes for short texts) and had to be cut.
    bool Truncated() const;
    bool WriteTo(const QString& path) const;

private:
    QByteArray Write(bool* truncated) const;
};

}  // namespace halvio
