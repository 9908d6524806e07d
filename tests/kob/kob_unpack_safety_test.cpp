// Hostile and broken archives: names that try to leave the folder, links planted at output paths,
// archives cut short at every field.
#include "kob/kob_archiver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <functional>

#include "kob/kob_format.h"
#include "kob_test_util.h"
#include "platform/ui/ui.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::Entries;
using test::Gzip;
using test::RawArchive;
using test::RawMember;
using test::ReadFile;
using test::WriteFile;

// Every test gets its own temporary root, with the destination one level below it. A member that
// escapes the destination by one step therefore lands in the root, where a listing shows it beside
// a.KOB and dest.
class KobUnpackSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        QDir().mkpath(Dest());
        archiver_.SetMessageSink(&sink_);
    }
    QString Path(const QString& rel) const { return tmp_.filePath(rel); }
    QString Dest() const { return Path("dest"); }
    // The same file name serves each call, so a loop over many cases still leaves the root with
    // just two entries, a.KOB and dest, and the tests can compare the whole listing.
    QString Archive(const QByteArray& bytes) {
        WriteFile(Path("a.KOB"), bytes);
        return Path("a.KOB");
    }
    // Every file and folder below root, relative to it.
    QStringList Tree(const QString& root) const {
        QStringList out;
        const QDir base(root);
        // A lambda cannot name itself, so the recursion goes through a std::function captured by
        // reference.
        std::function<void(const QString&)> walk = [&](const QString& dir) {
            // QDir leaves out dangling links unless System is set, and dot files unless Hidden is.
            // With both set, such a leftover turns up in the comparison too.
            for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                                 QDir::System | QDir::NoDotAndDotDot)) {
                out << base.relativeFilePath(info.filePath());
                // isDir() follows links, so a link to a folder is listed but not entered.
                // Otherwise the walk would report files outside the root as if they were inside,
                // or run in circles.
                if (info.isDir() && !info.isSymLink()) walk(info.filePath());
            }
        };
        walk(root);
        // Sorted, so that a test can compare with a list it has sorted the same way, whatever
        // order the walk took.
        out.sort();
        return out;
    }

    QTemporaryDir tmp_;
    CKOBArchiver archiver_;
    QStringList messages_;
    // Each message becomes one entry, so the size of messages_ is the number of messages shown.
    // Tests that unpack more than once clear it between rounds.
    FunctionMessageSink sink_{[this](const QString& text) { messages_ << text; }};
};

TEST_F(KobUnpackSafetyTest, BadFolderNameFailsBeforeAnythingIsWritten) {
    // Backslash counts as a separator here just as slash does, so "a\\b" is as bad as "a/b". The
    // folder name has to be a single plain component, and neither "." nor "..".
    const QByteArray names[] = {"", ".", "..", "/", "/abs", "../up", "a/b", "a\\b", "..\\up", "\\"};
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toStdString());
        messages_.clear();
        // The members are good and include a lecture, so the folder name is the only reason to
        // fail.
        const QString archive =
            Archive(RawArchive(name, {{"lecture.qlz", Gzip("x"), {}}, {"a.txt", "a", {}}}));
        EXPECT_TRUE(IsKobFailure(archiver_.UnKOB(archive, Dest())));
        EXPECT_EQ(messages_.size(), 1);
        // For "." and ".." the lecture folder would be the destination or its parent. Cleaning up
        // after the failure must not remove either of them.
        EXPECT_TRUE(Tree(Path("")).contains("dest"));
        EXPECT_TRUE(Entries(Dest()).isEmpty());
        // "../up" would show here as an extra entry "up" next to dest.
        EXPECT_EQ(Entries(Path("")), QStringList({"a.KOB", "dest"}));
    }
}

TEST_F(KobUnpackSafetyTest, BadMemberNamesAreSkippedAndUnpackingGoesOn) {
    const QByteArray outside = Path("outside.txt").toUtf8();  // an absolute name
    // The path depends on where the temporary folder is. If it did not fit the name field, the
    // archive would no longer hold the absolute name this case is about.
    ASSERT_LT(outside.size(), kKobNameFieldSize);
    const QByteArray names[] = {"",
                                ".",
                                "..",
                                "../evil.txt",
                                "..\\evil.txt",
                                "sub//x.txt",
                                "sub\\",
                                "/etc/x.txt",
                                outside,
                                "../lecture.qlz",
                                "sub\\..\\..\\x",
                                "sub/./x",
                                "C:\\x.txt",
                                "\\\\server\\x.txt"};
    // Bad and good members alternate, bad ones at even indexes and good ones at odd. The number in
    // a good name is the size of the list before it is added, which is its own index: good1.txt,
    // good3.txt, up to good27.txt for the 14 bad names.
    std::vector<RawMember> members;
    for (const QByteArray& name : names) {
        members.push_back({name, "evil " + name, {}});
        members.push_back({"good" + QByteArray::number(members.size()) + ".txt", "good", {}});
    }
    // The real lecture comes last, so it is reached only if none of the bad names before it
    // stopped the unpack.
    members.push_back({"lecture.qlz", Gzip("lecture"), {}});
    const QString result = archiver_.UnKOB(Archive(RawArchive("lec", members)), Dest());
    // "../lecture.qlz" is among the skipped names and must not count as the lecture. The result is
    // the path of the expanded file inside the lecture folder.
    EXPECT_EQ(result, Dest() + "/lec/lecture.qlv");
    // One message for each skipped member, and none for the good ones.
    EXPECT_EQ(messages_.size(), static_cast<qsizetype>(std::size(names)));
    QStringList expected = {"lec", "lec/lecture.qlv"};
    // The bound leaves out the last member, the lecture, which is already in the list under its
    // expanded name.
    for (size_t i = 1; i < members.size() - 1; i += 2)
        expected << "lec/" + QString::fromLatin1(members[i].name);
    expected.sort();
    // The whole tree is compared, folders included. A name such as "sub//x.txt" or "sub/./x" may
    // not even leave an empty "sub" behind.
    EXPECT_EQ(Tree(Dest()), expected);
    EXPECT_EQ(Entries(Path("")), QStringList({"a.KOB", "dest"}));
    for (size_t i = 1; i < members.size() - 1; i += 2)
        EXPECT_EQ(ReadFile(Dest() + "/lec/" + QString::fromLatin1(members[i].name)), QByteArray("good"));
}

// A planted link sits at each kind of path the unpack touches: a stored file, a compressed file,
// an expanded file and the lecture itself. The targets must keep their contents while the paths
// end up as ordinary new files.
TEST_F(KobUnpackSafetyTest, LinksAtOutputPathsAreReplacedNeverWrittenThrough) {
    WriteFile(Path("victim.txt"), "original");
    WriteFile(Path("victim2.txt"), "original 2");
    const QString folder = Dest() + "/lec";
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::link(Path("victim.txt"), folder + "/plain.txt"));
    ASSERT_TRUE(QFile::link(Path("victim.txt"), folder + "/page1.qvz"));  // the compressed member
    ASSERT_TRUE(QFile::link(Path("victim.txt"), folder + "/page2.qvo"));  // an expanded file
    // QFileInfo::exists() follows links and says no for a dangling one, so a plain existence check
    // would take this path for free.
    ASSERT_TRUE(QFile::link(Path("nowhere/dangling"), folder + "/lecture.qlv"));
    // A hard link is not recognisable as a link: isSymLink() is false for it. victim2.txt keeps
    // its text only if the directory entry is replaced, since truncating and rewriting the file
    // would change both names.
    ASSERT_EQ(::link(QFile::encodeName(Path("victim2.txt")).constData(),
                     QFile::encodeName(folder + "/hard.txt").constData()),
              0);
    const QString archive = Archive(RawArchive("lec", {{"plain.txt", "new plain", {}},
                                                       {"page1.qvz", Gzip("page one"), {}},
                                                       {"page2.qvz", Gzip("page two"), {}},
                                                       {"lecture.qlz", Gzip("lecture"), {}},
                                                       {"hard.txt", "new hard", {}}}));
    EXPECT_EQ(archiver_.UnKOB(archive, Dest()), folder + "/lecture.qlv");
    // Replacing a link is part of a normal unpack and shows no message.
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
    EXPECT_EQ(ReadFile(Path("victim.txt")), QByteArray("original"));
    EXPECT_EQ(ReadFile(Path("victim2.txt")), QByteArray("original 2"));
    EXPECT_FALSE(QFileInfo::exists(Path("nowhere")));
    const std::pair<const char*, const char*> unpacked[] = {{"plain.txt", "new plain"},
                                                            {"page1.qvo", "page one"},
                                                            {"page2.qvo", "page two"},
                                                            {"lecture.qlv", "lecture"},
                                                            {"hard.txt", "new hard"}};
    for (const auto& [name, text] : unpacked) {
        SCOPED_TRACE(name);
        const QFileInfo info(folder + "/" + name);
        // isFile() follows links, so it would also hold for a link left in place. The second test
        // is what proves the path is a real file.
        EXPECT_TRUE(info.isFile() && !info.isSymLink());
        EXPECT_EQ(ReadFile(info.filePath()), QByteArray(text));
    }
    // The compressed form is gone after expanding. As exists() follows links, a planted link still
    // pointing at victim.txt would be caught here as well.
    EXPECT_FALSE(QFileInfo::exists(folder + "/page1.qvz"));
}

// Members in sub-folders unpack into them, and nowhere else: a link or a file planted where a
// sub-folder goes is replaced by a real folder. A failed unpack takes the folders it made away too.
TEST_F(KobUnpackSafetyTest, MembersInSubfoldersStayInsideTheLectureFolder) {
    QDir().mkpath(Path("elsewhere"));
    const QString folder = Dest() + "/lec";
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::link(Path("elsewhere"), folder + "/linked"));
    WriteFile(folder + "/plain", "a file where a folder goes");
    // Both separators are used, even mixed within one name, and each becomes a folder level. The
    // .htmz member shows that expanding works in a sub-folder too: web\page.htmz ends as
    // web/page.html.
    const std::vector<RawMember> members = {{"assets\\rhino.jpg", "rhino", {}},
                                            {"web/img\\a.png", "a", {}},
                                            {"web\\page.htmz", Gzip("page"), {}},
                                            {"linked\\x.txt", "x", {}},
                                            {"plain\\y.txt", "y", {}},
                                            {"lecture.qlz", Gzip("lecture"), {}}};
    EXPECT_EQ(archiver_.UnKOB(Archive(RawArchive("lec", members)), Dest()), folder + "/lecture.qlv");
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
    // x.txt would appear here if the unpack had gone through the planted folder link.
    EXPECT_TRUE(Entries(Path("elsewhere")).isEmpty());
    EXPECT_EQ(Tree(Dest()),
              QStringList({"lec", "lec/assets", "lec/assets/rhino.jpg", "lec/lecture.qlv", "lec/linked",
                           "lec/linked/x.txt", "lec/plain", "lec/plain/y.txt", "lec/web", "lec/web/img",
                           "lec/web/img/a.png", "lec/web/page.html"}));
    EXPECT_FALSE(QFileInfo(folder + "/linked").isSymLink());
    EXPECT_EQ(ReadFile(folder + "/web/page.html"), QByteArray("page"));
    EXPECT_EQ(ReadFile(folder + "/web/img/a.png"), QByteArray("a"));

    // Cut short in its last member: nothing of it stays, the folders it made neither.
    QByteArray cut = RawArchive("new", {{"deep\\er\\a.txt", "a", {}}, {"b.txt", "bbbb", {}}});
    // The last member announces 4 bytes and now has 2. By then deep/er/a.txt comes before it as a
    // complete member, so the failure has to undo finished files and nested folders, not just the
    // broken member.
    cut.chop(2);
    EXPECT_TRUE(IsKobFailure(archiver_.UnKOB(Archive(cut), Dest())));
    EXPECT_FALSE(QFileInfo::exists(Dest() + "/new"));
}

TEST_F(KobUnpackSafetyTest, FolderThatIsALinkIsReplacedByARealFolder) {
    QDir().mkpath(Path("elsewhere"));
    // The link stands for the lecture folder itself, one level above the links of the previous
    // tests. Following it would put every member in "elsewhere", although each member name is
    // harmless.
    ASSERT_TRUE(QFile::link(Path("elsewhere"), Dest() + "/lec"));
    const QString archive = Archive(RawArchive("lec", {{"a.txt", "a", {}}, {"lecture.qlz", Gzip("l"), {}}}));
    EXPECT_EQ(archiver_.UnKOB(archive, Dest()), Dest() + "/lec/lecture.qlv");
    EXPECT_TRUE(Entries(Path("elsewhere")).isEmpty());
    const QFileInfo folder(Dest() + "/lec");
    // isDir() alone would also accept a link to a folder.
    EXPECT_TRUE(folder.isDir() && !folder.isSymLink());
    EXPECT_EQ(Entries(folder.filePath()), QStringList({"a.txt", "lecture.qlv"}));
}

// Wherever the archive ends, the unpack fails and takes away what it wrote: no member, whole or
// cut short, and not the folder it made.
TEST_F(KobUnpackSafetyTest, TruncatedArchiveFailsAndLeavesNothing) {
    // Kept apart because its compressed length is needed for the offsets of the later cuts.
    const QByteArray two = Gzip("the second member");
    const QByteArray whole =
        RawArchive("lec", {{"one.txt", "0123456789", {}}, {"two.qvz", two, {}}, {"three.txt", "3", {}}});
    const int first = kKobHeaderSize;                      // first member's header
    // A member is a header followed directly by its data, and the data of one.txt is 10 bytes
    // long.
    const int second = first + kKobMemberHeaderSize + 10;  // second member's header
    struct Case {
        const char* where;
        int length;
    };
    // In a member header the size field follows the name field, so kKobNameFieldSize + 2 cuts the
    // 4-byte size in half. The last case ends cleanly after two members, but the count still says
    // three, which must fail as well.
    const Case cases[] = {
        {"empty file", 0},
        {"in the magic", 2},
        {"in the folder name", 100},
        {"in the member count", kKobHeaderSize - 2},
        {"before the first member", first},
        {"in the first name", first + 60},
        {"in the first size", first + kKobNameFieldSize + 2},
        {"in the first data", first + kKobMemberHeaderSize + 4},
        {"in the second name", second + 3},
        {"in the second size", second + kKobNameFieldSize + 1},
        {"in the second data", second + kKobMemberHeaderSize + static_cast<int>(two.size()) - 1},
        {"before the third member", second + kKobMemberHeaderSize + static_cast<int>(two.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        messages_.clear();
        // A fresh destination for each case, so that leftovers of one cut are not blamed on the
        // next.
        QDir(Dest()).removeRecursively();
        QDir().mkpath(Dest());
        EXPECT_TRUE(IsKobFailure(archiver_.UnKOB(Archive(whole.left(c.length)), Dest())));
        // The whole list is compared: one message, the same for every cut, even inside the magic.
        EXPECT_EQ(messages_, QStringList{"File read error"});
        EXPECT_TRUE(Entries(Dest()).isEmpty()) << Entries(Dest()).join(' ').toStdString();
    }
}

TEST_F(KobUnpackSafetyTest, CountsAndSizesThatLieFail) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // 0x7FFFFFFF is the largest value of the 32-bit field, so adding any position to it overflows
    // 32 bits. The last case has a bad name as well: skipping a member still means passing over
    // its data, and 1000 bytes are not there.
    const Case cases[] = {
        {"count far above the members", RawArchive("lec", {{"a.txt", "a", {}}}, 0x7FFFFFFF)},
        {"negative size", RawArchive("lec", {{"a.txt", "a", -1}})},
        {"size beyond the end", RawArchive("lec", {{"a.txt", "a", 0x7FFFFFFF}})},
        {"skipped member beyond the end", RawArchive("lec", {{"../x", "a", 1000}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        EXPECT_TRUE(IsKobFailure(archiver_.UnKOB(Archive(c.bytes), Dest())));
        // Looks for the message among others, because a skipped member brings a message of its own
        // before the read error.
        EXPECT_TRUE(messages_.contains("File read error"));
    }
    // A negative count holds no members.
    messages_.clear();
    // Not a failure: the unpack succeeds without finding a lecture, so the path it returns is
    // empty.
    EXPECT_EQ(archiver_.UnKOB(Archive(RawArchive("neg", {{"a.txt", "a", {}}}, -5)), Dest()), QString());
    EXPECT_TRUE(Entries(Dest() + "/neg").isEmpty());
    EXPECT_TRUE(messages_.isEmpty());
}

}  // namespace
}  // namespace halvio
