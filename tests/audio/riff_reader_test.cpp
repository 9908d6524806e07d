// CRiffReader: the chunk walk over small RIFF files made in the test.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include "player/audio/riff_reader.h"
#include "test_support.h"

namespace halvio {
namespace {

QByteArray Le32(std::uint32_t v) {
    char c[4];
    qToLittleEndian(v, c);
    return QByteArray(c, 4);
}

// A chunk as it is stored: id, size field, data, and the pad byte after odd data unless told not.
// size overrides the size field (a lying header).
QByteArray Chunk(const char* id, const QByteArray& data, bool pad = true, qint64 size = -1) {
    QByteArray c(id, 4);
    c += Le32(static_cast<std::uint32_t>(size >= 0 ? size : data.size()));
    c += data;
    if (pad && data.size() % 2) c += '\0';
    return c;
}
// A RIFF or LIST chunk: its size counts the form type and the children.
QByteArray List(const char* id, const char* form, const QByteArray& children, qint64 size = -1) {
    return Chunk(id, QByteArray(form, 4) + children, true, size);
}

class RiffReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Opens a reader on bytes written to a file of the test's own.
    void Open(const QByteArray& bytes) {
        const QString path = dir_.filePath(QString("f%1.riff").arg(files_++));
        test::WriteFile(path, bytes);
        ASSERT_TRUE(riff_.Open(path));
    }
    QByteArray ReadData(const RiffChunk& chunk) {
        QByteArray data(static_cast<qsizetype>(chunk.size), '\0');
        data.resize(static_cast<qsizetype>(riff_.Read(data.data(), chunk.size)));
        return data;
    }

    QTemporaryDir dir_;
    int files_ = 0;
    CRiffReader riff_;
};

TEST_F(RiffReaderTest, DescendsIntoTheFormAndFindsChunksPastOddOnesAndTheirPadBytes) {
    Open(List("RIFF", "WAVE",
              Chunk("junk", "abc") + Chunk("LIST", "x") /* shorter than a form type */ +
                  Chunk("fmt ", "0123456789abcdef") + Chunk("odd ", "12345") + Chunk("data", "samples!")));
    RiffChunk form;
    ASSERT_TRUE(riff_.DescendHere(&form));
    EXPECT_EQ(form.id, FourCC("RIFF"));
    EXPECT_EQ(form.formType, FourCC("WAVE"));
    EXPECT_EQ(form.dataOffset, 8u);
    EXPECT_EQ(form.size, 4u + 12 + 10 + 24 + 14 + 16);
    EXPECT_EQ(riff_.Tell(), 12u);

    RiffChunk fmt;
    ASSERT_TRUE(riff_.FindChunk(&fmt, &form, FourCC("fmt ")));
    EXPECT_EQ(fmt.size, 16u);
    EXPECT_EQ(fmt.dataOffset, 12u + 12 + 10 + 8);
    EXPECT_EQ(fmt.formType, 0u);
    EXPECT_EQ(ReadData(fmt), "0123456789abcdef");

    // From the fmt chunk's end, over a chunk of 5 bytes and its pad byte.
    ASSERT_TRUE(riff_.Ascend(fmt));
    RiffChunk data;
    ASSERT_TRUE(riff_.FindChunk(&data, &form, FourCC("data")));
    EXPECT_EQ(ReadData(data), "samples!");
    // Nothing after it: the search ends inside the form.
    ASSERT_TRUE(riff_.Ascend(data));
    RiffChunk none;
    EXPECT_FALSE(riff_.FindChunk(&none, &form, FourCC("fact")));
}

// A search walks a parent's children only: a LIST is stepped over as one chunk, and a search
// inside a chunk stops at that chunk's end.
TEST_F(RiffReaderTest, NestedListsAreSteppedOverOrSearchedWithinTheirOwnBounds) {
    const QByteArray info = Chunk("INAM", "title") + Chunk("fmt ", "inner");
    Open(List("RIFF", "WAVE", List("LIST", "INFO", info) + Chunk("fmt ", "outer!") + Chunk("data", "pcm")));
    RiffChunk form;
    ASSERT_TRUE(riff_.DescendHere(&form));
    RiffChunk fmt;
    ASSERT_TRUE(riff_.FindChunk(&fmt, &form, FourCC("fmt ")));
    EXPECT_EQ(ReadData(fmt), "outer!");

    ASSERT_TRUE(riff_.Seek(12));
    RiffChunk list;
    ASSERT_TRUE(riff_.FindList(&list, &form, FourCC("LIST"), FourCC("INFO")));
    EXPECT_EQ(list.size, 4u + std::uint32_t(info.size()));
    EXPECT_EQ(list.dataOffset, 20u);
    EXPECT_EQ(riff_.Tell(), 24u);
    RiffChunk inner;
    ASSERT_TRUE(riff_.FindChunk(&inner, &list, FourCC("fmt ")));
    EXPECT_EQ(ReadData(inner), "inner");
    ASSERT_TRUE(riff_.Ascend(inner));
    // "data" follows the list, outside it.
    RiffChunk data;
    EXPECT_FALSE(riff_.FindChunk(&data, &list, FourCC("data")));
    // Ascending from the list goes on among the form's children.
    ASSERT_TRUE(riff_.Ascend(list));
    ASSERT_TRUE(riff_.FindChunk(&data, &form, FourCC("data")));
    EXPECT_EQ(ReadData(data), "pcm");
}

TEST_F(RiffReaderTest, FindListSkipsFormsOfAnotherTypeAndListsOfAnotherId) {
    Open(List("RIFF", "AVI ", Chunk("avih", "12345")) + List("LIST", "WAVE", {}) +
         List("RIFF", "WAVE", Chunk("data", "ab")));
    RiffChunk form;
    ASSERT_TRUE(riff_.FindList(&form, nullptr, FourCC("RIFF"), FourCC("WAVE")));
    EXPECT_EQ(form.dataOffset, 8u + 18 + 12 + 8);
    RiffChunk data;
    ASSERT_TRUE(riff_.FindChunk(&data, &form, FourCC("data")));
    EXPECT_EQ(ReadData(data), "ab");
}

// Sizes that lie: the walk ends cleanly (false) at the parent's end or the file's, never reads a
// header across either, and never finds a chunk outside the parent.
TEST_F(RiffReaderTest, SizesRunningPastTheParentOrTheFileEndTheSearch) {
    const QByteArray fmt = Chunk("fmt ", QByteArray(16, 'f'));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool found;  // "data" within the form
    };
    const std::vector<Case> cases = {
        {"missing data", List("RIFF", "WAVE", fmt), false},
        {"data after the form's end", List("RIFF", "WAVE", fmt) + Chunk("data", "ab"), false},
        {"a child running past the form", List("RIFF", "WAVE", Chunk("junk", "1234", true, 200) + fmt),
         false},
        {"a child running past the file",
         List("RIFF", "WAVE", Chunk("junk", "1234", true, 0xFFFFFFF0u) + Chunk("data", "ab")), false},
        {"the largest odd size",
         List("RIFF", "WAVE", Chunk("junk", "1", true, 0xFFFFFFFFu) + Chunk("data", "ab")), false},
        // A header cut by the form's end is not read, though the file goes on.
        {"a header across the form's end",
         List("RIFF", "WAVE", fmt + "da", 4 + fmt.size() + 2) + QByteArray("ta\2\0\0\0ab", 8), false},
        {"a header cut by the file's end", List("RIFF", "WAVE", fmt + QByteArray("data\2\0", 6)), false},
        // The walk keeps to even offsets: a writer that left a pad byte out loses what follows.
        {"a pad byte left out", List("RIFF", "WAVE", Chunk("junk", "abc", false) + Chunk("data", "ab")),
         false},
        // A writer that never fixed its sizes up leaves the largest one: the file's end bounds it.
        {"a form of the largest size", List("RIFF", "WAVE", fmt + Chunk("data", "ab"), 0xFFFFFFFFu), true},
        {"a list of size 0", List("RIFF", "WAVE", Chunk("LIST", {}) + Chunk("data", "ab")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.bytes);
        RiffChunk form;
        ASSERT_TRUE(riff_.DescendHere(&form));
        RiffChunk data;
        EXPECT_EQ(riff_.FindChunk(&data, &form, FourCC("data")), c.found);
        if (c.found) {
            EXPECT_EQ(ReadData(data), "ab");
        }
    }
}

TEST_F(RiffReaderTest, ChunksBeyondTheFormAreFoundOnlyWithoutAParent) {
    Open(List("RIFF", "WAVE", Chunk("fmt ", "ab")) + Chunk("data", "after"));
    RiffChunk form;
    ASSERT_TRUE(riff_.DescendHere(&form));
    RiffChunk data;
    EXPECT_FALSE(riff_.FindChunk(&data, &form, FourCC("data")));
    ASSERT_TRUE(riff_.Seek(12));
    ASSERT_TRUE(riff_.FindChunk(&data, nullptr, FourCC("data")));
    EXPECT_EQ(ReadData(data), "after");
}

TEST_F(RiffReaderTest, ShortFilesHaveNoChunkToDescendInto) {
    for (const QByteArray& bytes : {QByteArray(), QByteArray("RIF"), QByteArray("RIFF\4\0\0", 7),
                                    // RIFF and LIST headers carry their form type.
                                    QByteArray("RIFF\4\0\0\0", 8), QByteArray("LIST\4\0\0\0WAV", 11)}) {
        SCOPED_TRACE(bytes.toStdString());
        Open(bytes);
        RiffChunk chunk;
        EXPECT_FALSE(riff_.DescendHere(&chunk));
        EXPECT_FALSE(riff_.error());
    }
    // A plain chunk of 8 header bytes and no data is whole.
    Open(Chunk("data", {}));
    RiffChunk data;
    ASSERT_TRUE(riff_.DescendHere(&data));
    EXPECT_EQ(data.size, 0u);
    EXPECT_EQ(data.dataOffset, 8u);
}

TEST_F(RiffReaderTest, ReadsStopShortAtTheEndAndAClosedReaderDoesNothing) {
    Open(Chunk("data", "abcd", true, 100));
    RiffChunk data;
    ASSERT_TRUE(riff_.DescendHere(&data));
    char buffer[100];
    EXPECT_EQ(riff_.Read(buffer, sizeof buffer), 4u);
    // Short at the end of the file is not an error.
    EXPECT_FALSE(riff_.error());
    EXPECT_TRUE(riff_.Seek(2));
    EXPECT_EQ(riff_.Tell(), 2u);

    EXPECT_TRUE(riff_.Close());
    EXPECT_FALSE(riff_.isOpen());
    EXPECT_TRUE(riff_.Close());
    EXPECT_TRUE(riff_.error());
    EXPECT_EQ(riff_.Read(buffer, 4), 0u);
    EXPECT_FALSE(riff_.Seek(0));
    EXPECT_EQ(riff_.Tell(), 0u);
    EXPECT_FALSE(riff_.DescendHere(&data));
    EXPECT_FALSE(riff_.FindChunk(&data, nullptr, FourCC("data")));
    EXPECT_FALSE(riff_.Open(dir_.filePath("missing.riff")));
    EXPECT_FALSE(riff_.isOpen());
}

}  // namespace
}  // namespace halvio
