#include "player/document/play_clock.h"

#include <gtest/gtest.h>

#include <climits>

namespace halvio {
namespace {

TEST(PlayClock, FormatsPositionsAsTimeOfDayWithTenths) {
    const std::pair<int, const char*> cases[] = {
        {0, "00:00:00.0"},       {99, "00:00:00.0"},       {100, "00:00:00.1"},      {999, "00:00:00.9"},
        {1000, "00:00:01.0"},    {65299, "00:01:05.2"},    {65300, "00:01:05.3"},    {3599999, "00:59:59.9"},
        {3600000, "01:00:00.0"}, {86399900, "23:59:59.9"}, {86400000, "00:00:00.0"},  // a time of day wraps
        {INT_MAX, "20:31:23.6"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(PlayClockText(ms), text) << ms;
}

TEST(PlayClock, ARowIsDueWhenItsTimeTextIsNotGreater) {
    const std::string row = "00:01:05.3";
    EXPECT_TRUE(row <= PlayClockText(65300));
    EXPECT_FALSE(row <= PlayClockText(65299));
    // Byte comparison, as the texts are compared: ten hours sort after nine.
    EXPECT_TRUE(std::string("09:59:59.9") <= PlayClockText(36000000));
}

TEST(PlayClock, ParsesTimeTextsLikeScanf) {
    const std::pair<const char*, int> cases[] = {
        {"00:00:00.0", 0},
        {"00:01:05.3", 65300},
        {"01:02:03.4", 3723400},
        {"00:00:07", 7000},  // no tenths
        {"00:02", 120000},   // reading stops after the minutes
        {"", 0},
        {"x1:00:00.0", 0},
        {"10:00:00.12", 36001200},  // %d takes the whole number
        {"99999999:00:00.0", INT_MAX},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(ParseTimeText(text), ms) << text;
    for (int ms : {0, 100, 65300, 3723400}) EXPECT_EQ(ParseTimeText(PlayClockText(ms)), ms);
}

TEST(LectureVersion, IsTheNumberAfterTheLastCapitalV) {
    const std::pair<std::string, double> cases[] = {
        {"V1.15", 1.15},
        {"V0.5", 0.5},
        {"V1.0", 1.0},
        {"QVP V1.12", 1.12},
        {"V2V1.03", 1.03},  // the last V counts
        {"v1.2", 0},        // a small v is not looked for: "v1.2" has no digits first
        {"1.2", 1.2},       // no V: the whole text
        {"abc", 0},
        {"V", 0},
        {"V1.1.5", 1.1},  // conversion stops at the second point
        {"V1.07abc", 1.07},
        {"V 1.5", 1.5},  // leading blanks, as in the C conversion
        {std::string("V1.1\0"
                     "5",
                     6),
         1.1},        // the text ends at its zero
        {"V1e5", 1},  // no exponents in versions
    };
    for (const auto& [text, version] : cases) EXPECT_DOUBLE_EQ(ParseLectureVersion(text), version) << text;
    // The 8-byte field of a lecture file may use all eight bytes.
    const char full[9] = "VV1.1500";
    EXPECT_DOUBLE_EQ(ParseLectureVersion(std::string_view(full, 8)), 1.15);
    EXPECT_DOUBLE_EQ(ParseLectureVersion("V1.15"), 1.15);
}

}  // namespace
}  // namespace halvio
