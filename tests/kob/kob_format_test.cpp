/*
 * Pins down the rules of the archive format that need no file: how names change on packing and
 * unpacking, what the failure string is, and how text fields and integers are laid out. Names make
 * a round trip, with StoredName applied first and ExpandedName applied to its result. Fields and
 * integers are likewise written and then read back from the same bytes.
 */
#include "kob/kob_format.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace halvio {
namespace {

// One name on its way through packing and unpacking; expanded is what comes from stored, not from
// name.
struct NameCase {
    const char* name;
    const char* stored;
    const char* expanded;  // null: stored as it is
};

TEST(KobFormat, CompressedKindsAreRenamedAndRestored) {
    const NameCase cases[] = {
        {"lecture.qlv", "lecture.qlz", "lecture.qlv"},
        {"PAGE1.QVO", "PAGE1.QVz", "PAGE1.QVo"},  // capitals kept but the last letter
        {"page2.qvo", "page2.qvz", "page2.qvo"},
        {"movie.Swf", "movie.Swz", "movie.Swf"},
        {"index.htm", "index.htz", "index.htm"},
        {"index.html", "index.htmz", "index.html"},
        {"INDEX.HTML", "INDEX.HTMz", "INDEX.HTMl"},
        {"강의.qlv", "강의.qlz", "강의.qlv"},
        {".qvo", ".qvz", ".qvo"},
        {"a.b.qvo", "a.b.qvz", "a.b.qvo"},
        {"sound.qva", "sound.qva", nullptr},
        {"picture.jpg", "picture.jpg", nullptr},
        {"README", "README", nullptr},
        {"page.qvo.bak", "page.qvo.bak", nullptr},
        {"lecture.qlvx", "lecture.qlvx", nullptr},
        {"odd.qvz", "odd.qvz", "odd.qvo"},  // a stored-looking input is expanded when unpacked
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(StoredName(name), QString::fromUtf8(c.stored));
        // The round trip need not restore the input: PAGE1.QVO is stored as PAGE1.QVz and comes
        // back as PAGE1.QVo, because the z has replaced the capital O.
        const std::optional<QString> expanded = ExpandedName(StoredName(name));
        if (c.expanded) {
            ASSERT_TRUE(expanded.has_value());
            EXPECT_EQ(*expanded, QString::fromUtf8(c.expanded));
        } else {
            EXPECT_FALSE(expanded.has_value());
        }
    }
    // Case does not matter here, but the extension must be the stored form, and other compressed
    // kinds do not count as lectures.
    EXPECT_TRUE(IsStoredLectureFile("LECTURE.QLZ"));
    EXPECT_FALSE(IsStoredLectureFile("lecture.qlv"));
    EXPECT_FALSE(IsStoredLectureFile("page.qvz"));
}

TEST(KobFormat, FailureStringIsTheSingleByteFF) {
    const QString failure = KobFailureString();
    EXPECT_EQ(failure.size(), 1);
    // The string is the one character U+00FF. Latin-1 turns it into one byte, where UTF-8 would
    // give two.
    EXPECT_EQ(failure.toLatin1(), QByteArray("\xFF"));
    EXPECT_TRUE(IsKobFailure(failure));
    EXPECT_FALSE(IsKobFailure(QString()));
    EXPECT_FALSE(IsKobFailure(QStringLiteral("/tmp/l/lecture.qlv")));
    // The whole string has to match; starting with the failure character is not enough.
    EXPECT_FALSE(IsKobFailure(QStringLiteral("ÿÿ")));
}

TEST(KobFormat, FieldsAreZeroFilledAndIntegersLittleEndian) {
    const QByteArray field = MakeField("abc", 8);
    // The length is given because a QByteArray made from the literal alone would end at the first
    // zero.
    EXPECT_EQ(field, QByteArray("abc\0\0\0\0\0", 8));
    EXPECT_EQ(FieldText(field.constData(), 8), QByteArray("abc"));
    EXPECT_EQ(FieldText("abcdefgh", 8), QByteArray("abcdefgh"));  // no zero: the whole field

    QByteArray bytes;
    PutInt32(&bytes, 0x01020304);
    PutInt32(&bytes, -2);
    // Lowest byte first: -2 is FFFFFFFE and is written as FE FF FF FF. PutInt32 appends, so the
    // second number starts at offset 4.
    EXPECT_EQ(bytes, QByteArray("\x04\x03\x02\x01\xFE\xFF\xFF\xFF", 8));
    EXPECT_EQ(GetInt32(bytes.constData()), 0x01020304);
    EXPECT_EQ(GetInt32(bytes.constData() + 4), -2);
}

}  // namespace
}  // namespace halvio
