/*
 * Builds one good manifest, checks the exact text it is written as, and reads that text back to an
 * equal value. The refusal table then works mostly from that same text with one thing altered and
 * expects the parser to return no value. The good text is parsed once more at the end as the
 * control.
 */
#include "update/update_manifest.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTimeZone>

namespace halvio {
namespace {

UpdateManifest Sample() {
    UpdateManifest m;
    m.release = 20;
    m.file = QStringLiteral("fullupdate.dat");
    m.size = 123456;
    // The hash covers seven unrelated bytes while the size says 123456: the parser judges the form
    // of the text and has no package to compare it with.
    m.sha256 = QCryptographicHash::hash("package", QCryptographicHash::Sha256);
    m.expires = QDateTime(QDate(2027, 2, 1), QTime(12, 30, 5), QTimeZone::utc());
    return m;
}

TEST(UpdateManifest, WritesTheDocumentedTextAndReadsItBack) {
    const UpdateManifest m = Sample();
    const QByteArray text = m.Text();
    EXPECT_EQ(text, "halvio-update-manifest 1\nrelease=20\nfile=fullupdate.dat\nsize=123456\nsha256=" +
                        m.sha256.toHex() + "\nexpires=2027-02-01T12:30:05Z\n");
    EXPECT_EQ(UpdateManifest::Parse(text), m);
    // The last LF may be missing; the keys may come in another order.
    EXPECT_EQ(UpdateManifest::Parse(text.chopped(1)), m);
    QList<QByteArray> lines = text.chopped(1).split('\n');
    // The reversal starts after the first line, so the format line stays on top and the keys run
    // from expires back to release.
    std::reverse(lines.begin() + 1, lines.end());
    EXPECT_EQ(UpdateManifest::Parse(lines.join('\n')), m);
}

TEST(UpdateManifest, RefusesAnythingElse) {
    const QByteArray good = Sample().Text();
    const auto with = [&](const char* from, const char* to) {
        QByteArray t = good;
        // Replaces every match. A pattern that no longer occurs would leave the good text
        // unchanged, which parses, so its case would fail rather than pass unnoticed.
        t.replace(from, to);
        return t;
    };
    // The numeric cases sit just past their limits: 2147483648 is 2^31, one more than a 32-bit int
    // holds, and 9007199254740993 is 2^53 + 1. The short hash has 62 hex digits, 31 bytes instead
    // of 32.
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"empty", ""},
        {"other format version", with("manifest 1", "manifest 2")},
        {"CR LF", with("\n", "\r\n")},
        {"blank line", good + "\n"},
        {"key twice", with("size=123456", "release=20")},
        {"unknown key", with("size=123456", "sizes=123456")},
        {"key missing", with("size=123456\n", "")},
        {"space around =", with("release=20", "release = 20")},
        {"release zero", with("release=20", "release=0")},
        {"release signed", with("release=20", "release=+20")},
        {"release leading zero", with("release=20", "release=020")},
        {"release past int", with("release=20", "release=2147483648")},
        {"size negative", with("size=123456", "size=-1")},
        {"size past 2^53", with("size=123456", "size=9007199254740993")},
        {"file with slash", with("file=fullupdate.dat", "file=../update.dat")},
        {"file dot dot", with("file=fullupdate.dat", "file=..")},
        {"file empty", with("file=fullupdate.dat", "file=")},
        {"hash upper case",
         with(Sample().sha256.toHex().constData(), Sample().sha256.toHex().toUpper().constData())},
        {"hash short",
         with(Sample().sha256.toHex().constData(), Sample().sha256.toHex().left(62).constData())},
        {"expires without zone", with("T12:30:05Z", "T12:30:05")},
        {"expires with offset", with("T12:30:05Z", "T12:30:05+09:00")},
        {"expires no such day", with("2027-02-01", "2027-02-30")},
        {"expires hour 24", with("T12:30:05Z", "T24:00:00Z")},
        {"too long", good + QByteArray(UpdateManifest::kMaxBytes, 'x')},
    };
    for (const auto& c : cases) EXPECT_FALSE(UpdateManifest::Parse(c.text).has_value()) << c.name;
    EXPECT_TRUE(UpdateManifest::Parse(good).has_value());
}

}  // namespace
}  // namespace halvio
