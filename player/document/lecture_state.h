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

// What a lecture of a version carries, in the lecture file, in its page objects' records and so in
// what the player does with them. Each test is a strict greater-than on the version as parsed;
// reading and writing take the same tests, so that the layouts cannot drift apart.
//
// Lecture file fields (lecture_file_reader.h lists the layout):
constexpr bool HasHeaderReserve(double version) { return version > 0.5; }  // 14 bytes
constexpr bool HasAuthoringTime(double version) { return version > 0.6; }
constexpr bool HasDiscardedList(double version) { return version > 0.96; }  // count and texts
constexpr bool HasMediaMode(double version) { return version > 0.99; }
constexpr bool HasMediaFile(double version) { return version > 1.02; }  // in media mode 1
// The page size: the panes and the zoom follow it at once; with an older lecture the size stays as
// it was and a new zoom mode waits for the next resize.
constexpr bool HasPageSize(double version) { return version > 1.03; }
constexpr bool HasLogoSwitch(double version) { return version > 1.04; }      // else 0
constexpr bool HasReservedValues(double version) { return version > 1.05; }  // int32 and 8 bytes
constexpr bool HasKeptValues(double version) { return version > 1.07; }      // ten int32
constexpr bool HasContents(double version) { return version > 1.1; }
constexpr bool HasPanelPicture(double version) { return version > 1.11; }
constexpr bool HasMediaLocation(double version) { return version > 1.12; }  // in media mode 1
// Page object records:
constexpr bool HasLinks(double version) { return version > 0.7; }
constexpr bool HasLinkWindowSize(double version) { return version > 0.85; }  // and two reserved
constexpr bool HasLineStyle(double version) { return version > 1.08; }
constexpr bool HasPageLinks(double version) { return version > 1.09; }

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
