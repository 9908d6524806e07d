#pragma once

// The values the player keeps of a lecture file. One LectureState lives as long as the player;
// reading a lecture file updates it in place, so a field that a file does not carry keeps the value
// of the previously opened lecture (or the initial value below, for the first lecture).
// Texts are CP949 bytes as stored.

#include <cstdint>
#include <string>

namespace halvio {

// The newest lecture version the player accepts; a file whose version is above it is refused.
inline constexpr double kLargestSupportedLectureVersion = 1.15;

struct LectureState {
    LectureState();

    double version = 0;
    double largestSupportedVersion = kLargestSupportedLectureVersion;
    std::int64_t authoringTime;  // seconds since 1970-01-01 UTC; the time of construction at first
    // 0: the sound is a QVA recording beside the lecture file; 1: a media file played by the
    // media player.
    int mediaMode = 0;
    std::string mediaFile;      // relative to the lecture folder
    std::string mediaLocation;  // "Local" in any case: the media file is inside the lecture folder
    int pageWidth = 800;        // page units (pixels at 100 %)
    int pageHeight = 600;
    int logo = 1;  // 0: draw the cover picture over the page
    std::string panelPicture;
    std::string subject;
    std::string course;
    std::string instructor;

    // The media location says "Local", without regard to case.
    bool MediaIsLocal() const;
};

}  // namespace halvio
