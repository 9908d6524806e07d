/*
 * Checks CImage from the outside: a picture is built in memory, written as a file into a temporary
 * folder, loaded by path and painted onto a white canvas whose pixels are then read back.
 * Quadrants supplies a picture with a different colour in each corner, so a shift, flip or wrong
 * frame shows up as a wrong colour. Encoded turns it into file bytes through Qt, while Gif
 * assembles those by hand. The parameterised test runs the same checks once per format, and the
 * others cover failed loads, reloading, scaling, transparency and use on a second thread.
 */
#include "player/image/image.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

// qRgb sets alpha to 255, so these values compare equal to what pixel() returns for an opaque
// image.
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kWhite = qRgb(255, 255, 255);

// 40 × 30 pixels: red, green / blue, yellow quadrants.
QImage Quadrants(QRgb tl = kRed, QRgb tr = kGreen, QRgb bl = kBlue, QRgb br = kYellow) {
    QImage img(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) img.setPixel(x, y, y < 15 ? (x < 20 ? tl : tr) : (x < 20 ? bl : br));
    return img;
}

// A GIF of the given frames (each a Quadrants picture) in a four-colour palette. Qt writes no GIF, so
// the test does: every pixel is a literal LZW code after a clear code, which keeps codes 3 bits wide.
QByteArray Gif(const std::vector<QImage>& frames) {
    // Frames must be 40 × 30 and hold only these four colours: the size is written as a constant
    // and the palette search below has no end check.
    const QRgb palette[4] = {kRed, kGreen, kBlue, kYellow};
    QByteArray out("GIF89a");
    // Low byte first, as GIF stores its numbers: 40 becomes 28 00 in hex.
    const auto u16 = [&](int v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    u16(40);
    u16(30);
    out += char(0x91);  // global colour table of 4 entries
    out += char(0);
    out += char(0);
    for (QRgb c : palette) {
        out += char(qRed(c));
        out += char(qGreen(c));
        out += char(qBlue(c));
    }
    out += QByteArray::fromHex("21FF0B4E45545343415045322E300301000000");  // loop forever
    for (const QImage& frame : frames) {
        out += QByteArray::fromHex("21F904000A000000");  // 100 ms
        out += char(0x2C);
        u16(0);
        u16(0);
        u16(40);
        u16(30);
        out += char(0);
        out += char(2);  // minimum code size
        QByteArray data;
        quint32 acc = 0;
        int bits = 0;
        // Packs 3-bit codes from the lowest bit up and emits each full byte. A red first pixel
        // gives codes 4 and 0, then the next clear code 4 lands at bit 6: acc is 260 with 9 bits,
        // so byte 04 goes out and acc keeps 1 with 1 bit.
        const auto code = [&](int c) {
            acc |= quint32(c) << bits;
            bits += 3;
            while (bits >= 8) {
                data += char(acc & 0xFF);
                acc >>= 8;
                bits -= 8;
            }
        };
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                int index = 0;
                while (palette[index] != (frame.pixel(x, y) | 0xFF000000)) ++index;
                // Clearing before each pixel empties the decoder's table, so it never grows to the
                // point where codes need 4 bits.
                code(4);  // clear
                code(index);
            }
        code(5);  // end of information
        // Flushes the rest: 1200 pixels of 6 bits fill exactly 900 bytes, and the 3-bit end code
        // needs a 901st.
        if (bits > 0) data += char(acc & 0xFF);
        // A block's length is one byte, so data is cut at 255: 901 bytes become blocks of 255,
        // 255, 255 and 136. The zero length after the loop ends the frame's data.
        for (qsizetype i = 0; i < data.size(); i += 255) {
            const QByteArray block = data.mid(i, 255);
            out += char(block.size());
            out += block;
        }
        out += char(0);
    }
    out += char(0x3B);
    return out;
}

// A failed save is recorded as a test failure but does not stop the test; the caller still gets
// whatever was written.
QByteArray Encoded(const QImage& img, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buffer, format)) << format;
    return bytes;
}

// White is none of the quadrant colours, so an untouched pixel can be told from a painted one.
QImage Canvas() {
    QImage c(200, 200, QImage::Format_RGB32);
    c.fill(Qt::white);
    return c;
}

// Compares channel by channel, limit included, and ignores alpha; tolerance 0 demands the same
// colour.
bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class CImageTest : public ::testing::Test {
protected:
    QString Fixture(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        halvio::test::WriteFile(path, bytes);
        return path;
    }
    // Each test gets its own fixture object and so its own folder, removed with its files
    // afterwards; equal file names in different tests don't clash.
    QTemporaryDir dir_;
};

struct FormatCase {
    const char* name;
    const char* file;
    int tolerance;  // JPEG is lossy
    // GoogleTest finds this by its name and prints the case as its format instead of raw bytes.
    friend void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
};

class CImageFormats : public CImageTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(CImageFormats, LoadsAndPaintsScaledIntoTheRectangle) {
    const FormatCase& fc = GetParam();
    const QByteArray bytes =
        std::string(fc.name) == "gif" ? Gif({Quadrants()}) : Encoded(Quadrants(), fc.name);
    CImage image;
    EXPECT_EQ(image.ImageLoad(Fixture(fc.file, bytes)), 1);
    ASSERT_TRUE(image.IsLoaded());
    EXPECT_EQ(image.Width(), 40);
    EXPECT_EQ(image.Height(), 30);

    // Twice the size at (20, 30): quadrant centres keep their colours, nothing outside is touched.
    QImage canvas = Canvas();
    {
        // The painter ends with its block, so drawing is finished before the canvas is read.
        QPainter p(&canvas);
        EXPECT_EQ(image.PaintImage(20, 30, 80, 60, &p, 1), 1);
    }
    EXPECT_TRUE(Near(canvas.pixel(40, 45), kRed, fc.tolerance));
    EXPECT_TRUE(Near(canvas.pixel(80, 45), kGreen, fc.tolerance));
    EXPECT_TRUE(Near(canvas.pixel(40, 75), kBlue, fc.tolerance));
    EXPECT_TRUE(Near(canvas.pixel(80, 75), kYellow, fc.tolerance));
    // The target covers x 20 to 99 and y 30 to 89. The first four points lie one pixel beyond each
    // edge; (99, 89), checked next, is the last pixel inside.
    for (const QPoint outside :
         {QPoint(19, 30), QPoint(100, 30), QPoint(20, 29), QPoint(20, 90), QPoint(150, 150)})
        EXPECT_EQ(canvas.pixel(outside), kWhite) << outside.x() << "," << outside.y();
    EXPECT_NE(canvas.pixel(99, 89), kWhite);

    // Half the size, and a stretch to another aspect.
    QImage small = Canvas();
    {
        QPainter p(&small);
        image.PaintImage(0, 0, 20, 15, &p, 1);
        // Covers x 100 to 179 and y 100 to 114, so each quadrant is 40 wide and 7.5 high: (170,
        // 103) falls in the top right one, (110, 112) in the bottom left.
        image.PaintImage(100, 100, 80, 15, &p, 1);
    }
    EXPECT_TRUE(Near(small.pixel(5, 3), kRed, fc.tolerance + 10));
    EXPECT_TRUE(Near(small.pixel(15, 11), kYellow, fc.tolerance + 10));
    EXPECT_EQ(small.pixel(20, 15), kWhite);
    EXPECT_TRUE(Near(small.pixel(170, 103), kGreen, fc.tolerance + 10));
    EXPECT_TRUE(Near(small.pixel(110, 112), kBlue, fc.tolerance + 10));
}

INSTANTIATE_TEST_SUITE_P(Table, CImageFormats,
                         ::testing::Values(FormatCase{"png", "pic.png", 0}, FormatCase{"bmp", "pic.bmp", 0},
                                           FormatCase{"gif", "pic.gif", 0},
                                           FormatCase{"jpeg", "pic.jpg", 40}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(CImageTest, AnimatedGifShowsItsFirstFrame) {
    CImage image;
    // The second frame has the colours swapped corner for corner: were it shown, (5, 5) would be
    // yellow and (35, 25) red.
    ASSERT_EQ(
        image.ImageLoad(Fixture("anim.gif", Gif({Quadrants(), Quadrants(kYellow, kBlue, kGreen, kRed)}))), 1);
    QImage canvas = Canvas();
    {
        QPainter p(&canvas);
        image.PaintImage(0, 0, 40, 30, &p, 1);
    }
    EXPECT_EQ(canvas.pixel(5, 5), kRed);
    EXPECT_EQ(canvas.pixel(35, 25), kYellow);
}

TEST_F(CImageTest, NothingIsPaintedWithFlagZeroOrWithoutArea) {
    CImage image;
    ASSERT_EQ(image.ImageLoad(Fixture("pic.png", Encoded(Quadrants(), "png"))), 1);
    QImage canvas = Canvas();
    const QImage blank = canvas;
    {
        QPainter p(&canvas);
        EXPECT_EQ(image.PaintImage(0, 0, 200, 200, &p, 0), 0);
        EXPECT_EQ(image.PaintImage(0, 0, 0, 0, &p, 0), 0);  // the cover picture while playing
        EXPECT_EQ(image.PaintImage(10, 10, 0, 50, &p, 1), 0);
        EXPECT_EQ(image.PaintImage(10, 10, 50, 0, &p, 1), 0);
        // A negative size counts as no area and must not paint a mirrored picture.
        EXPECT_EQ(image.PaintImage(60, 60, -40, -30, &p, 1), 0);
        EXPECT_EQ(image.PaintImage(0, 0, 40, 30, nullptr, 1), 0);
    }
    EXPECT_EQ(canvas, blank);
}

TEST_F(CImageTest, UnreadablePathsLeaveTheObjectEmpty) {
    const QString good = Fixture("pic.png", Encoded(Quadrants(), "png"));
    const QString cases[] = {dir_.filePath("missing.jpg"), Fixture("garbage.jpg", "not a picture at all"),
                             Fixture("empty.png", ""), dir_.path(), QString()};
    for (const QString& path : cases) {
        CImage image;
        // A good picture is loaded first, so the checks prove that a failed load also drops the
        // previous one.
        ASSERT_EQ(image.ImageLoad(good), 1);
        EXPECT_EQ(image.ImageLoad(path), 0) << path.toStdString();
        EXPECT_FALSE(image.IsLoaded());
        EXPECT_EQ(image.Width(), 0);
        EXPECT_EQ(image.Height(), 0);
        QImage canvas = Canvas();
        {
            QPainter p(&canvas);
            EXPECT_EQ(image.PaintImage(0, 0, 100, 100, &p, 1), 0);
        }
        EXPECT_EQ(canvas.pixel(50, 50), kWhite);
    }
}

TEST_F(CImageTest, FreeAndReload) {
    CImage image;
    EXPECT_FALSE(image.IsLoaded());
    ASSERT_EQ(image.ImageLoad(Fixture("a.png", Encoded(Quadrants(), "png"))), 1);
    image.Free();
    EXPECT_FALSE(image.IsLoaded());
    EXPECT_EQ(image.Width(), 0);
    // 7 × 5 differs from the first picture in both directions, so a size left over from it would
    // be noticed.
    QImage other(7, 5, QImage::Format_RGB32);
    other.fill(kBlue);
    ASSERT_EQ(image.ImageLoad(Fixture("b.bmp", Encoded(other, "bmp"))), 1);
    EXPECT_EQ(image.Width(), 7);
    EXPECT_EQ(image.Height(), 5);
}

TEST_F(CImageTest, RepaintsAtTheSameSizeShowTheCurrentPicture) {
    // Scaled copies are kept between paints: a new picture must never paint the old one's copy.
    CImage image;
    ASSERT_EQ(image.ImageLoad(Fixture("q.png", Encoded(Quadrants(), "png"))), 1);
    QImage first = Canvas(), second = Canvas();
    {
        QPainter p(&first);
        image.PaintImage(0, 0, 80, 60, &p, 1);
        image.PaintImage(100, 100, 80, 60, &p, 1);  // same size, other place
    }
    EXPECT_TRUE(Near(first.pixel(20, 15), kRed, 10));
    EXPECT_TRUE(Near(first.pixel(160, 145), kYellow, 10));
    // Same 40 × 30 size as the first picture and painted at the same 80 × 60, so a copy looked up
    // by size alone would still show the quadrants.
    QImage blue(40, 30, QImage::Format_RGB32);
    blue.fill(kBlue);
    ASSERT_EQ(image.ImageLoad(Fixture("b.png", Encoded(blue, "png"))), 1);
    {
        QPainter p(&second);
        image.PaintImage(0, 0, 80, 60, &p, 1);
    }
    EXPECT_TRUE(Near(second.pixel(20, 15), kBlue, 10));
    EXPECT_TRUE(Near(second.pixel(60, 45), kBlue, 10));
}

// On a screen scaled by two a picture is drawn at the device's pixels: at 100 % there as at 200 %
// on a plain screen, smoothly, not its pixels doubled.
TEST_F(CImageTest, AtDevicePixelRatioTwoThePictureIsScaledToTheDevicesPixels) {
    CImage image;
    ASSERT_EQ(image.ImageLoad(Fixture("q.png", Encoded(Quadrants(), "png"))), 1);
    const QSize size = Quadrants().size();
    QImage plain(size * 2, QImage::Format_RGB32), scaled(size * 2, QImage::Format_RGB32);
    plain.fill(Qt::white);
    scaled.fill(Qt::white);
    // The painter now works in 40 × 30 logical units over 80 × 60 real pixels, so both images
    // should end up identical.
    scaled.setDevicePixelRatio(2.0);
    {
        QPainter p(&plain);
        image.PaintImage(0, 0, size.width() * 2, size.height() * 2, &p, 1);
    }
    {
        QPainter p(&scaled);
        image.PaintImage(0, 0, size.width(), size.height(), &p, 1);
    }
    scaled.setDevicePixelRatio(1.0);
    EXPECT_EQ(scaled, plain);
    // The quadrants' edge is blended, as a smooth scaling gives.
    const int x = size.width();
    // Red meets green between columns 39 and 40. Column 39 is mixed with green while 37 is still
    // pure red; doubled pixels would make them equal.
    EXPECT_NE(plain.pixel(x - 1, 10), plain.pixel(x - 3, 10));
}

TEST_F(CImageTest, FormatIsTakenFromContentAndRelativePathsFromTheCurrentFolder) {
    Fixture("really_png.jpg", Encoded(Quadrants(), "png"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    CImage image;
    const int loaded = image.ImageLoad("really_png.jpg");
    // The current folder belongs to the whole process, so it is put back before the results are
    // checked and the temporary folder is removed.
    QDir::setCurrent(before);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(image.Width(), 40);
}

TEST_F(CImageTest, TransparentPixelsLeaveTheTargetVisible) {
    QImage img(10, 10, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // Columns 0 to 4 become opaque red, 5 to 9 stay transparent.
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 10; ++y) img.setPixel(x, y, kRed);
    CImage image;
    ASSERT_EQ(image.ImageLoad(Fixture("alpha.png", Encoded(img, "png"))), 1);
    QImage canvas = Canvas();
    {
        QPainter p(&canvas);
        image.PaintImage(0, 0, 10, 10, &p, 1);
    }
    EXPECT_EQ(canvas.pixel(2, 5), kRed);
    EXPECT_EQ(canvas.pixel(8, 5), kWhite);
}

// Not bound to the GUI thread: another thread loads and paints.
TEST_F(CImageTest, WorksOnAnotherThread) {
    const QString path = Fixture("pic.png", Encoded(Quadrants(), "png"));
    QImage canvas = Canvas();
    int painted = 0;
    std::thread worker([&] {
        CImage image;
        image.ImageLoad(path);
        QPainter p(&canvas);
        painted = image.PaintImage(0, 0, 40, 30, &p, 1);
    });
    // The worker writes canvas and painted by reference; they may be read here only once it has
    // been joined.
    worker.join();
    EXPECT_EQ(painted, 1);
    EXPECT_EQ(canvas.pixel(35, 25), kYellow);
}

}  // namespace
