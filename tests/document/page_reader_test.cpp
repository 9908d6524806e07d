/*
 * Checks the page reader by building page bytes, largely with the matching writer, and comparing
 * the rows, status and messages that come back. Tests of the format parse bytes in memory through
 * ReadBytes, while the last two write real files and go through Load, where opening and file size
 * matter. Damaged input comes from cutting good bytes short, raising a count, lengthening a text
 * or appending a row of a bad kind. A row enters the table only once it has been read whole, and a
 * later fault leaves the rows before it in place.
 */
#include "player/document/page_reader.h"
#include "platform/message_sink.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "fixtures.h"
#include "player/document/byte_writer.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/polyline_object.h"
#include "player/document/quiz_object.h"
#include "player/document/rect_object.h"
#include "player/document/text_object.h"

namespace halvio {
namespace {

// What one parse leaves behind, kept together so that a test can check rows, status and messages
// after the reader is gone.
struct Read {
    CEventList table;
    PageReadStatus status;
    QStringList messages;
};

// Parses bytes without touching the disk. The path given to the reader serves only as a name here,
// and it comes back in the message for a damaged page. The reader fills r.table by reference, and
// the texts are taken out of the local message sink before it goes out of scope.
Read ReadBytes(const QByteArray& bytes, double lectureVersion = 1.15) {
    Read r;
    CollectedMessages messages;
    CPageReader reader("folder/page1.qvo", r.table);
    r.status = reader.Parse(bytes, LoadContext{lectureVersion, "folder", &messages});
    r.messages = messages.texts();
    return r;
}

// A page with every kind, read back row by row.
TEST(PageReader, ReadsEveryRowOfAWrittenPage) {
    PageFileWriter page;
    page.Add<CPageObject>();
    for (int kind : test::kObjectKinds) {
        // The last digit of the kind goes into the seconds, so the time keeps its fixed width: a
        // kind of 12 gives 00:00:02.5. Even kinds are enabled and odd ones are not, which lets a
        // flag that is lost or stuck show up.
        CEventList::Row& row = page.Add(test::MakeFilledObject(kind),
                                        "00:00:0" + std::to_string(kind % 10) + ".5", kind % 2 == 0);
        row.event = "event " + std::to_string(kind);
        row.description = std::string(kRowTextMaxBytes, 'd');  // exactly 256 bytes is read whole
    }
    const Read r = ReadBytes(page.Bytes());
    EXPECT_EQ(r.status, PageReadStatus::Complete);
    EXPECT_TRUE(r.messages.isEmpty());
    EXPECT_DOUBLE_EQ(r.table.pageVersion(), 1.07);
    // Must stop the test on a difference, because the loop uses the same index on both tables.
    ASSERT_EQ(r.table.rowCount(), page.table().rowCount());
    for (int i = 0; i < r.table.rowCount(); ++i) {
        const CEventList::Row& got = r.table.row(i);
        const CEventList::Row& want = page.table().row(i);
        // Rows are numbered from 1 as text, so the page object added first has the number "1".
        EXPECT_EQ(got.number, std::to_string(i + 1));
        EXPECT_EQ(got.time, want.time);
        EXPECT_EQ(got.event, want.event);
        EXPECT_EQ(got.description, want.description);
        EXPECT_EQ(got.enabled, want.enabled);
        EXPECT_EQ(got.object->kind(), want.object->kind());
        EXPECT_EQ(got.object->record(), want.object->record());
    }
    // Writing what was read gives the same bytes: no field is lost on the way.
    EXPECT_EQ(PageFileWriter::Write(r.table, 1.15, "V1.07"), page.Bytes());
}

TEST(PageReader, ThePageVersionDecidesTheHeaderAndTheLectureVersionTheRecords) {
    for (const char* pageVersion : {"V0.5", "V0.6", "V1.06", "V1.07", "V2.0"}) {
        for (double lectureVersion : {0.7, 1.09, 1.15}) {
            PageFileWriter page(lectureVersion, pageVersion);
            page.Add<CPageObject>();
            // A link other than 0 is needed to tell a field that was read from one that was left
            // at its default.
            page.Add<CRectObject>("00:00:01.0").record().pageLink = 2;
            const Read r = ReadBytes(page.Bytes(), lectureVersion);
            ASSERT_EQ(r.status, PageReadStatus::Complete) << pageVersion << " " << lectureVersion;
            ASSERT_EQ(r.table.rowCount(), 2);
            // The link is part of the record only above lecture version 1.09. At 0.7 and at
            // exactly 1.09 it reads as 0, whatever the page version says.
            EXPECT_EQ(r.table.row(1).object->record().pageLink, lectureVersion > 1.09 ? 2 : 0);
        }
    }
    // By hand: a V1.06 header has no 5 + 5 block, a V1.07 header has it.
    for (const auto& [text, extra] :
         {std::pair{"V1.06", 14}, std::pair{"V1.07", 14 + 40}, std::pair{"V0.5", 0}}) {
        // The row count directly follows the header, so its offset depends on the version: 16 for
        // V0.5, 16 + 14 = 30 for V1.06 and 16 + 54 = 70 for V1.07. A reader that expects a longer
        // header than the version has runs out of bytes.
        ByteWriter b;
        b.WriteFixed(text, 16);
        b.WriteZeros(static_cast<std::size_t>(extra));
        b.WriteInt32(0);
        const Read r = ReadBytes(b.bytes());
        EXPECT_EQ(r.status, PageReadStatus::Complete) << text;
        EXPECT_EQ(r.table.rowCount(), 0);
    }
}

TEST(PageReader, RowTextsAreCutAtAZeroAndLimitedTo256Bytes) {
    PageFileWriter page;
    page.Add<CPageObject>();
    // The length 5 is passed because the text holds a zero in its middle. The literal is split in
    // two so that the digits 34 do not become part of the octal escape.
    page.table().row(0).number = std::string(
        "12\0"
        "34",
        5);
    Read r = ReadBytes(page.Bytes());
    ASSERT_EQ(r.table.rowCount(), 1);
    EXPECT_EQ(r.table.row(0).number, "12");

    page.table().row(0).event = std::string(kRowTextMaxBytes, 'e');
    QByteArray bytes = page.Bytes();
    // Lengthen the 256-byte text to 257 in place: more than the reader's buffer is malformed.
    const qsizetype at = bytes.indexOf(QByteArray("\x00\x01\x00\x00", 4) + QByteArray(kRowTextMaxBytes, 'e'));
    ASSERT_GT(at, 0);
    bytes.replace(at, 4, QByteArray("\x01\x01\x00\x00", 4));
    // One more letter goes in behind the length, so the fields after the text still line up and
    // the length alone is at fault.
    bytes.insert(at + 4, 'e');
    r = ReadBytes(bytes);
    EXPECT_EQ(r.status, PageReadStatus::Malformed);
    // The overlong text lies in the first row, so no row was completed before the fault.
    EXPECT_EQ(r.table.rowCount(), 0);
}

TEST(PageReader, AKindThatMakesNoObjectStopsThePageAndKeepsTheRowsBefore) {
    for (const std::int32_t kind : {0, 4, 14, 17, -1}) {
        PageFileWriter page;
        page.Add<CPageObject>();
        page.Add<CRectObject>("00:00:01.0");
        QByteArray bytes = page.Bytes();
        // A third row with the bad kind and, after it, what would have been a good row.
        ByteWriter more;
        // A row is written by hand in file order: four counted texts, the enabled flag, the kind
        // and then the object's own bytes.
        for (int i = 0; i < 4; ++i) more.WriteCountedText("x");
        more.WriteInt32(1);
        more.WriteInt32(kind);
        // The last 60 bytes of the page end the rectangle's row, and they stand in here as data
        // behind the bad kind. The reader must not try to go on with them.
        more.WriteBytes(std::string_view(bytes.constData() + bytes.size() - 60, 60));
        bytes += more.bytes();
        const qsizetype countAt = 16 + 14 + 40;
        // Raises the lowest byte of the row count from 2 to 4. Without this the reader would
        // finish after two rows and never meet the appended one.
        bytes[countAt] = 4;
        const Read r = ReadBytes(bytes);
        EXPECT_EQ(r.status, PageReadStatus::UnknownKind) << kind;
        EXPECT_EQ(r.table.rowCount(), 2) << kind;
        // Kind 0 ends the page silently, while the other unknown kinds also leave a message. The
        // status is the same for both.
        if (kind == 0)
            EXPECT_TRUE(r.messages.isEmpty());
        else
            EXPECT_EQ(r.messages, QStringList{"could not recognize object"}) << kind;
    }
}

TEST(PageReader, AMalformedPageKeepsTheRowsBeforeTheFault) {
    // Different kinds give rows of different lengths, so the cuts below fall into differently
    // built records.
    const int kinds[] = {6, 1, 9, 16};
    PageFileWriter page;
    for (int kind : kinds) page.Add(test::MakeFilledObject(kind), "00:00:01.0");
    const QByteArray full = page.Bytes();
    // Where each row ends: the size of the page holding the rows up to it.
    std::vector<qsizetype> rowEnds;
    for (std::size_t rows = 1; rows <= std::size(kinds); ++rows) {
        PageFileWriter prefix;
        // Adds the same objects and times as the full page, so each prefix is as long as the full
        // page up to the end of that row.
        for (std::size_t i = 0; i < rows; ++i) prefix.Add(test::MakeFilledObject(kinds[i]), "00:00:01.0");
        rowEnds.push_back(prefix.Bytes().size());
    }
    // Confirms that the prefixes measure the full page; otherwise the expected row counts below
    // would mean nothing.
    ASSERT_EQ(rowEnds.back(), full.size());
    // Every truncation keeps exactly the rows that are whole before the cut.
    int lastRows = 0;
    // Starts at an empty page and ends one byte short of the whole one, so cuts inside the header
    // and the row count are covered too.
    for (qsizetype n = 0; n < full.size(); ++n) {
        const Read r = ReadBytes(full.left(n));
        ASSERT_EQ(r.status, PageReadStatus::Malformed) << n;
        EXPECT_EQ(r.messages, QStringList{"화일 folder/page1.qvo이(가) 손상되었습니다."});
        // A row whose end equals n is still whole, hence the comparison with <= and not <.
        const auto whole =
            std::count_if(rowEnds.begin(), rowEnds.end(), [&](qsizetype end) { return end <= n; });
        ASSERT_EQ(r.table.rowCount(), whole) << n;
        for (int i = 0; i < r.table.rowCount(); ++i)
            EXPECT_EQ(r.table.row(i).object->record(), page.table().row(i).object->record());
        lastRows = r.table.rowCount();
    }
    // The longest cut lacks just the final byte, which costs the fourth row and leaves three.
    EXPECT_EQ(lastRows, 3);  // cut inside the last row
    EXPECT_EQ(ReadBytes(full).table.rowCount(), 4);
}

TEST(PageReader, ARowCountTheBytesCannotHoldAllocatesNothing) {
    // No row bytes follow, so 0 is the one count that fits. 0xFFFFFFFF is written as -1 and must
    // not pass as an empty page.
    for (const std::uint32_t count : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        ByteWriter b;
        b.WriteFixed("V1.07", 16);
        b.WriteZeros(54);
        b.WriteInt32(static_cast<std::int32_t>(count));
        const Read r = ReadBytes(b.bytes());
        EXPECT_EQ(r.status, count == 0 ? PageReadStatus::Complete : PageReadStatus::Malformed) << count;
        EXPECT_EQ(r.table.rowCount(), 0);
    }

    // A count the bytes could hold, ahead of zeros that end the page at its first row.
    ByteWriter b;
    b.WriteFixed("V1.07", 16);
    b.WriteZeros(54);
    b.WriteInt32(100000);
    // The smallest start of a row takes 24 bytes: four empty texts with 4 bytes of length each,
    // the flag and the kind. The count therefore looks plausible, but the first row already has
    // kind 0.
    b.WriteZeros(100000 * 24);
    const Read r = ReadBytes(b.bytes());
    EXPECT_EQ(r.status, PageReadStatus::UnknownKind);
    // The table must not reserve room for all 100000 announced rows before reading them.
    EXPECT_LE(r.table.rows().capacity(), 1024u);
}

// A page past its bound is malformed as a whole and is never read: a sparse file far larger than
// memory gives its message at once and no rows.
TEST(PageReader, AFileLargerThanItsBoundIsMalformedAndNotRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("page1.qvo");
    // The first size is one byte past the bound and the second is 64 GiB. The cast makes the shift
    // happen in 64 bits, since the result does not fit in an int.
    for (const qint64 size : {kMaxPageFileBytes + 1, qint64(64) << 30}) {
        SCOPED_TRACE(size);
        PageFileWriter page;
        page.Add<CPageObject>();
        page.Add<CRectObject>();
        // The file begins with a good page of two rows, so only its size can be the reason that
        // none arrive.
        ASSERT_TRUE(page.WriteTo(path));
        QFile file(path);
        ASSERT_TRUE(file.resize(size));
        CollectedMessages messages;
        CEventList table;
        CPageReader reader(path, table);
        // Load returns true even for a malformed page, because the file could be opened. Callers
        // have to look at status() for the outcome of the parse.
        EXPECT_TRUE(reader.Load(LoadContext{1.15, dir.path(), &messages}));
        EXPECT_EQ(reader.status(), PageReadStatus::Malformed);
        EXPECT_EQ(table.rowCount(), 0);
        EXPECT_EQ(messages.texts(), QStringList{QString("화일 %1이(가) 손상되었습니다.").arg(path)});
    }
}

TEST(PageReader, LoadsFilesWithoutDeletingThemAndTellsWhenOneCannotBeOpened) {
    QTemporaryDir dir;
    PageFileWriter page;
    page.Add<CPageObject>();
    const QString path = dir.filePath("page1.qvo");
    ASSERT_TRUE(page.WriteTo(path));
    CollectedMessages messages;
    const LoadContext ctx{1.15, dir.path(), &messages};
    CEventList table;
    CPageReader reader(path, table);
    EXPECT_TRUE(reader.Load(ctx));
    EXPECT_EQ(reader.rowCount(), 1u);
    EXPECT_EQ(table.rowCount(), 1);
    // The file must still be there after it has been loaded.
    EXPECT_TRUE(QFileInfo::exists(path));

    CEventList none;
    CPageReader missing(dir.filePath("page2.qvo"), none);
    EXPECT_FALSE(missing.Load(ctx));
    EXPECT_EQ(missing.status(), PageReadStatus::CannotOpen);
    // Both loads share one message sink, so this exact list also shows that the successful load
    // reported nothing.
    EXPECT_EQ(messages.texts(),
              QStringList{QString("화일 %1을(를) 열지 못하였습니다.").arg(dir.filePath("page2.qvo"))});
    EXPECT_EQ(none.rowCount(), 0);
}

}  // namespace
}  // namespace halvio
