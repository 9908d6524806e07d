#include "player/document/window_size.h"

#include <gtest/gtest.h>

namespace halvio {
namespace {

constexpr int kCaption = 23;
const QSize kArea(1920, 1050);

TEST(WindowSize, VideoFollowsTheRequestedSizeOrTheClip) {
    struct Case {
        int right, bottom;
        QSize clip;
        QSize expected;
    };
    const Case cases[] = {
        {0, 0, {320, 240}, {320, 240 + kCaption}},    // the clip's own size
        {-1, -1, {320, 240}, kArea},                  // maximised: the caption is part of the area
        {-2, -2, {320, 240}, {640, 480 + kCaption}},  // doubled; the caption is not
        {-2, -2, {0, 0}, {0, kCaption}},              // a clip whose size is not known yet
        {500, 400, {320, 240}, {500, 400 + kCaption}},
        {0, 300, {320, 240}, {0, 300 + kCaption}},  // only both values together are special
        {-1, 200, {320, 240}, {-1, 200 + kCaption}},
        {-2, -1, {320, 240}, {-2, -1 + kCaption}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoWindowSize(c.right, c.bottom, c.clip, kCaption, kArea), c.expected)
            << c.right << ", " << c.bottom;
}

TEST(WindowSize, FlashIsCentredInTheMaximisedAreaExceptWhenItFillsIt) {
    struct Case {
        int right, bottom;
        QRect expected;
    };
    const Case cases[] = {
        {0, 0, {760, 363, 400, 300 + kCaption}},  // the default size
        {-1, -1, {0, 0, 1920, 1050}},
        // No doubling for a movie, and no window too small to show it: the default size.
        {-2, -2, {760, 363, 400, 300 + kCaption}},
        {-3, 200, {760, 363, 400, 300 + kCaption}},
        {640, 480, {640, 273, 640, 480 + kCaption}},
        {641, 481, {639, 273, 641, 481 + kCaption}},  // odd leftovers: halves truncated
        {0, 200, {760, 363, 400, 300 + kCaption}},
        {1, 1, {959, 513, 1, 1 + kCaption}},
        // Larger than the area: the corner goes negative, halves truncated toward zero.
        {2001, 1100, {-40, -36, 2001, 1100 + kCaption}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlashWindowRect(c.right, c.bottom, kCaption, kArea), c.expected)
            << c.right << ", " << c.bottom;
}

TEST(WindowSize, FlashCentringUsesTheCaptionInItsHeight) {
    // The same request in an area of another size and with no caption.
    EXPECT_EQ(FlashWindowRect(0, 0, 0, QSize(1024, 768)), QRect(312, 234, 400, 300));
    EXPECT_EQ(FlashWindowRect(0, 0, 30, QSize(1024, 768)), QRect(312, 219, 400, 330));
}

}  // namespace
}  // namespace halvio
