// Pictures (kinds 7, 11, 12): loaded from the lecture folder at Load, painted into the zoomed
// rectangle on the screen and into the print-scaled one on the printer.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

#include "platform/codepage.h"
#include "player/document/back_image_object.h"
#include "player/document/byte_reader.h"
#include "player/document/byte_writer.h"
#include "player/document/image_object.h"
#include "player/document/link_image_object.h"
#include "player/document/object_factory.h"
#include "player/document/view_transform.h"

namespace halvio {
namespace {

// Alpha is FF because pixel() returns opaque colours for an RGB32 image; without it no comparison
// would match.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;

// Returns the smallest rectangle around the pixels that are not white. It starts as a null
// rectangle, which a union ignores, so an image without ink gives a null result and the first
// inked pixel sets the bounds.
QRect InkOf(const QImage& image) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kWhite) ink |= QRect(x, y, 1, 1);
    return ink;
}

// Gives each test its own temporary lecture folder with one red picture of 40 x 20 pixels. The
// helpers bring an object in through its saved form and paint it onto a white image, as a screen
// or as a printer.
class PictureDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QImage red(40, 20, QImage::Format_RGB32);
        red.fill(kRed);
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("Images")));
        // The folder and file names mix capitals and a blank, which the lookup tests rely on.
        ASSERT_TRUE(red.save(dir_.filePath("Images/Red Pic.PNG"), "PNG"));
    }

    // An object of the kind read through Load, its picture then found in the lecture folder.
    std::unique_ptr<CImageObject> Loaded(int kind, PageRect rect, const std::string& fileName) {
        // The source object exists only to produce record bytes. Saving and loading both use
        // version 1.15, so the two sides agree on the fields.
        auto source = CreateDrawObject(kind);
        source->record().rect = rect;
        source->record().fileName = fileName;
        ByteWriter out;
        source->Save(out, 1.15);
        std::unique_ptr<CDrawObject> object = CreateDrawObject(kind);
        ByteReader in(out.bytes());
        EXPECT_TRUE(object->Load(in, LoadContext{1.15, dir_.path(), nullptr}));
        // The factory returns the base type, while the tests need image(). The cast gives null for
        // an object that is not a CImageObject, so the pointer is checked before use.
        std::unique_ptr<CImageObject> picture(dynamic_cast<CImageObject*>(object.release()));
        if (picture) picture->LoadPicture(dir_.path());
        return picture;
    }

    static QImage Screen(CDrawObject& o, float zoom, int onScreen = 1) {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(kWhite);
        QPainter painter(&image);
        // The empty last member means that there are no printer metrics, which selects the zoomed
        // screen mapping.
        DrawContext dc{&painter, onScreen, zoom, zoom, std::nullopt};
        o.Draw(dc, onScreen);
        return image;
    }

    static QImage Printed(CDrawObject& o, int dpi) {
        QImage image(1000, 1000, QImage::Format_RGB32);
        image.fill(kWhite);
        // Images store dots per metre, so 600 dpi becomes 600 / 0.0254, rounded to 23622.
        // PrinterMetricsOf derives the print scale from this, so it has to be set before the
        // metrics are taken.
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        QPainter painter(&image);
        DrawContext dc{&painter, 0, 1.0f, 1.0f, PrinterMetricsOf(image)};
        o.Draw(dc, 0);
        return image;
    }

    QTemporaryDir dir_;
};

TEST_F(PictureDrawTest, EveryPictureKindLoadsItsFileWithoutRegardToCase) {
    for (int kind : {7, 11, 12}) {
        // The stored name has a backslash and small letters, while the file on disk is Images/Red
        // Pic.PNG.
        const auto picture = Loaded(kind, {0, 0, 10, 10}, "images\\red pic.png");
        ASSERT_TRUE(picture) << kind;
        EXPECT_TRUE(picture->image().IsLoaded()) << kind;
        // The size is that of the picture file and not of the 10 x 10 rectangle it is drawn into.
        EXPECT_EQ(picture->image().Width(), 40);
        EXPECT_EQ(picture->image().Height(), 20);
    }
    // Missing, outside the folder, or no name: nothing loaded.
    for (const std::string name : {"images\\missing.png", "..\\Red Pic.PNG", "", "/etc/passwd"})
        EXPECT_FALSE(Loaded(7, {0, 0, 10, 10}, name)->image().IsLoaded()) << name;
}

TEST_F(PictureDrawTest, FitZoomHalfPaintsTenTenAtFiveFiveWithHalfTheSize) {
    const auto picture = Loaded(7, {10, 10, 110, 60}, "Images\\Red Pic.PNG");
    const QImage image = Screen(*picture, 0.5f);
    // The corners (10, 10) and (110, 60) become (5, 5) and (55, 30). The right and bottom edges
    // are outside, so the last red pixel is (54, 29).
    EXPECT_EQ(InkOf(image), QRect(5, 5, 50, 25));
    EXPECT_EQ(image.pixel(5, 5), kRed);
    EXPECT_EQ(image.pixel(54, 29), kRed);
    // At 1.0 it fills its rectangle; with the on-screen flag 0 it is 20 units lower.
    EXPECT_EQ(InkOf(Screen(*picture, 1.0f)), QRect(10, 10, 100, 50));
    EXPECT_EQ(InkOf(Screen(*picture, 1.0f, 0)), QRect(10, 30, 100, 50));
    // The shift comes before the zoom: (10 + 20) * 0.5 = 15. Shifting afterwards would give 25.
    EXPECT_EQ(InkOf(Screen(*picture, 0.5f, 0)), QRect(5, 15, 50, 25));
}

TEST_F(PictureDrawTest, PrinterPlacesThePictureInPrintScales) {
    const auto picture = Loaded(12, {10, 10, 110, 60}, "Images\\Red Pic.PNG");
    // 600 dpi: (60, 360) size 600 x 300; 300 dpi: (120, 420) size 1200 x 600, cut by the page.
    EXPECT_EQ(InkOf(Printed(*picture, 600)), QRect(60, 360, 600, 300));
    // The scale is 12 and the vertical offset 300, so the top is 10 * 12 + 300 = 420. Of the 1200
    // x 600 picture, 1000 - 120 = 880 columns and 1000 - 420 = 580 rows fit on the image.
    EXPECT_EQ(InkOf(Printed(*picture, 300)), QRect(120, 420, 880, 580));
}

TEST_F(PictureDrawTest, APictureThatDidNotLoadPaintsNothingAndIsStillHit) {
    const auto picture = Loaded(7, {10, 10, 110, 60}, "nothing.jpg");
    EXPECT_TRUE(InkOf(Screen(*picture, 1.0f)).isNull());
    EXPECT_TRUE(InkOf(Printed(*picture, 600)).isNull());
    // (60, 35) is the centre of the rectangle. The hit test goes by the record's rectangle and
    // does not need a loaded picture.
    EXPECT_EQ(picture->HitTest(DrawContext{}, 60, 35), 1);
    // A loaded background picture paints like the others but is never hit.
    const auto back = Loaded(11, {10, 10, 110, 60}, "Images\\Red Pic.PNG");
    EXPECT_EQ(InkOf(Screen(*back, 1.0f)), QRect(10, 10, 100, 50));
    EXPECT_EQ(back->HitTest(DrawContext{}, 60, 35), 0);
}

TEST_F(PictureDrawTest, KoreanFileNamesAreLookedUpFromTheirCodePage) {
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(kRed);
    ASSERT_TRUE(red.save(dir_.filePath(QString::fromUtf8("그림.png")), "PNG"));
    // The record holds the name as code page 949 bytes, while the file was saved under its Unicode
    // name. The lookup has to convert the bytes before it can find the file.
    const auto picture = Loaded(7, {0, 0, 8, 8}, Utf8ToCp949("그림.png"));
    EXPECT_TRUE(picture->image().IsLoaded());
}

}  // namespace
}  // namespace halvio
