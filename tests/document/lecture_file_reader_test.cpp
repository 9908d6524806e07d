/*
 * Checks how the bytes of a lecture file become a LectureState and a LectureFileResult. The bytes
 * come from LectureFileWriter, or from ByteWriter where the layout itself or a broken one is the
 * subject, and ReadLectureFile applies them to a state that may still hold an earlier lecture.
 * Many fields are read only when the file's version lies above their threshold, and what is not
 * read generally keeps its earlier value. That is why most tests start from PreviousLecture: its
 * values show what was left alone. A malformed file changes nothing, whereas a refusal for version
 * or missing media leaves the state partly updated.
 */
#include "player/document/lecture_file_reader.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "player/document/byte_writer.h"
#include "player/document/lecture_file_writer.h"
#include "test_support.h"

namespace halvio {
namespace {

// The state a previous lecture left: every value unlike the ones the tests write.
LectureState PreviousLecture() {
    LectureState s;
    s.version = 9.0;
    s.authoringTime = 111;
    s.mediaMode = 7;
    s.mediaFile = "old.wmv";
    s.mediaLocation = "old place";
    s.pageWidth = 640;
    s.pageHeight = 480;
    s.logo = 9;
    s.panelPicture = "old.jpg";
    s.subject = "old subject";
    s.course = "old course";
    s.instructor = "old instructor";
    return s;
}

// The values are the same whatever the version text; the writer leaves out the fields that the
// version does not carry. The contents have two top entries, the first with two children.
LectureFileWriter FullLecture(const std::string& versionText) {
    LectureFileWriter w;
    w.versionText = versionText;
    w.signature = "SIGNATUR";
    w.values.authoringTime = 1234567890;
    w.values.mediaMode = 1;
    w.values.mediaFile = "movie.wmv";
    w.values.mediaLocation = "Local";
    w.values.pageWidth = 1024;
    w.values.pageHeight = 700;
    w.values.logo = 5;
    w.values.panelPicture = "panel.jpg";
    w.values.instructor = "instructor";
    w.values.course = "course";
    w.values.subject = "subject";
    w.title = "title";
    w.discardedList = {"one", "two"};
    w.keptValues = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    w.pageCount = 3;
    w.contents = {{"chapter", 1, {{"a", 1, {}}, {"b", 2, {}}}}, {"end", 3, {}}};
    return w;
}

// Every threshold, and a version just above it.
TEST(LectureFileReader, EachFieldIsPresentExactlyAboveItsThreshold) {
    const char* versions[] = {"V0.4",   "V0.5",   "V0.55", "V0.6",   "V0.7",  "V0.96",  "V0.97",
                              "V0.99",  "V1.0",   "V1.02", "V1.025", "V1.03", "V1.035", "V1.04",
                              "V1.045", "V1.05",  "V1.06", "V1.07",  "V1.08", "V1.1",   "V1.105",
                              "V1.11",  "V1.115", "V1.12", "V1.13",  "V1.15"};
    for (const char* text : versions) {
        SCOPED_TRACE(text);
        const LectureFileWriter w = FullLecture(text);
        const double v = w.version();
        LectureState state = PreviousLecture();
        // This copy supplies the expected value for each field that the version lacks.
        const LectureState before = state;
        const LectureFileResult r = ReadLectureFile(w.Bytes(), state);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.signature, "SIGNATUR");
        EXPECT_EQ(r.versionText, text);
        EXPECT_DOUBLE_EQ(state.version, v);
        // The comparison is strict: V0.6 still keeps the old time, and V0.7 is the first in the
        // list to carry one.
        EXPECT_EQ(state.authoringTime, v > 0.6 ? 1234567890 : before.authoringTime);
        EXPECT_EQ(r.discardedList, v > 0.96 ? w.discardedList : std::vector<std::string>{});
        EXPECT_EQ(state.mediaMode, v > 0.99 ? 1 : before.mediaMode);
        EXPECT_EQ(state.mediaFile, v > 1.02 ? "movie.wmv" : before.mediaFile);
        EXPECT_EQ(state.pageWidth, v > 1.03 ? 1024 : before.pageWidth);
        EXPECT_EQ(state.pageHeight, v > 1.03 ? 700 : before.pageHeight);
        // The logo has three outcomes. V0.99 keeps the previous 9, V1.0 to V1.04 set it to 0
        // although the file has no such field, and V1.045 and later read the 5.
        EXPECT_EQ(state.logo, v > 1.04 ? 5 : v > 0.99 ? 0 : before.logo);
        // The result is new for each read, so an absent list shows zeros here and not values of an
        // earlier lecture.
        EXPECT_EQ(r.keptValues[9], v > 1.07 ? 10 : 0);
        EXPECT_EQ(state.panelPicture, v > 1.11 ? "panel.jpg" : before.panelPicture);
        EXPECT_EQ(r.hasPanelPicture, v > 1.11);
        EXPECT_EQ(state.mediaLocation, v > 1.12 ? "Local" : before.mediaLocation);
        EXPECT_EQ(state.instructor, "instructor");
        EXPECT_EQ(state.course, "course");
        EXPECT_EQ(r.title, "title");
        EXPECT_EQ(state.subject, "subject");
        EXPECT_EQ(r.pageCount, 3);
        EXPECT_EQ(r.contents.size(), v > 1.1 ? 2u : 0u);
    }
}

// The layout written out by hand, so that writer and reader cannot agree on a mistake.
TEST(LectureFileReader, ReadsTheLayoutOfANewestFile) {
    ByteWriter b;
    // Signature and version take 8 bytes each and the zeros 14, so the first number, the authoring
    // time, starts at byte 30.
    b.WriteFixed("QLVFILE", 8);
    b.WriteFixed("V1.15", 8);
    b.WriteZeros(14);
    b.WriteInt32(1000000000);  // 4 authoring time
    b.WriteInt32(1);           // 5 list of one text
    // The length byte counts the closing null: one letter gives 2. The explicit size of 3 is
    // needed because a string built from the bare literal would stop at that null.
    b.WriteBytes(std::string("\x02z\0", 3));
    b.WriteInt32(1);  // 6 media mode
    // The literal is split because a hex escape takes in every hex digit that follows, and the "a"
    // would become part of it. The texts below that begin with A or C are split for the same
    // reason. Five letters and the null give length 6.
    b.WriteBytes(
        std::string("\x06"
                    "a.wmv\0",
                    7));  // 7
    b.WriteInt32(900);    // 8
    b.WriteInt32(650);
    b.WriteInt32(0);   // 9 logo
    b.WriteInt32(-1);  // 10
    b.WriteZeros(8);
    for (int i = 0; i < 10; ++i) b.WriteInt32(i);  // 11
    b.WriteInt32(1);                               // 12 flag and name
    b.WriteBytes(std::string("\x04p.j\0", 5));
    b.WriteBytes(std::string("\x06LOCAL\0", 7));  // 13
    b.WriteBytes(std::string("\x02I\0", 3));      // 14-17
    b.WriteBytes(
        std::string("\x02"
                    "C\0",
                    3));
    b.WriteBytes(std::string("\x02T\0", 3));
    b.WriteBytes(std::string("\x02S\0", 3));
    b.WriteInt32(4);  // 18 pages
    // Each entry is stored as child count, text and page number, followed directly by its
    // children. The order is thus A, A1, A2, B, with child counts 2, 0, 0, 0.
    b.WriteInt32(2);  // 19: two top entries
    b.WriteInt32(2);  //   first with two children
    b.WriteBytes(
        std::string("\x02"
                    "A\0",
                    3));
    b.WriteInt32(1);
    b.WriteInt32(0);
    b.WriteBytes(
        std::string("\x03"
                    "A1\0",
                    4));
    b.WriteInt32(2);
    b.WriteInt32(0);
    b.WriteBytes(
        std::string("\x03"
                    "A2\0",
                    4));
    b.WriteInt32(3);
    b.WriteInt32(0);  //   then a sibling
    b.WriteBytes(
        std::string("\x02"
                    "B\0",
                    3));
    b.WriteInt32(4);

    LectureState s;
    const LectureFileResult r = ReadLectureFile(b.bytes(), s);
    ASSERT_TRUE(r.ok());
    EXPECT_DOUBLE_EQ(s.version, 1.15);
    EXPECT_EQ(s.authoringTime, 1000000000);
    EXPECT_EQ(r.discardedList, std::vector<std::string>{"z"});
    EXPECT_EQ(s.mediaMode, 1);
    EXPECT_EQ(s.mediaFile, "a.wmv");
    EXPECT_EQ(s.pageWidth, 900);
    EXPECT_EQ(s.pageHeight, 650);
    EXPECT_EQ(s.logo, 0);
    EXPECT_EQ(r.keptValues[3], 3);
    EXPECT_EQ(s.panelPicture, "p.j");
    EXPECT_EQ(s.mediaLocation, "LOCAL");
    // The location is in capitals here and "Local" elsewhere, so the test for local media must
    // ignore case.
    EXPECT_TRUE(s.MediaIsLocal());
    // Joining four one-letter texts checks their order in the file at once: instructor, course,
    // title, subject.
    EXPECT_EQ(s.instructor + s.course + r.title + s.subject, "ICTS");
    EXPECT_EQ(r.pageCount, 4);
    // The child counts, not an end marker, delimit the levels.
    ASSERT_EQ(r.contents.size(), 2u);
    EXPECT_EQ(r.contents[0].text, "A");
    ASSERT_EQ(r.contents[0].children.size(), 2u);
    EXPECT_EQ(r.contents[0].children[1].text, "A2");
    EXPECT_EQ(r.contents[0].children[1].page, 3);
    EXPECT_EQ(r.contents[1].text, "B");
    EXPECT_EQ(r.contents[1].page, 4);
    EXPECT_TRUE(r.contents[1].children.empty());
}

TEST(LectureFileReader, OldLayoutsCarryOnlyTheirFields) {
    // V0.5: signature, version, then fields 14 to 18 only.
    ByteWriter old;
    old.WriteFixed("", 8);
    old.WriteFixed("V0.5", 8);
    for (const char* t : {"I", "C", "T", "S"}) old.WriteShortText(t);
    old.WriteInt32(2);
    LectureState s = PreviousLecture();
    LectureFileResult r = ReadLectureFile(old.bytes(), s);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(s.subject, "S");
    EXPECT_EQ(r.pageCount, 2);
    // 0.5 is not above 0.99, so even the reset of the logo to 0 does not happen and the earlier 9
    // remains.
    EXPECT_EQ(s.logo, 9);

    // V1.0: fields 3 to 6 as well, and the logo switch becomes 0.
    ByteWriter one;
    one.WriteFixed("", 8);
    one.WriteFixed("V1.0", 8);
    one.WriteZeros(14);
    one.WriteInt32(5);
    // A list count of 0 has no texts after it, and media mode 0 follows at once.
    one.WriteInt32(0);
    one.WriteInt32(0);
    for (const char* t : {"I", "C", "T", "S"}) one.WriteShortText(t);
    one.WriteInt32(1);
    s = PreviousLecture();
    r = ReadLectureFile(one.bytes(), s);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(s.authoringTime, 5);
    EXPECT_EQ(s.mediaMode, 0);
    EXPECT_EQ(s.logo, 0);
    EXPECT_EQ(s.pageWidth, 640);
}

TEST(LectureFileReader, ALectureKeepsWhatItLacksFromThePreviousOne) {
    LectureState s;  // program start
    EXPECT_EQ(s.pageWidth, 800);
    EXPECT_EQ(s.pageHeight, 600);
    EXPECT_EQ(s.logo, 1);
    EXPECT_EQ(s.mediaMode, 0);
    EXPECT_DOUBLE_EQ(s.largestSupportedVersion, 1.15);

    // The first read fills every field, so that the second, older file has something to leave in
    // place.
    ASSERT_TRUE(ReadLectureFile(FullLecture("V1.15").Bytes(), s).ok());
    LectureFileWriter older;
    older.versionText = "V1.03";
    older.values.pageWidth = 1;  // not written at 1.03
    older.values.panelPicture = "never.jpg";
    older.values.mediaMode = 0;
    older.values.subject = "new";
    older.pageCount = 1;
    ASSERT_TRUE(ReadLectureFile(older.Bytes(), s).ok());
    EXPECT_EQ(s.pageWidth, 1024);
    EXPECT_EQ(s.pageHeight, 700);
    EXPECT_EQ(s.panelPicture, "panel.jpg");
    EXPECT_EQ(s.mediaLocation, "Local");
    EXPECT_EQ(s.mediaFile, "movie.wmv");  // media mode 0 carries no media file
    EXPECT_EQ(s.mediaMode, 0);
    // The 5 of the first lecture does not survive: 1.03 is above 0.99 but not above 1.04, so the
    // logo is reset and not kept.
    EXPECT_EQ(s.logo, 0);
    EXPECT_EQ(s.subject, "new");
}

TEST(LectureFileReader, AMediaLocationWithoutTextKeepsThePreviousOne) {
    // As signed bytes these are 0, -1 and -128, all outside the valid lengths of 1 to 127. For the
    // location that means no text, whereas a required text with such a length makes the file
    // malformed.
    for (const char length : {'\0', '\xff', '\x80'}) {
        LectureFileWriter w = FullLecture("V1.15");
        // A one-letter location makes a short pattern that can be found in the bytes.
        w.values.mediaLocation = "X";
        QByteArray bytes = w.Bytes();
        // Replace the location "\x02X\0" with the bare length byte.
        const qsizetype at = bytes.indexOf(QByteArray("\x02X\0", 3));
        ASSERT_GT(at, 0);
        bytes.replace(at, 3, QByteArray(1, length));
        LectureState s = PreviousLecture();
        const LectureFileResult r = ReadLectureFile(bytes, s);
        ASSERT_TRUE(r.ok()) << int(length);
        EXPECT_EQ(s.mediaLocation, "old place");
        // The texts and contents after the location still come out right, which shows that the
        // reader consumed the length byte and nothing more.
        EXPECT_EQ(s.instructor, "instructor");
        EXPECT_EQ(r.contents.size(), 2u);
    }
}

TEST(LectureFileReader, MalformedFilesAreRefusedAndChangeNothing) {
    const QByteArray good = FullLecture("V1.15").Bytes();
    // Every truncation, including the empty file.
    for (qsizetype n = 0; n < good.size(); ++n) {
        // Most truncations still contain a readable version and several fields, yet the state must
        // stay at 9.0 and the old values. The reader therefore may not hand over values of a file
        // that later proves malformed.
        LectureState s = PreviousLecture();
        const LectureFileResult r = ReadLectureFile(good.left(n), s);
        EXPECT_EQ(r.status, LectureReadStatus::Malformed) << n;
        EXPECT_EQ(s.pageWidth, 640) << n;
        EXPECT_EQ(s.subject, "old subject") << n;
        EXPECT_DOUBLE_EQ(s.version, 9.0) << n;
    }

    auto withCount = [](std::int32_t pageCount, std::int32_t contentsCount) {
        LectureFileWriter w;
        w.versionText = "V1.15";
        ByteWriter b;
        // The default writer has no contents entries, so its file ends with the page count and the
        // entry count, 4 bytes each. Cutting 8 bytes removes exactly these two, and the given
        // numbers take their place.
        b.WriteBytes(std::string_view(w.Bytes().constData(), static_cast<std::size_t>(w.Bytes().size() - 8)));
        b.WriteInt32(pageCount);
        b.WriteInt32(contentsCount);
        return b.take();
    };
    LectureState s;
    EXPECT_TRUE(ReadLectureFile(withCount(0, 0), s).ok());
    // The largest page count is itself allowed, and a negative entry count reads as no entries,
    // unlike a negative page count, which is refused.
    EXPECT_TRUE(ReadLectureFile(withCount(kMaxPageCount, -5), s).ok());
    EXPECT_FALSE(ReadLectureFile(withCount(-1, 0), s).ok());
    EXPECT_FALSE(ReadLectureFile(withCount(kMaxPageCount + 1, 0), s).ok());
    EXPECT_FALSE(ReadLectureFile(withCount(1, 1), s).ok());          // an entry without bytes
    EXPECT_FALSE(ReadLectureFile(withCount(1, INT32_MAX), s).ok());  // nothing is allocated for it

    // A required text whose length byte is outside 1 to 127.
    LectureFileWriter w;
    w.values.subject = "S";
    QByteArray bytes = w.Bytes();
    const qsizetype at = bytes.indexOf(QByteArray("\x02S\0", 3));
    // The same kind of length byte that the media location tolerates is an error here, because the
    // subject must be present.
    for (const char length : {'\0', '\xfe'}) {
        QByteArray bad = bytes;
        bad.replace(at, 3, QByteArray(1, length));
        EXPECT_EQ(ReadLectureFile(bad, s).status, LectureReadStatus::Malformed);
    }

    // The discarded list counts more texts than there are bytes.
    ByteWriter list;
    list.WriteFixed("", 8);
    // V0.97 is the first version in the table above that carries the list. The file ends right
    // after the count, at byte 38, so not one of the promised texts can be read.
    list.WriteFixed("V0.97", 8);
    list.WriteZeros(14);
    list.WriteInt32(0);
    list.WriteInt32(INT32_MAX);
    EXPECT_EQ(ReadLectureFile(list.bytes(), s).status, LectureReadStatus::Malformed);
}

// An archive may expand to a lecture file of any size: past the bound it is refused before it is
// read, so a sparse file far larger than memory returns at once.
TEST(LectureFileReader, AFileLargerThanItsBoundIsMalformedAndNotRead) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lecture.qlv");
    struct Case {
        qint64 size;
        LectureReadStatus status;
    };
    // The bound is inclusive: a file of exactly that size is read, and one byte more is refused.
    // The last case is 64 GiB.
    for (const Case& c : {Case{kMaxLectureFileBytes, LectureReadStatus::Ok},
                          Case{kMaxLectureFileBytes + 1, LectureReadStatus::Malformed},
                          Case{qint64(64) << 30, LectureReadStatus::Malformed}}) {
        SCOPED_TRACE(c.size);
        // The file is written anew in each round because the previous round changed its size.
        ASSERT_TRUE(FullLecture("V1.15").WriteTo(path));
        QFile file(path);
        ASSERT_TRUE(file.resize(c.size));  // zeros after the contents, which nothing reads
        LectureState s = PreviousLecture();
        const LectureFileResult r = ReadLectureFile(path, s);
        EXPECT_EQ(r.status, c.status);
        // The subject tells whether the contents were applied or the state was left as it was.
        EXPECT_EQ(s.subject, c.status == LectureReadStatus::Ok ? "subject" : "old subject");
    }
}

TEST(LectureFileReader, ContentsDepthIsBounded) {
    auto chain = [](int depth) {
        LectureFileWriter w;
        ContentsEntry leaf{"leaf", 1, {}};
        // Each turn wraps the chain built so far in a new parent, depth - 1 times in all. A depth
        // of 1 is the leaf alone; 3 gives level, level, leaf.
        for (int i = 1; i < depth; ++i) leaf = ContentsEntry{"level", 1, {leaf}};
        w.contents = {leaf};
        return w.Bytes();
    };
    LectureState s;
    LectureFileResult r = ReadLectureFile(chain(kMaxContentsDepth), s);
    ASSERT_TRUE(r.ok());
    const ContentsEntry* e = &r.contents[0];
    int depth = 1;
    // Follows the single child down and counts levels, so the deepest permitted chain is known to
    // arrive whole and not cut short.
    while (!e->children.empty()) {
        e = &e->children[0];
        ++depth;
    }
    EXPECT_EQ(depth, kMaxContentsDepth);
    EXPECT_EQ(e->text, "leaf");
    EXPECT_EQ(ReadLectureFile(chain(kMaxContentsDepth + 1), s).status, LectureReadStatus::Malformed);
}

TEST(LectureFileReader, TheOpenSequenceCanStopAtTheVersionAndAtTheLocalMedia) {
    LectureReadOptions options;
    // The limit itself is still accepted: V1.15 reads normally further down, and V1.16 is the one
    // refused.
    options.refuseAbove = kLargestSupportedLectureVersion;
    LectureState s = PreviousLecture();
    LectureFileResult r = ReadLectureFile(FullLecture("V1.16").Bytes(), s, options);
    EXPECT_EQ(r.status, LectureReadStatus::VersionTooHigh);
    EXPECT_DOUBLE_EQ(r.version, 1.16);
    // A refused version is nevertheless stored in the state, unlike after a malformed file, while
    // the fields behind it stay as they were.
    EXPECT_DOUBLE_EQ(s.version, 1.16);
    EXPECT_EQ(s.pageWidth, 640);
    s = PreviousLecture();
    EXPECT_TRUE(ReadLectureFile(FullLecture("V1.15").Bytes(), s, options).ok());

    // The media check sees the values up to the location; a refusal keeps them but nothing after.
    int asked = 0;
    // The callback always answers that the media is missing, so any read that consults it is
    // refused; the counter shows how often that happened.
    options.localMediaExists = [&](const LectureState& seen) {
        ++asked;
        EXPECT_EQ(seen.mediaFile, "movie.wmv");
        EXPECT_EQ(seen.pageWidth, 1024);
        return false;
    };
    s = PreviousLecture();
    // 1.13 lies just above the 1.12 threshold of the location, so the check already applies to it.
    r = ReadLectureFile(FullLecture("V1.13").Bytes(), s, options);
    EXPECT_EQ(r.status, LectureReadStatus::LocalMediaMissing);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(s.pageWidth, 1024);
    EXPECT_EQ(s.subject, "old subject");

    // Not asked when the location is elsewhere, the mode is 0 or the version carries no location.
    LectureFileWriter elsewhere = FullLecture("V1.15");
    elsewhere.values.mediaLocation = "http://host/";
    LectureFileWriter mode0 = FullLecture("V1.15");
    mode0.values.mediaMode = 0;
    for (const LectureFileWriter* w : {&elsewhere, &mode0}) {
        s = PreviousLecture();
        EXPECT_TRUE(ReadLectureFile(w->Bytes(), s, options).ok());
    }
    s = PreviousLecture();
    EXPECT_TRUE(ReadLectureFile(FullLecture("V1.12").Bytes(), s, options).ok());
    // The count is still 1 after three successful reads, so none of them consulted the callback.
    EXPECT_EQ(asked, 1);
    LectureFileWriter upper = FullLecture("V1.15");
    // Mixed case must count as local too, or the missing media would go unnoticed and the read
    // would succeed.
    upper.values.mediaLocation = "lOcAl";
    s = PreviousLecture();
    EXPECT_EQ(ReadLectureFile(upper.Bytes(), s, options).status, LectureReadStatus::LocalMediaMissing);
}

TEST(LectureFileReader, ReadsFilesWithoutDeletingThem) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lecture.qlv");
    ASSERT_TRUE(FullLecture("V1.15").WriteTo(path));
    LectureState s;
    EXPECT_TRUE(ReadLectureFile(path, s).ok());
    EXPECT_TRUE(QFileInfo::exists(path));
    // A file that is absent has a status of its own, while one that opens but is empty counts as
    // malformed.
    EXPECT_EQ(ReadLectureFile(dir.filePath("missing.qlv"), s).status, LectureReadStatus::CannotOpen);
}

TEST(LectureFileWriter, NotesTextsTooLongForTheirField) {
    LectureFileWriter w;
    EXPECT_FALSE(w.Truncated());
    // The length byte goes up to 127 and includes the closing null: 126 letters make 127 and fit,
    // 127 letters would need 128.
    w.values.subject = std::string(126, 's');
    EXPECT_FALSE(w.Truncated());
    w.values.subject = std::string(127, 's');
    EXPECT_TRUE(w.Truncated());
}

}  // namespace
}  // namespace halvio
