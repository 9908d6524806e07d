/*
 * Checks the file that carries one lecture path as a four-byte little-endian length and that many
 * CP949 bytes. The tests compare the written bytes, feed hand-made ones to the reader, and make
 * sure a refused write changes nothing.
 */
#include "player/app/handover_file.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include "platform/codepage.h"
#include "test_support.h"

namespace halvio {
namespace {

// Builds the expected prefix apart from the writer and in the same order on any host: 6 gives the
// bytes 06 00 00 00.
QByteArray Length(qint32 n) {
    char b[4];
    qToLittleEndian(n, b);
    return QByteArray(b, 4);
}

TEST(HandoverFile, HoldsTheLengthAndTheCp949BytesWithoutZero) {
    QTemporaryDir dir;
    const QString file = dir.filePath("param.dat");
    const QString path = "/강의/경제학 1.KOB";
    ASSERT_TRUE(WriteHandoverFile(file, path));
    // The length counts CP949 bytes, not characters: a Hangul syllable takes two, so path.size()
    // would be too small.
    const std::string cp949 = QStringToCp949(path);
    EXPECT_EQ(test::ReadFile(file), Length(qint32(cp949.size())) + QByteArray::fromStdString(cp949));
    EXPECT_EQ(ReadHandoverFile(file), path);

    // Every hand-over replaces the previous one.
    ASSERT_TRUE(WriteHandoverFile(file, "/b.KOB"));
    // This path is shorter than the first, so bytes left over from the earlier write would show.
    EXPECT_EQ(test::ReadFile(file), Length(6) + "/b.KOB");
}

TEST(HandoverFile, ReadsNothingFromABrokenOrOverlongFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath("param.dat");
    const QByteArray longest(259, 'a');
    struct Row {
        const char* what;
        QByteArray bytes;
        std::optional<QString> path;
    };
    const Row rows[] = {
        {"259 bytes is the longest path", Length(259) + longest, QString::fromLatin1(longest)},
        {"260 bytes would be cut", Length(260) + longest + "b", std::nullopt},
        {"shorter than it says", Length(10) + "/a.KOB", std::nullopt},
        {"no length", QByteArray("\x05\x00", 2), std::nullopt},
        {"empty path", Length(0), std::nullopt},
        {"negative length", Length(-4) + "/a.KOB", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        test::WriteFile(file, r.bytes);
        EXPECT_EQ(ReadHandoverFile(file), r.path);
    }
    EXPECT_EQ(ReadHandoverFile(dir.filePath("missing.dat")), std::nullopt);
}

// A path the file cannot hold whole is never written: the file keeps the last one it could.
TEST(HandoverFile, APathItCannotHoldLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    const QString file = dir.filePath("param.dat");
    ASSERT_TRUE(WriteHandoverFile(file, "/a.KOB"));
    const QByteArray before = test::ReadFile(file);
    // The limit counts CP949 bytes: 1 + 254 + 4 = 259 fits, one more does not. The 130 syllables
    // make only 135 characters but 1 + 260 + 4 = 265 bytes.
    const struct Row {
        const char* what;
        QString path;
        bool fits;
    } rows[] = {
        {"259 bytes", "/" + QString(254, 'a') + ".KOB", true},
        {"260 bytes", "/" + QString(255, 'a') + ".KOB", false},
        {"a character CP949 lacks", QStringLiteral("/\U0001F600.KOB"), false},
        {"Korean beyond the field in CP949", "/" + QString(130, QChar(0xAC00)) + ".KOB", false},
        {"empty", QString(), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(HandoverFileCanHold(r.path), r.fits);
        // Writing a path that fits would replace the contents that the refused rows are compared
        // with.
        if (r.fits) continue;
        EXPECT_FALSE(WriteHandoverFile(file, r.path));
        EXPECT_EQ(test::ReadFile(file), before);
    }
}

}  // namespace
}  // namespace halvio
