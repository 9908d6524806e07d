/*
 * Checks how ByteReader takes integers and texts from raw bytes and how it fails when they run
 * out, then that texts from ByteWriter read back. The reader cases use bytes written by hand, so
 * they do not depend on the writer being right.
 */
#include "player/document/byte_reader.h"

#include <gtest/gtest.h>

#include "player/document/byte_writer.h"

namespace halvio {
namespace {

TEST(ByteReader, ReadsLittleEndianAndFailsStickyAtTheEnd) {
    const QByteArray bytes("\x01\x02\x03\x04\xff\xff\xff\xff\x7f", 9);
    ByteReader in(bytes);
    EXPECT_EQ(in.ReadInt32(), 0x04030201);
    EXPECT_EQ(in.ReadInt32(), -1);
    EXPECT_EQ(in.remaining(), 1u);
    // One byte left: an int32 does not fit, reads nothing and the reader stays failed.
    EXPECT_EQ(in.ReadInt32(), 0);
    EXPECT_FALSE(in.ok());
    // The byte 0x7f is still unread, but after the failure reads give 0 and remaining drops to 0.
    // The zero-length view below shows that a read needing no bytes does not clear the failure.
    EXPECT_EQ(in.ReadInt8(), 0);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_TRUE(in.ReadView(0).empty());
    EXPECT_FALSE(in.ok());
}

TEST(ByteReader, CountedTextsAreCheckedBeforeTheyAreRead) {
    struct Case {
        const char* label;
        QByteArray bytes;
        std::size_t max;
        bool ok;
        std::string text;
    };
    // The length is a little-endian int32 and the limit applies to it: with a limit of 3, length 3
    // passes and 4 fails. Explicit array sizes keep the embedded zeros.
    const Case cases[] = {
        {"plain", QByteArray("\x03\0\0\0abc", 7), SIZE_MAX, true, "abc"},
        {"empty", QByteArray("\0\0\0\0", 4), SIZE_MAX, true, ""},
        {"cut at zero", QByteArray("\x04\0\0\0a\0bc", 8), SIZE_MAX, true, "a"},
        {"at the limit", QByteArray("\x03\0\0\0abc", 7), 3, true, "abc"},
        {"above the limit", QByteArray("\x04\0\0\0abcd", 8), 3, false, ""},
        {"longer than the bytes", QByteArray("\x05\0\0\0abc", 7), SIZE_MAX, false, ""},
        {"huge", QByteArray("\xff\xff\xff\x7f", 4), SIZE_MAX, false, ""},
        {"negative", QByteArray("\xff\xff\xff\xff", 4), SIZE_MAX, false, ""},
        {"short length", QByteArray("\x01\0", 2), SIZE_MAX, false, ""},
    };
    for (const Case& c : cases) {
        ByteReader in(c.bytes);
        // The marker shows that a refused text leaves the output untouched.
        std::string text = "unchanged";
        EXPECT_EQ(in.ReadCountedText(&text, c.max), c.ok) << c.label;
        if (c.ok)
            EXPECT_EQ(text, c.text) << c.label;
        else
            EXPECT_EQ(text, "unchanged") << c.label;
    }
}

TEST(ByteReader, ShortTextsNeedALengthFromOneTo127) {
    struct Case {
        QByteArray bytes;
        bool ok;
        std::string text;
    };
    // The literals are split after the length because a hex escape would otherwise take a, b and c
    // as further hex digits. Length 0 is refused here, while a counted text accepts it.
    const Case cases[] = {
        {QByteArray("\x01\0", 2), true, ""},
        {QByteArray("\x04"
                    "abc\0",
                    5),
         true, "abc"},
        {QByteArray("\x03"
                    "abc",
                    4),
         true, "abc"},  // no zero: the bytes themselves
        {QByteArray("\x00", 1), false, ""},
        {QByteArray("\x80", 1), false, ""},  // -128
        {QByteArray("\xff"
                    "a",
                    2),
         false, ""},
        {QByteArray("\x05"
                    "ab",
                    3),
         false, ""},
    };
    for (const Case& c : cases) {
        ByteReader in(c.bytes);
        std::string text;
        EXPECT_EQ(in.ReadShortText(&text), c.ok) << c.bytes.toHex().toStdString();
        EXPECT_EQ(text, c.text);
    }
}

TEST(ByteWriter, TextEncodingsReadBackAndLongTextsAreCutAndNoted) {
    ByteWriter out;
    out.WriteShortText("abc");
    out.WriteCountedText("de");
    out.WriteCountedTextWithZero("fgh", 10);
    // The five characters fill a field of eight bytes, so the reader takes all eight and drops the
    // padding with UpToZero.
    out.WriteFixed("V1.15", 8);
    EXPECT_FALSE(out.truncated());
    ByteReader in(out.bytes());
    std::string a, b, c;
    EXPECT_TRUE(in.ReadShortText(&a));
    EXPECT_TRUE(in.ReadCountedText(&b));
    EXPECT_TRUE(in.ReadCountedText(&c, 10));
    EXPECT_EQ(UpToZero(in.ReadView(8)), "V1.15");
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(a + b + c, "abcdefgh");

    ByteWriter longer;
    // The signed length byte reaches 127 and counts the closing zero, so 126 of the 200 characters
    // remain.
    longer.WriteShortText(std::string(200, 'x'));
    EXPECT_TRUE(longer.truncated());
    ByteReader back(longer.bytes());
    std::string text;
    EXPECT_TRUE(back.ReadShortText(&text));
    EXPECT_EQ(text.size(), 126u);
}

}  // namespace
}  // namespace halvio
