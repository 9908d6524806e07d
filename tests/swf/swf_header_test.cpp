// The SWF header reader on headers made byte by byte, uncompressed and compressed, whole, cut
// short and broken.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>

#include "player/swf/swf_header.h"
#include "swf_fixtures.h"

namespace halvio {
namespace {

using test::FwsFile;
using test::ToCws;
using test::ToZws;

// Gives an empty string when compression fails, so callers assert on the result before they trust
// a test of it.
std::string Compressed(const std::string& fws, SwfCompression c) {
    switch (c) {
        case SwfCompression::Zlib:
            return ToCws(fws);
        case SwfCompression::Lzma:
            return ToZws(fws);
        case SwfCompression::None:
            break;
    }
    return fws;
}

constexpr SwfCompression kAll[] = {SwfCompression::None, SwfCompression::Zlib, SwfCompression::Lzma};

// EXPECT lets the comparison go on after a mismatch, so one run shows every field that differs.
void ExpectSame(const SwfHeader& a, const SwfHeader& b) {
    EXPECT_EQ(a.compression, b.compression);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.fileLength, b.fileLength);
    EXPECT_EQ(a.xMinTwips, b.xMinTwips);
    EXPECT_EQ(a.xMaxTwips, b.xMaxTwips);
    EXPECT_EQ(a.yMinTwips, b.yMinTwips);
    EXPECT_EQ(a.yMaxTwips, b.yMaxTwips);
    EXPECT_EQ(a.frameRate, b.frameRate);
    EXPECT_EQ(a.frameCount, b.frameCount);
}

TEST(SwfHeader, ReadsTheCommonStageFromItsKnownBytes) {
    // 550 x 400 at 12 fps, one frame: the RECT packs in 15 bits a field.
    const std::string bytes = std::string("FWS\x0a\x15\x00\x00\x00", 8) +
                              std::string("\x78\x00\x05\x5f\x00\x00\x0f\xa0\x00", 9) +
                              std::string("\x00\x0c\x01\x00\x00\x00", 6);
    std::string error;
    const auto h = ReadSwfHeader(bytes, &error);
    ASSERT_TRUE(h) << error;
    EXPECT_EQ(h->compression, SwfCompression::None);
    EXPECT_EQ(h->version, 10);
    // The expected length is the value stored in bytes 4 to 7, not a count of the bytes passed in.
    EXPECT_EQ(h->fileLength, 0x15u);
    EXPECT_EQ(h->xMinTwips, 0);
    EXPECT_EQ(h->xMaxTwips, 11000);
    EXPECT_EQ(h->yMaxTwips, 8000);
    EXPECT_EQ(h->width(), 550);
    EXPECT_EQ(h->height(), 400);
    EXPECT_EQ(h->frameRate, 12.0);
    EXPECT_EQ(h->frameCount, 1);
}

// One row holds the inputs for FwsFile, then the pixel size and rate expected back. The rows fill
// it by position, so the order of the members matters.
struct HeaderCase {
    const char* name;
    int version, nbits, xMin, xMax, yMin, yMax;
    unsigned rate88, frames;
    int width, height;
    double rate;
};

// The same header, stored three ways, reads the same.
TEST(SwfHeader, ReadsEveryFieldInAllThreeCompressions) {
    // Sizes are max minus min, divided by 20 and cut towards zero: 399 twips give 19 pixels, and
    // -30 - 600 = -630 gives -31. The rate is 8.8 fixed point, so 0x1df8 = 7672 is 7672 / 256 =
    // 29.96875. The 31-bit row is the widest that the 5-bit width can state, and its difference of
    // 2^31 - 1 twips just fits a signed 32-bit integer.
    const HeaderCase cases[] = {
        {"stage 400x300", 10, 14, 0, 8000, 0, 6000, 12 << 8, 24, 400, 300, 12},
        {"fractional rate", 6, 16, 0, 16000, 0, 12000, 0x1df8, 300, 800, 600, 29.96875},
        {"lowest rate, most frames", 13, 14, 0, 20, 0, 20, 1, 65535, 1, 1, 1.0 / 256},
        {"negative corners", 8, 14, -200, 8000, -4000, -20, 0x1880, 2, 410, 199, 24.5},
        {"pixels truncated", 9, 10, 0, 399, -39, 0, 0xff00, 1, 19, 1, 255},
        {"max before min", 10, 12, 600, -30, 0, 0, 0x0c00, 1, -31, 0, 12},
        {"31-bit fields", 10, 31, -(1 << 30), (1 << 30) - 1, (1 << 30) - 1, -(1 << 30), 0xffff, 0, 107374182,
         -107374182, 65535 / 256.0},
        {"no bits", 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"wider fields than needed", 10, 30, 0, 20, 0, 40, 0x0100, 7, 1, 2, 1},
    };
    for (const HeaderCase& c : cases) {
        // Tags after the header, so that a reader that wanders past it would notice nothing.
        const std::string fws = FwsFile(c.version, c.nbits, c.xMin, c.xMax, c.yMin, c.yMax, c.rate88,
                                        c.frames, std::string(40, '\x7f') + std::string("\0\0", 2));
        for (const SwfCompression compression : kAll) {
            SCOPED_TRACE(std::string(c.name) + ", " + SwfCompressionName(compression));
            const std::string file = Compressed(fws, compression);
            ASSERT_FALSE(file.empty());
            std::string error;
            const auto h = ReadSwfHeader(file, &error);
            ASSERT_TRUE(h) << error;
            EXPECT_EQ(h->compression, compression);
            EXPECT_EQ(h->version, c.version);
            // Holds for the compressed forms too, since the length field counts the uncompressed
            // file.
            EXPECT_EQ(h->fileLength, fws.size());
            EXPECT_EQ(h->xMinTwips, c.xMin);
            EXPECT_EQ(h->xMaxTwips, c.xMax);
            EXPECT_EQ(h->yMinTwips, c.yMin);
            EXPECT_EQ(h->yMaxTwips, c.yMax);
            EXPECT_EQ(h->width(), c.width);
            EXPECT_EQ(h->height(), c.height);
            EXPECT_EQ(h->frameRate, c.rate);
            EXPECT_EQ(h->frameCount, static_cast<int>(c.frames));
        }
    }
}

// Every prefix of a file fails with a reason until the header is all there, and from then on
// reads the whole file's header. The uncompressed header ends at a known byte.
TEST(SwfHeader, CutShortFailsUntilTheHeaderIsComplete) {
    // The two widths put the end of the header at different places: 61 bits fill 8 bytes and 129
    // bits fill 17.
    for (const int nbits : {14, 31}) {
        // Bytes that do not compress to nothing, so the compressed header is well inside the file.
        std::string tags;
        // 251 is prime, so the 200 values are all different and give the compressors no repeats to
        // use.
        for (int i = 0; i < 200; ++i) tags += static_cast<char>(i * 37 % 251);
        const std::string fws =
            FwsFile(10, nbits, 0, 8000, -100, 6000, 0x0c00, 24, tags + std::string(2, '\0'));
        // The 8 fixed bytes, the RECT rounded up to whole bytes, then 4 bytes of rate and frame
        // count: 20 for 14 bits and 29 for 31.
        const std::size_t headerEnd = 8 + (5 + 4 * nbits + 7) / 8 + 4;
        for (const SwfCompression compression : kAll) {
            SCOPED_TRACE(std::to_string(nbits) + " bits, " + SwfCompressionName(compression));
            const std::string file = Compressed(fws, compression);
            const auto whole = ReadSwfHeader(file);
            ASSERT_TRUE(whole);
            // Zero means that no prefix has been read yet. It cannot be mistaken for a real
            // position, because prefixes under 8 bytes are expected to fail.
            std::size_t firstGood = 0;
            for (std::size_t n = 0; n <= file.size(); ++n) {
                // A copy of exactly n bytes, so that the sanitizer catches a read beyond them.
                const std::string prefix = file.substr(0, n);
                std::string error;
                const auto h = ReadSwfHeader(prefix, &error);
                if (!h) {
                    // Once one prefix reads, no longer one may fail. The assertion ends the test
                    // at the first that does.
                    ASSERT_EQ(firstGood, 0u) << "fails at " << n << " after reading at " << firstGood;
                    EXPECT_FALSE(error.empty()) << n;
                    if (n < 8) {
                        EXPECT_EQ(error, "too short for an SWF header") << n;
                    }
                    continue;
                }
                if (!firstGood) firstGood = n;
                ExpectSame(*h, *whole);
            }
            // Only the uncompressed form has a predictable end. In the others it depends on how
            // much input the decompressor needs before it yields the header, so only bounds are
            // checked.
            if (compression == SwfCompression::None) {
                EXPECT_EQ(firstGood, headerEnd);
            }
            // Decompressing stops at the header, long before the 200 bytes of tags.
            EXPECT_GT(firstGood, 8u);
            EXPECT_LT(firstGood, file.size());
        }
    }
}

// The RECT here ends at byte 16 and the header at byte 20. The cuts fall right after the fixed
// bytes, inside the RECT, and one byte before the end.
TEST(SwfHeader, TellsWhereAnUncompressedHeaderIsCut) {
    const std::string fws = FwsFile(10, 14, 0, 8000, 0, 6000, 0x0c00, 24);
    std::string error;
    EXPECT_FALSE(ReadSwfHeader(fws.substr(0, 8), &error));
    EXPECT_EQ(error, "truncated frame rectangle");
    EXPECT_FALSE(ReadSwfHeader(fws.substr(0, 14), &error));  // 61 bits of RECT need 8 bytes
    EXPECT_EQ(error, "truncated frame rectangle");
    EXPECT_FALSE(ReadSwfHeader(fws.substr(0, 19), &error));
    EXPECT_EQ(error, "truncated after the frame rectangle");
}

// Takes its string by value, so the caller's original stays whole for the next row. `at` must lie
// inside the string.
std::string WithByte(std::string s, std::size_t at, char v) {
    s[at] = v;
    return s;
}

TEST(SwfHeader, RefusesWhatIsNotAGoodSwf) {
    const std::string fws =
        FwsFile(10, 14, 0, 8000, 0, 6000, 0x0c00, 24, std::string(100, 'a') + std::string(2, '\0'));
    const std::string cws = ToCws(fws), zws = ToZws(fws);
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    // Most rows spoil one byte or cut a good file. In the CWS, byte 8 begins the zlib header and
    // byte 10 the first deflate block, where 0xff selects the reserved block type. In the ZWS,
    // byte 12 holds the LZMA properties and byte 17 begins the data, so a cut at 16 is one byte
    // short of the prefix. Files cut exactly where their data would begin pass the format checks
    // and fail only for want of a rectangle.
    const Case cases[] = {
        {"empty", "", "too short for an SWF header"},
        {"seven bytes", fws.substr(0, 7), "too short for an SWF header"},
        {"lower case", WithByte(fws, 0, 'f'), "unknown signature (not an SWF file)"},
        {"other letter", WithByte(fws, 0, 'X'), "unknown signature (not an SWF file)"},
        {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         "unknown signature (not an SWF file)"},
        // A zlib stream starts with a header whose check bits fail here.
        {"zlib header", WithByte(cws, 8, '\x00'), "corrupt zlib data"},
        {"zlib block type", WithByte(cws, 10, '\xff'), "corrupt zlib data"},
        {"zlib stream missing", cws.substr(0, 8), "truncated frame rectangle"},
        {"lzma prefix cut", zws.substr(0, 16), "too short for an LZMA SWF header"},
        {"lzma properties byte", WithByte(zws, 12, '\xff'), "bad LZMA properties"},
        {"lzma lc + lp over 4", WithByte(zws, 12, '\x08'), "bad LZMA properties"},  // lc 8
        // The range coder's first byte is always 0.
        {"lzma data", WithByte(zws, 17, '\x01'), "corrupt LZMA data"},
        {"lzma data missing", zws.substr(0, 17), "truncated frame rectangle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(ReadSwfHeader(c.bytes, &error));
        EXPECT_EQ(error, c.error);
        // The same input again without an error string, which must be refused without writing
        // through a null pointer.
        EXPECT_FALSE(ReadSwfHeader(c.bytes));  // no error string wanted
    }
}

TEST(SwfHeader, AHugeLzmaDictionaryInThePropertiesIsNotAllocated) {
    const std::string fws = FwsFile(13, 14, 0, 8000, 0, 6000, 0x0c00, 24);
    std::string zws = ToZws(fws);
    // Bytes 13 to 16 hold the dictionary size, low byte first. The data was encoded with a 64 KiB
    // dictionary, so it can be decoded with far less than the size claimed here.
    zws.replace(13, 4, "\xff\xff\xff\xff");  // a 4 GiB dictionary
    std::string error;
    const auto h = ReadSwfHeader(zws, &error);
    ASSERT_TRUE(h) << error;
    EXPECT_EQ(h->width(), 400);
    EXPECT_EQ(h->frameCount, 24);
}

TEST(SwfHeader, ReadsAFileByItsStartOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string big = dir.filePath("big.swf").toStdString();
    const std::string fws = FwsFile(10, 14, 0, 8000, 0, 6000, 0x0c00, 24);
    {
        // The header's file, followed by 3 MiB more than the reader takes.
        std::ofstream out(big, std::ios::binary);
        // The filler comes after a complete zlib stream and must not be taken for corrupt data.
        out << ToCws(fws) << std::string(3 << 20, '\xab');
    }
    std::string error;
    const auto h = ReadSwfHeaderFile(big, &error);
    ASSERT_TRUE(h) << error;
    EXPECT_EQ(h->compression, SwfCompression::Zlib);
    // The size comes from the header's length field, so the 3 MiB of filler do not count.
    EXPECT_EQ(h->fileLength, fws.size());
    EXPECT_EQ(h->height(), 300);

    EXPECT_FALSE(ReadSwfHeaderFile(dir.filePath("missing.swf").toStdString(), &error));
    EXPECT_EQ(error, "cannot open the file");
    const std::string empty = dir.filePath("empty.swf").toStdString();
    // Creates an empty file: the temporary stream opens it and closes it at once. With parentheses
    // in place of the braces this would declare a variable named empty.
    std::ofstream{empty};
    EXPECT_FALSE(ReadSwfHeaderFile(empty, &error));
    EXPECT_EQ(error, "too short for an SWF header");
}

// --- the size check ---

constexpr std::uint64_t kBound = 1 << 20;

// A movie of one frame whose tags (not a real tag: the check only counts) take `padding` bytes,
// whatever its header says its length is.
std::string PaddedMovie(std::size_t padding, std::optional<std::uint32_t> length = std::nullopt) {
    return FwsFile(13, 14, 0, 8000, 0, 6000, 0x0c00, 1, std::string(padding, '\0'), length);
}

TEST(SwfSizeCheck, CountsWhatEachCompressionInflatesTo) {
    struct Case {
        const char* name;
        std::string fws;
        SwfSizeCheck::Verdict verdict;
        std::string reason;
    };
    const Case cases[] = {
        {"small", PaddedMovie(100), SwfSizeCheck::Within, ""},
        {"just within", PaddedMovie(kBound - 20), SwfSizeCheck::Within, ""},
        {"says one byte past", PaddedMovie(kBound - 19), SwfSizeCheck::TooLarge, "declares 1048577 bytes"},
        // Bombs: their headers claim a small file, their bodies inflate past the bound.
        {"lies one byte past", PaddedMovie(kBound - 19, 100), SwfSizeCheck::TooLarge,
         "inflates to more than 1048576 bytes"},
        {"lies, 16 times past", PaddedMovie(16 * kBound, 100), SwfSizeCheck::TooLarge,
         "inflates to more than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        for (const SwfCompression compression : kAll) {
            SCOPED_TRACE(std::string(c.name) + ", " + SwfCompressionName(compression));
            const std::string file = Compressed(c.fws, compression);
            ASSERT_FALSE(file.empty());
            const SwfSizeCheck check = CheckSwfSize(file, kBound);
            EXPECT_EQ(check.verdict, c.verdict);
            EXPECT_EQ(check.reason, c.reason);
            if (c.verdict == SwfSizeCheck::Within) {
                EXPECT_EQ(check.bytes, c.fws.size());
            } else if (check.bytes > 8) {
                // Counting stopped soon after the bound, not at the end of the bomb.
                EXPECT_GT(check.bytes, kBound);
                EXPECT_LT(check.bytes, 2 * kBound);
            }
        }
    }
}

// What the player would allocate before inflating anything is refused before the check inflates
// anything either.
TEST(SwfSizeCheck, RefusesAHugeClaimBeforeInflating) {
    const std::string fws = PaddedMovie(100);
    for (const SwfCompression compression : kAll) {
        SCOPED_TRACE(SwfCompressionName(compression));
        std::string file = Compressed(fws, compression);
        file.replace(4, 4, "\xf0\xff\xff\xff");
        const SwfSizeCheck check = CheckSwfSize(file, kBound);
        EXPECT_EQ(check.verdict, SwfSizeCheck::TooLarge);
        EXPECT_EQ(check.reason, "declares 4294967280 bytes");
        EXPECT_EQ(check.bytes, 8u);
    }
    // The dictionary: up to the bound is decoded with, more is refused as it stands.
    std::string zws = ToZws(fws);
    const std::pair<std::string, SwfSizeCheck::Verdict> dictionaries[] = {
        {test::Le32(kBound), SwfSizeCheck::Within},
        {test::Le32(kBound + 1), SwfSizeCheck::TooLarge},
        {"\xff\xff\xff\xff", SwfSizeCheck::TooLarge},
    };
    for (const auto& [dictionary, verdict] : dictionaries) {
        zws.replace(13, 4, dictionary);
        const SwfSizeCheck check = CheckSwfSize(zws, kBound);
        EXPECT_EQ(check.verdict, verdict) << check.reason;
        if (verdict == SwfSizeCheck::TooLarge) {
            EXPECT_EQ(check.bytes, 8u);
            EXPECT_EQ(check.reason.rfind("claims an LZMA dictionary of ", 0), 0u) << check.reason;
        }
    }
    const SwfSizeCheck huge = CheckSwfSize(zws, kBound);
    EXPECT_EQ(huge.reason, "claims an LZMA dictionary of 4294967295 bytes");
}

// Only size counts against a movie: what is not an SWF file, or is broken, is left to the player.
TEST(SwfSizeCheck, BrokenFilesAreUnreadableAndCutOnesWithin) {
    const std::string fws = PaddedMovie(4000);
    std::string corruptZlib = ToCws(fws);
    corruptZlib[8] = '\x00';  // no zlib header
    struct Case {
        const char* name;
        std::string bytes;
        SwfSizeCheck::Verdict verdict;
        std::string reason;
    };
    const Case cases[] = {
        {"empty", "", SwfSizeCheck::Unreadable, "too short for an SWF header"},
        {"not an SWF", std::string("GIF89a\x01\x00\x01\x00", 10), SwfSizeCheck::Unreadable,
         "unknown signature (not an SWF file)"},
        {"corrupt zlib", corruptZlib, SwfSizeCheck::Unreadable, "corrupt zlib data"},
        {"LZMA header cut", ToZws(fws).substr(0, 12), SwfSizeCheck::Unreadable,
         "too short for an LZMA SWF header"},
        {"zlib cut", ToCws(fws).substr(0, 40), SwfSizeCheck::Within, ""},
        {"LZMA cut", ToZws(fws).substr(0, 40), SwfSizeCheck::Within, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SwfSizeCheck check = CheckSwfSize(c.bytes, kBound);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.reason, c.reason);
    }
    QTemporaryDir dir;
    const SwfSizeCheck missing = CheckSwfSizeFile(dir.filePath("missing.swf").toStdString(), kBound);
    EXPECT_EQ(missing.verdict, SwfSizeCheck::Unreadable);
    EXPECT_EQ(missing.reason, "cannot open the file");
}

}  // namespace
}  // namespace halvio
