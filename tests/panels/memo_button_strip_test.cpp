#include "player/res/player_resources.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

namespace halvio {
namespace {

// The frame width is a quarter of the strip's: 64 x 15 gives frames of 16 x 15, 96 x 24 gives 24 x
// 24. The index runs from 0 to 3.
QImage Frame(const QImage& strip, int index) {
    const int w = strip.width() / 4;
    return strip.copy(index * w, 0, w, strip.height());
}

// Pixels that are neither the button face nor one of its edge colours: the picture itself.
int PicturePixels(const QImage& frame) {
    const QPalette palette = QGuiApplication::palette();
    // This value is fully opaque, so the comparison below relies on the callers having converted
    // the image to RGB32.
    const QRgb face = palette.color(QPalette::Button).rgb();
    int n = 0;
    // Two pixels on each side are left out to keep the edges from counting; a 16 x 15 frame leaves
    // 12 x 11.
    for (int y = 2; y < frame.height() - 2; ++y)
        for (int x = 2; x < frame.width() - 2; ++x)
            if (frame.pixel(x, y) != face) ++n;
    return n;
}

TEST(MemoButtonStripTest, EachButtonHasFourDistinctFramesOfItsSize) {
    std::map<int, QSize> sizes{{135, QSize(64, 15)}};
    for (int id : {137, 138, 139, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151})
        sizes[id] = QSize(96, 24);

    std::map<int, QImage> normals;
    for (const auto& [id, size] : sizes) {
        SCOPED_TRACE(id);
        const QPixmap strip = MemoButtonStrip(id);
        ASSERT_FALSE(strip.isNull());
        EXPECT_EQ(strip.size(), size);
        const QImage image = strip.toImage().convertToFormat(QImage::Format_RGB32);
        std::vector<QImage> frames;
        for (int i = 0; i < 4; ++i) frames.push_back(Frame(image, i));
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b) EXPECT_NE(frames[a], frames[b]) << "frames " << a << " and " << b;
        // The picture is on the face, not just the edges.
        EXPECT_GT(PicturePixels(frames[0]), 10);
        EXPECT_GT(PicturePixels(frames[3]), 10);
        normals[id] = frames[0];
    }
    // Every button has its own picture.
    for (auto a = normals.begin(); a != normals.end(); ++a)
        for (auto b = std::next(a); b != normals.end(); ++b)
            EXPECT_NE(a->second, b->second) << a->first << " and " << b->first << " look the same";
}

TEST(MemoButtonStripTest, PressedFrameShiftsThePictureDownRight) {
    const QImage image = MemoButtonStrip(141).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage normal = Frame(image, 0), pressed = Frame(image, 1);
    // The alignment lines: the first dark row of the picture moves one row down.
    const auto firstDarkRow = [](const QImage& f) {
        for (int y = 2; y < f.height() - 2; ++y)
            for (int x = 2; x < f.width() - 2; ++x)
                if (qGray(f.pixel(x, y)) < 80) return y;
        return -1;
    };
    // The helper gives -1 when nothing is dark, which must not enter the row comparison.
    ASSERT_GE(firstDarkRow(normal), 0);
    EXPECT_EQ(firstDarkRow(pressed), firstDarkRow(normal) + 1);
}

TEST(MemoButtonStripTest, OtherIdsHaveNoStrip) {
    // 136 and 140 are gaps between valid ids; 134 and 152 lie just outside them.
    for (int id : {-1, 0, 134, 136, 140, 152, 200}) EXPECT_TRUE(MemoButtonStrip(id).isNull()) << id;
}

TEST(MemoButtonStripTest, MemoIconIsASixteenPixelPicture) {
    const QImage icon = MemoIcon().toImage();
    ASSERT_EQ(icon.size(), QSize(16, 16));
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (qAlpha(icon.pixel(x, y)) > 128) ++opaque;
    EXPECT_GT(opaque, 40);
}

// The lightest and darkest picture pixel of each memo button and tool picture, against a face:
// the picture is visible when some pixel differs from the face by a wide margin.
int Contrast(const QImage& image, QColor face) {
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() < 128) continue;
            best = std::max(best, std::abs(qGray(c.rgb()) - qGray(face.rgb())));
        }
    return best;
}

TEST(MemoButtonStripTest, PicturesStayVisibleOnADarkScheme) {
    const QPalette before = QGuiApplication::palette();
    QPalette dark(QColor(0x20, 0x20, 0x20), QColor(0x30, 0x30, 0x30));  // button, window
    dark.setColor(QPalette::ButtonText, Qt::white);
    QGuiApplication::setPalette(dark);
    const QColor face = dark.color(QPalette::Button);
    // Bold, italic, underline and the alignments are drawn in outline only.
    for (int id : {137, 138, 139, 141, 142, 143, 147, 149}) {
        const QImage up = Frame(MemoButtonStrip(id).toImage(), 0);
        EXPECT_GT(Contrast(up, face), 120) << id;
    }
    for (ToolImage tool : {ToolImage::Open, ToolImage::Play, ToolImage::Stop, ToolImage::PreviousPage})
        EXPECT_GT(Contrast(ToolImageAt(tool, false), face), 120) << int(tool);
    QGuiApplication::setPalette(before);
    // The light scheme keeps the pictures as drawn.
    EXPECT_GT(Contrast(Frame(MemoButtonStrip(137).toImage(), 0), before.color(QPalette::Button)), 120);
}

}  // namespace
}  // namespace halvio
