/*
 * Exercises the KOB archiver end to end: real files are packed into archives, archives are
 * unpacked again, and the returned value, the files on disk, the messages shown and the progress
 * posted are compared with what is expected. The fixture gives each test a temporary folder with
 * inputs under "in" and results under "out", plus one archiver whose settings last for the whole
 * test. Pack tests look inside the archive with helpers that read its stored members, while most
 * unpack tests build archives byte by byte, so that broken or unusual ones can be made too. Posted
 * progress is handled only when the event loop runs, so a test that needs the last notifications
 * calls processEvents() first. The last tests cover the size and disk limits and cancelling, where
 * a stopped unpack must remove what it wrote.
 */
#include "kob/kob_archiver.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <zlib.h>

#include <map>

#include "kob/kob_format.h"
#include "kob/kob_reader.h"
#include "kob_test_util.h"
#include "platform/codepage.h"
#include "platform/ui/ui.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::Entries;
using test::Gzip;
using test::MessageRecorder;
using test::Noise;
using test::RawArchive;
using test::RawMember;
using test::ReadFile;
using test::StoredMembers;
using test::WriteFile;

// Raw archives take names as the bytes to be stored, so Korean names must be turned into CP949
// before they are handed over.
QByteArray Cp(const char* utf8) { return QByteArray::fromStdString(Utf8ToCp949(utf8)); }

// Members are destroyed in reverse order, so the archiver goes first and the temporary folder,
// which deletes its contents, goes last.
class KobArchiverTest : public ::testing::Test {
protected:
    // tmp_ is already constructed when this runs, so its own location still follows the TMPDIR of
    // the environment; only what is created later goes to the "tmp" folder inside it.
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        // Temporary compressed files go to a folder of the test's own, to see what is left there.
        oldTmp_ = qgetenv("TMPDIR");
        QDir().mkpath(Path("tmp"));
        qputenv("TMPDIR", Path("tmp").toUtf8());
        QDir().mkpath(Path("in"));
        QDir().mkpath(Path("out"));
    }
    void TearDown() override {
        // qgetenv() gives a null array for an unset variable and an empty one for a variable set
        // to nothing. Testing for null keeps the two apart, so the environment is put back exactly
        // as later tests in the process expect it.
        if (oldTmp_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp_);
    }

    QString Path(const QString& rel) const { return tmp_.filePath(rel); }
    // Names may contain folders, such as "a/page.qvo". Some callers create no folder beforehand
    // and rely on WriteFile to do it.
    QString Input(const QString& name, const QByteArray& bytes) {
        const QString p = Path("in/" + name);
        WriteFile(p, bytes);
        return p;
    }
    // Each call replaces the same raw.KOB, so an archive written earlier in a test is gone once
    // this is called again.
    QString WriteArchive(const QByteArray& bytes) {
        const QString p = Path("raw.KOB");
        WriteFile(p, bytes);
        return p;
    }

    QTemporaryDir tmp_;
    // TMPDIR as it was before the test; null means it was not set.
    QByteArray oldTmp_;
    // Records the messages that would be shown in boxes. Texts pile up until Clear(), which is why
    // tests with several cases call it before each one.
    UiScript ui_;
    CKOBArchiver archiver_;
};

// A full round trip. The map iterates in key order, and the members are expected in the order of
// the paths given, so stored[i] can be compared with paths[i] below.
TEST_F(KobArchiverTest, PackedArchiveUnpacksByteForByte) {
    // One file of each kind, names in capitals and in Korean, an empty file and members larger
    // than the copy block.
    const std::map<QString, QByteArray> files = {
        {"강의.qlv", test::TextLike(5000, 1)},
        {"PAGE1.QVO", test::TextLike(700 * 1024, 2)},
        {"page2.qvo", test::TextLike(300, 3)},
        {"movie.swf", test::Noise(4000, 4)},
        {"index.html", test::TextLike(2000, 5)},
        {"frame.HTM", test::TextLike(100, 6)},
        {"sound.qva", test::Noise(600 * 1024, 7)},
        {"README", test::TextLike(50, 8)},
        {"empty.txt", QByteArray()},
    };
    QStringList paths;
    for (const auto& [name, bytes] : files) paths << Input(name, bytes);

    MessageRecorder progress;
    archiver_.SetNotifyTarget(&progress);
    const QString archive = Path("lecture.KOB");
    // The result of a pack that succeeds is its number of members, here 9.
    ASSERT_EQ(archiver_.MakeKob(paths, archive, "한국어 강좌"), static_cast<int>(files.size()));
    EXPECT_TRUE(ui_.messageTexts().isEmpty()) << ui_.messageTexts().join('|').toStdString();

    // Stored names and forms: compressed kinds as gzip streams under their z names.
    const auto stored = StoredMembers(archive);
    ASSERT_EQ(stored.size(), files.size());
    QStringList storedNames;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString name = QFileInfo(paths[i]).fileName();
        const auto& [storedName, data] = stored[static_cast<size_t>(i)];
        EXPECT_EQ(storedName, StoredName(name));
        // A gzip stream begins with the bytes 1f 8b, which is enough to tell the two forms apart
        // here; the next test checks the streams themselves.
        if (IsCompressedKind(name))
            EXPECT_TRUE(data.startsWith("\x1f\x8b")) << name.toStdString();
        else
            EXPECT_EQ(data, files.at(name)) << name.toStdString();
        storedNames << storedName;
    }
    // After a pack the name table holds the stored names, not the input names, in archive order.
    EXPECT_EQ(QStringList(archiver_.nameTable().begin(), archiver_.nameTable().end()), storedNames);
    EXPECT_TRUE(storedNames.contains("PAGE1.QVz"));
    EXPECT_TRUE(storedNames.contains("index.htmz"));

    const QString result = archiver_.UnKOB(archive, Path("out"));
    const QString folder = Path("out/한국어 강좌");
    // The unpack returns the full path of the lecture file, the .qlv, under its expanded name.
    EXPECT_EQ(result, folder + "/강의.qlv");
    QStringList expected;
    for (const auto& [name, bytes] : files) {
        // The expected name goes through both conversions because the round trip does not keep the
        // case of the last letter: PAGE1.QVO is stored as PAGE1.QVz and comes back as PAGE1.QVo. A
        // name without an expanded form, such as README, stays as it is.
        const QString unpacked = ExpandedName(StoredName(name)).value_or(name);
        expected << unpacked;
        EXPECT_EQ(ReadFile(folder + "/" + unpacked), bytes) << unpacked.toStdString();
    }
    expected.sort();
    EXPECT_EQ(Entries(folder), expected);  // no compressed member left behind
    EXPECT_TRUE(expected.contains("PAGE1.QVo"));
    EXPECT_TRUE(expected.contains("frame.HTm"));
    EXPECT_TRUE(Entries(Path("tmp")).isEmpty());  // temporary compressed files are gone
}

// Uses the gzip program as an independent judge, so the streams are not checked merely by the code
// that reads them back. The program must be on the PATH.
TEST_F(KobArchiverTest, CompressedMembersAreStandardGzipStreams) {
    const QByteArray text = test::TextLike(200 * 1024, 11);
    const QStringList paths = {Input("page1.qvo", text), Input("lecture.qlv", text.left(999))};
    const QString archive = Path("a.KOB");
    ASSERT_EQ(archiver_.MakeKob(paths, archive, "a"), 2);
    const auto stored = StoredMembers(archive);
    ASSERT_EQ(stored.size(), 2u);
    const QByteArray originals[] = {text, text.left(999)};
    for (size_t i = 0; i < stored.size(); ++i) {
        const QString gz = Path(QString("member%1.gz").arg(i));
        WriteFile(gz, stored[i].second);
        // With -t gzip decodes the whole stream and checks its trailer. execute() returns a
        // negative value when the program cannot be started or crashes, so 0 also proves that it
        // ran.
        EXPECT_EQ(QProcess::execute("gzip", {"-t", gz}), 0) << stored[i].first.toStdString();
        QProcess gunzip;
        // With -dc the unpacked bytes go to standard output and the .gz file stays.
        gunzip.start("gzip", {"-dc", gz});
        ASSERT_TRUE(gunzip.waitForFinished(30000));
        EXPECT_EQ(gunzip.exitCode(), 0);
        EXPECT_EQ(gunzip.readAllStandardOutput(), originals[i]);
    }
}

// Two rules that are easy to confuse: duplicates are found by the whole path without regard to
// case, while files of the same name in different folders are separate members.
TEST_F(KobArchiverTest, PathsEqualWithoutCaseCountOnceAndLaterSameNameWins) {
    const QString a = Input("a/page.qvo", "from a");
    const QString b = Input("b/page.qvo", "from b");
    // Nothing is created at this path. On a file system that respects case the pack can succeed
    // only because the path is dropped as a duplicate before anything tries to open it.
    const QString upper = Path("in/A/PAGE.QVO");  // equal to a without regard to case
    MessageRecorder progress;
    archiver_.SetNotifyTarget(&progress);
    // Four paths give two members: upper and the second a both repeat the first a, leaving a and
    // b.
    ASSERT_EQ(archiver_.MakeKob({a, upper, b, a}, Path("x.KOB"), "x"), 2);
    EXPECT_EQ(archiver_.memberCount(), 2);
    // The closing notification is still in the queue when MakeKob returns; without this call the
    // check for DONE below would not see it.
    QCoreApplication::processEvents();
    ASSERT_FALSE(progress.received.empty());
    EXPECT_EQ(progress.received.front(), (MessageRecorder::Received{WM_KOB_RANGE, 2}));
    EXPECT_EQ(progress.received.back(), (MessageRecorder::Received{WM_KOB_DONE, 0}));

    // An empty string is success without a lecture file. Both members expand to page.qvo, so the
    // second overwrites the first and one file is left.
    EXPECT_EQ(archiver_.UnKOB(Path("x.KOB"), Path("out")), QString());
    EXPECT_EQ(Entries(Path("out/x")), QStringList{"page.qvo"});
    EXPECT_EQ(ReadFile(Path("out/x/page.qvo")), QByteArray("from b"));
}

// The member count is the format's only limit: a pack of thousands unpacks whole.
TEST_F(KobArchiverTest, PacksMoreMembersThanANameTableOf256) {
    QStringList paths;
    for (int i = 0; i < 3000; ++i) paths << Input(QString("f%1.txt").arg(i), QByteArray::number(i));
    // The whole path is put in capitals, not just the name, so it equals the first one only when
    // case is ignored. 3001 paths go in and 3000 members come out.
    paths << paths.first().toUpper();  // a duplicate does not count
    EXPECT_EQ(archiver_.MakeKob(paths, Path("many.KOB"), "many"), 3000);
    EXPECT_TRUE(ui_.messageTexts().isEmpty());
    EXPECT_EQ(StoredMembers(Path("many.KOB")).size(), 3000u);
    EXPECT_EQ(archiver_.UnKOB(Path("many.KOB"), Path("out")), QString());
    EXPECT_EQ(Entries(Path("out/many")).size(), 3000);
    // Each file holds its own number, so the last one shows that contents and names still belong
    // together at the end of the archive.
    EXPECT_EQ(ReadFile(Path("out/many/f2999.txt")), QByteArray("2999"));
}

// Under a root, members keep their folders below it (joined by backslashes); a file outside it,
// or a name with its folders too long for the field, is refused by name before anything is written.
TEST_F(KobArchiverTest, UnderARootMembersKeepTheirFolders) {
    QDir().mkpath(Path("in/web/img"));
    const QStringList files = {Input("lecture.qlv", "lecture"), Input("web/index.html", "index"),
                               Input("web/img/a.png", "a")};
    // The fourth argument is the root. Without it, as in the other tests, a member is stored under
    // its bare file name.
    EXPECT_EQ(archiver_.MakeKob(files, Path("tree.KOB"), "tree", Path("in")), 3);
    // The data of the two compressed members is left empty because the loop below compares names
    // only; the stored a.png is compared by content after it.
    std::vector<std::pair<QString, QByteArray>> expected = {
        {"lecture.qlz", {}}, {"web\\index.htmz", {}}, {"web\\img\\a.png", "a"}};
    const auto stored = StoredMembers(Path("tree.KOB"));
    ASSERT_EQ(stored.size(), 3u);
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i].first, expected[i].first);
    EXPECT_EQ(stored[2].second, QByteArray("a"));
    EXPECT_EQ(archiver_.UnKOB(Path("tree.KOB"), Path("out")), Path("out/tree/lecture.qlv"));
    EXPECT_EQ(ReadFile(Path("out/tree/web/index.html")), QByteArray("index"));
    EXPECT_EQ(ReadFile(Path("out/tree/web/img/a.png")), QByteArray("a"));

    const QString outside = Path("outside.txt");
    WriteFile(outside, "x");
    QDir().mkpath(Path("in/" + QString(100, 'd')));
    // The file name alone is only 34 bytes and would fit. With its folder it is 100 + 1 + 34 = 135
    // bytes, more than the 127 a member name may take.
    const QString deep = Input(QString(100, 'd') + "/" + QString(30, 'f') + ".txt", "deep");
    for (const QString& bad : {outside, deep}) {
        SCOPED_TRACE(bad.toStdString());
        ui_.Clear();
        // A good file comes first, so a pack that checked names only as it reached them would
        // already have created the archive.
        EXPECT_EQ(archiver_.MakeKob({files[0], bad}, Path("bad.KOB"), "bad", Path("in")), -1);
        EXPECT_FALSE(QFile::exists(Path("bad.KOB")));
        ASSERT_EQ(ui_.messageTexts().size(), 1);
        EXPECT_TRUE(ui_.messageTexts()[0].contains(QFileInfo(bad).fileName()))
            << ui_.messageTexts()[0].toStdString();
    }
}

// Lengths count in CP949 bytes, not in characters or UTF-8 bytes. 127 bytes is the longest member
// name accepted and 128 is refused.
TEST_F(KobArchiverTest, NamesThatCannotBeStoredAreRefusedBeforeWriting) {
    const QString good = Input("good.txt", "x");
    struct Case {
        const char* what;
        QString folder;
        QString file;
    };
    // 124 letters and the 4 bytes of ".txt" make 128, one byte more than fits.
    const QString longName = QString(124, 'n') + ".txt";             // 128 bytes
    const QString koreanLong = QString(62, QChar(0xAC00)) + ".txt";  // 128 bytes in CP949, 190 in UTF-8
    // The folder cases use the good file, so the folder name is the only thing wrong; the member
    // cases use the folder "ok", so the file name is. A backslash is legal in a file name on this
    // file system, but in the archive it separates folders.
    const Case cases[] = {
        {"empty folder name", "", good},
        {"dot-dot folder", "..", good},
        {"folder with a slash", "a/b", good},
        {"folder with a backslash", "a\\b", good},
        {"folder name too long", QString(256, 'f'), good},
        {"folder name not in CP949", QStringLiteral("강좌\U0001F600"), good},
        {"member name too long", "ok", Input(longName, "x")},
        {"Korean member name too long in CP949", "ok", Input(koreanLong, "x")},
        {"member name with a backslash", "ok", Input("a\\b.txt", "x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.Clear();
        // Where c.file is the good file itself, the repeated path counts once and does no harm.
        EXPECT_EQ(archiver_.MakeKob({good, c.file}, Path("bad.KOB"), c.folder), -1);
        EXPECT_FALSE(QFile::exists(Path("bad.KOB")));
        EXPECT_EQ(ui_.messageTexts().size(), 1);
    }
    // The longest names that fit are stored and unpack.
    const QString fits = Input(QString(61, QChar(0xAC00)) + ".txt", "k");  // 126 bytes in CP949
    // The second name is 123 + 4 = 127 bytes and fills the limit exactly. The Korean one is 61 * 2
    // + 4 = 126, since a syllable takes two bytes and the next longer name would already be 128.
    EXPECT_EQ(archiver_.MakeKob({fits, Input(QString(123, 'n') + ".txt", "n")}, Path("ok.KOB"), "ok"), 2);
    EXPECT_EQ(archiver_.UnKOB(Path("ok.KOB"), Path("out")), QString());
    EXPECT_EQ(ReadFile(Path("out/ok/") + QFileInfo(fits).fileName()), QByteArray("k"));

    // A folder name that fits its field in CP949 may still be too long for this file system in
    // UTF-8 (254 bytes become 381): the unpack then fails with the system's reason.
    ui_.Clear();
    // 127 syllables are 254 bytes in CP949, which the pack accepts, and 381 in UTF-8, while a
    // single name on common Linux file systems may have 255 bytes.
    const QString longFolder(127, QChar(0xAC00));
    EXPECT_EQ(archiver_.MakeKob({good}, Path("long.KOB"), longFolder), 1);
    EXPECT_TRUE(IsKobFailure(archiver_.UnKOB(Path("long.KOB"), Path("out"))));
    ASSERT_EQ(ui_.messageTexts().size(), 1);
    EXPECT_TRUE(ui_.messageTexts()[0].endsWith(" File name too long")) << ui_.messageTexts()[0].toStdString();
}

// Hidden files count as plain files and are packed; subfolders are skipped without an error,
// together with all they hold.
TEST_F(KobArchiverTest, MakeKobDirPacksOnlyThePlainFilesOfTheFolder) {
    Input("dir/lecture.qlv", "lecture");
    Input("dir/page1.qvo", "page");
    Input("dir/.hidden", "hidden");
    Input("dir/sub/inner.txt", "not packed");
    EXPECT_EQ(archiver_.MakeKobDir(Path("in/dir"), Path("d.KOB"), "d"), 3);
    QStringList names;
    for (const auto& [name, data] : StoredMembers(Path("d.KOB"))) names << name;
    names.sort();
    EXPECT_EQ(names, QStringList({".hidden", "lecture.qlz", "page1.qvz"}));

    QDir().mkpath(Path("in/empty"));
    QDir().mkpath(Path("in/onlysub/sub"));
    // A folder without a plain file of its own is a failure, not an empty archive, and so is a
    // folder that does not exist. No archive may be created in these cases.
    EXPECT_EQ(archiver_.MakeKobDir(Path("in/empty"), Path("e.KOB"), "e"), -1);
    EXPECT_EQ(archiver_.MakeKobDir(Path("in/onlysub"), Path("e.KOB"), "e"), -1);
    EXPECT_EQ(archiver_.MakeKobDir(Path("in/missing"), Path("e.KOB"), "e"), -1);
    EXPECT_FALSE(QFile::exists(Path("e.KOB")));
}

// Names are checked before writing, but whether an input can be opened shows only when its turn
// comes. A failure at that point leaves a partial archive on disk, so callers must go by the
// result and not by the existence of the file.
TEST_F(KobArchiverTest, MissingInputFailsThePackAndKeepsWhatWasWritten) {
    const QString good = Input("good.txt", "good");
    const QString missing = Path("in/missing.txt");
    EXPECT_EQ(archiver_.MakeKob({good, missing}, Path("m.KOB"), "m"), -1);
    EXPECT_EQ(ui_.messageTexts(), QStringList{missing + " No such file or directory"});
    // The archive keeps its header and the member written before the failure.
    CKOBReader reader;
    KobHeader header;
    KobMemberHeader member;
    ASSERT_TRUE(reader.Open(Path("m.KOB")));
    ASSERT_EQ(reader.ReadHeader(&header), CKOBReader::Status::Ok);
    // The header goes out first with the planned count, so it says 2 although only one member
    // follows. A reader learns of the gap only when the second member header turns out to be cut
    // off.
    EXPECT_EQ(header.memberCount, 2);
    ASSERT_EQ(reader.ReadMemberHeader(&member), CKOBReader::Status::Ok);
    EXPECT_EQ(member.name, QByteArray("good.txt"));
    EXPECT_EQ(reader.ReadMemberHeader(&member), CKOBReader::Status::Truncated);
}

// Unlike a stored input, an absent file of a compressed kind fails while it is being compressed,
// and two messages appear: a general one and one with the system's reason.
TEST_F(KobArchiverTest, FailedCompressionFailsThePackAndLeavesNoTemporaryFile) {
    const QString page = Input("page1.qvo", test::TextLike(10000, 3));
    const QString missing = Path("in/page2.qvo");
    MessageRecorder progress;
    archiver_.SetNotifyTarget(&progress);
    EXPECT_EQ(archiver_.MakeKob({page, missing}, Path("c.KOB"), "c"), -1);
    const QStringList messages = ui_.messageTexts();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], "File Open Error");
    EXPECT_TRUE(messages[1].endsWith(" No such file or directory")) << messages[1].toStdString();
    // The first page may already have been compressed to a temporary file when the second fails;
    // that one must be removed as well.
    EXPECT_TRUE(Entries(Path("tmp")).isEmpty());
    QCoreApplication::processEvents();
    ASSERT_FALSE(progress.received.empty());
    // DONE marks success only. A window that waits for it to close a progress display needs the
    // return value to learn of a failure.
    EXPECT_NE(progress.received.back().message, WM_KOB_DONE);  // a failed pack posts no DONE
}

// One input is of a compressed kind, so the check of the temporary folder covers a pack that fails
// on the archive and not on its inputs.
TEST_F(KobArchiverTest, ArchiveThatCannotBeCreatedFailsThePack) {
    const QString archive = Path("no/such/folder/a.KOB");
    EXPECT_EQ(archiver_.MakeKob({Input("a.txt", "a"), Input("b.qvo", "b")}, archive, "a"), -1);
    EXPECT_EQ(ui_.messageTexts(), QStringList{archive + " No such file or directory"});
    EXPECT_TRUE(Entries(Path("tmp")).isEmpty());
}

// The result names a single file, so with several lecture files the last one in archive order
// wins. The extension is matched without regard to case: second.QLZ counts and becomes second.QLv.
TEST_F(KobArchiverTest, UnpackResultNamesTheLastLectureFile) {
    const QByteArray lecture = Gzip("lecture");
    struct Case {
        const char* what;
        std::vector<RawMember> members;
        QString result;  // relative to the folder; empty: no lecture file
    };
    const Case cases[] = {
        {"no members", {}, QString()},
        {"no lecture file", {{"page1.qvz", Gzip("p"), {}}, {"a.jpg", "j", {}}}, QString()},
        {"one lecture file", {{"a.qlz", lecture, {}}, {"page1.qvz", Gzip("p"), {}}}, "a.qlv"},
        {"the later of two", {{"first.qlz", lecture, {}}, {"second.QLZ", lecture, {}}}, "second.QLv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case unpacks into a folder named after itself, because every archive here uses the
        // folder "lec" and files of an earlier case would upset the count of entries.
        const QString dest = Path(QString("out/") + c.what);
        QDir().mkpath(dest);
        const QString archive = WriteArchive(RawArchive("lec", c.members));
        const QString result = archiver_.UnKOB(archive, dest);
        EXPECT_EQ(result, c.result.isEmpty() ? QString() : dest + "/lec/" + c.result);
        EXPECT_TRUE(QFileInfo(dest + "/lec").isDir());  // created even for no members
        // One file per member also shows that the compressed form is removed once it has been
        // expanded.
        EXPECT_EQ(Entries(dest + "/lec").size(), static_cast<qsizetype>(c.members.size()));
    }
}

// The unpack adds to a folder that already exists: old.txt stays beside the new file. The wrong
// magic "ZIP!" does not stop it.
TEST_F(KobArchiverTest, UnpackIgnoresTheMagicAndUsesAnExistingFolder) {
    WriteFile(Path("out/lec/old.txt"), "old");
    const QString archive = WriteArchive(RawArchive("lec", {{"new.txt", "new", {}}}, std::nullopt, "ZIP!"));
    EXPECT_EQ(archiver_.UnKOB(archive, Path("out")), QString());
    EXPECT_EQ(Entries(Path("out/lec")), QStringList({"new.txt", "old.txt"}));
    EXPECT_EQ(ReadFile(Path("out/lec/new.txt")), QByteArray("new"));
}

TEST_F(KobArchiverTest, Cp949NamesBecomeUtf8FileNames) {
    const QString archive = WriteArchive(
        RawArchive(Cp("한국어강좌"), {{Cp("강의.qlz"), Gzip("lecture"), {}}, {Cp("그림.jpg"), "jpg", {}}}));
    const QString result = archiver_.UnKOB(archive, Path("out"));
    EXPECT_EQ(result, Path("out/한국어강좌/강의.qlv"));
    EXPECT_EQ(ReadFile(result), QByteArray("lecture"));
    EXPECT_EQ(ReadFile(Path("out/한국어강좌/그림.jpg")), QByteArray("jpg"));
}

TEST_F(KobArchiverTest, ExpansionProblemsLeaveTheMemberAndUnpackingGoesOn) {
    // A gzip header followed by garbage: the expanded file simply ends, without a message.
    QByteArray corrupt = Gzip(test::TextLike(5000, 1)).left(10) + test::Noise(200, 2);
    // A folder where page2's expanded file should go: it cannot be created.
    QDir().mkpath(Path("out/lec/page2.qvo"));
    const QString archive = WriteArchive(RawArchive(
        "lec",
        {{"page1.qvz", corrupt, {}}, {"page2.qvz", Gzip("two"), {}}, {"lecture.qlz", Gzip("lecture"), {}}}));
    const QString result = archiver_.UnKOB(archive, Path("out"));
    EXPECT_EQ(result, Path("out/lec/lecture.qlv"));
    // One message for three members: the corrupt page1 is silent, and only the output that cannot
    // be created is reported. Neither of them makes the unpack fail.
    EXPECT_EQ(ui_.messageTexts(), QStringList{"File Write Error"});
    EXPECT_EQ(Entries(Path("out/lec")), QStringList({"lecture.qlv", "page1.qvo", "page2.qvo", "page2.qvz"}));
    EXPECT_EQ(ReadFile(Path("out/lec/page2.qvz")), Gzip("two"));  // left compressed
    EXPECT_EQ(ReadFile(Path("out/lec/lecture.qlv")), QByteArray("lecture"));
}

// What zlib's gzip file reader makes of data, read a block at a time as the expanded files always
// were: the reference for the unpacked form of a compressed member, broken ones included.
QByteArray GzipReaderOutput(const QString& scratch, const QByteArray& data) {
    WriteFile(scratch, data);
    gzFile in = gzopen(QFile::encodeName(scratch).constData(), "rb");
    // Returned as content, this text makes the comparison in the test fail visibly instead of
    // passing as an empty result.
    if (!in) return "gzopen failed";
    const unsigned block = static_cast<unsigned>(CKOBReader::kBlockSize);
    // The buffer size has to be set before the first read; zlib refuses the change afterwards.
    gzbuffer(in, block);
    QByteArray out, buffer(block, '\0');
    // gzread() gives 0 at the end and -1 on an error, and the loop stops at either, keeping what
    // earlier calls delivered. A call that fails delivers nothing, so how much survives ahead of
    // bad data depends on the block size; changing it here would change the reference.
    int n;
    while ((n = gzread(in, buffer.data(), block)) > 0) out.append(buffer.constData(), n);
    gzclose(in);
    return out;
}

// Compares the unpacked member with zlib's own reader for good and broken streams alike. A broken
// stream is no failure of the unpack: it leaves as much output as the reader gives.
TEST_F(KobArchiverTest, CompressedMembersExpandAsTheGzipReaderReadsThem) {
    const QByteArray text = test::TextLike(3 * 1024 * 1024, 11);
    const QByteArray big = Gzip(text);
    QByteArray corruptLate = big;  // the data turns bad after more than one output buffer
    for (qsizetype i = big.size() * 6 / 10; i < big.size() * 6 / 10 + 64; ++i) corruptLate[i] = '\x55';
    QByteArray badCheck = Gzip(text.left(700 * 1024));  // only the trailer's check is wrong
    // A gzip stream ends with 4 bytes of CRC and 4 bytes of length, so the sixth byte from the end
    // lies in the CRC. Flipping one bit there is sure to change it, while the compressed data and
    // the length stay right.
    badCheck[badCheck.size() - 6] = static_cast<char>(badCheck[badCheck.size() - 6] ^ 0x40);
    const struct Case {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"empty", {}},
        {"one byte of the magic", "\x1f"},
        {"not gzip", "plain text, kept as it is"},
        {"magic's first byte only", "\x1fxy"},
        {"one stream", Gzip("one stream")},
        {"two streams", Gzip("first, ") + Gzip("second")},
        {"trailing bytes", Gzip("stream") + "garbage after it"},
        {"trailing magic byte", Gzip("stream") + "\x1f"},
        {"cut short", big.left(big.size() / 2)},
        {"corrupt at once", Gzip("x").left(10) + test::Noise(200, 3)},
        {"corrupt late", corruptLate},
        {"a stream, then a corrupt one", Gzip(text.left(300 * 1024)) + corruptLate},
        {"wrong check", badCheck},
    };
    // Each member once where the archive's read block has room for it, and once beginning at the
    // block's last byte, so that the gzip magic is split between two reads.
    const qint64 splitPad = CKOBReader::kBlockSize - 1 - kKobHeaderSize - 2 * kKobMemberHeaderSize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray expected = GzipReaderOutput(Path("scratch.gz"), c.data);
        for (const bool split : {false, true}) {
            SCOPED_TRACE(split ? "split" : "whole");
            std::vector<test::RawMember> members;
            members.push_back({"pad.bin", QByteArray(split ? splitPad : 10, 'p'), {}});
            members.push_back({"page1.qvz", c.data, {}});
            // A member after the tested one shows that the unpack finds the next header even when
            // the stream before it ended early, was corrupt or had bytes left over.
            members.push_back({"after.txt", "after", {}});
            // Without this a file left by the previous case could stand in for one that was not
            // written now.
            QDir(Path("out/lec")).removeRecursively();
            const QString result = archiver_.UnKOB(WriteArchive(RawArchive("lec", members)), Path("out"));
            EXPECT_FALSE(IsKobFailure(result));
            const QByteArray unpacked = ReadFile(Path("out/lec/page1.qvo"));
            EXPECT_EQ(unpacked.size(), expected.size());
            // Compared as a bool, so that a difference does not print up to 3 MiB of data; the
            // sizes above give the first hint.
            EXPECT_TRUE(unpacked == expected);
            EXPECT_EQ(Entries(Path("out/lec")), QStringList({"after.txt", "pad.bin", "page1.qvo"}));
            EXPECT_EQ(ReadFile(Path("out/lec/after.txt")), QByteArray("after"));
        }
    }
    EXPECT_TRUE(ui_.messageTexts().isEmpty()) << ui_.messageTexts().join('|').toStdString();
}

// Three places to fail: opening the archive, writing a member and reaching the destination. Each
// shows exactly one message.
TEST_F(KobArchiverTest, UnreadableArchiveOrUnwritableOutputFails) {
    EXPECT_TRUE(IsKobFailure(archiver_.UnKOB(Path("missing.KOB"), Path("out"))));
    EXPECT_EQ(ui_.messageTexts(), QStringList{Path("missing.KOB") + " No such file or directory"});

    ui_.Clear();
    // b.txt is the second of three members, so a.txt has already been written when the failure
    // comes and has to be taken away again.
    QDir().mkpath(Path("out/lec/b.txt"));  // a folder where a member's file must go
    const QString archive =
        WriteArchive(RawArchive("lec", {{"a.txt", "a", {}}, {"b.txt", "b", {}}, {"c.txt", "c", {}}}));
    EXPECT_TRUE(IsKobFailure(archiver_.UnKOB(archive, Path("out"))));
    ASSERT_EQ(ui_.messageTexts().size(), 1);
    EXPECT_TRUE(ui_.messageTexts()[0].startsWith(Path("out/lec/b.txt") + " "))
        << ui_.messageTexts()[0].toStdString();
    // What the unpack wrote is gone; the folder that was in the way is not its own.
    EXPECT_EQ(Entries(Path("out/lec")), QStringList({"b.txt"}));

    ui_.Clear();
    // Only the archive's own folder is created by an unpack; the destination given to it must
    // exist.
    EXPECT_TRUE(IsKobFailure(archiver_.UnKOB(archive, Path("no-such-destination"))));
    EXPECT_EQ(ui_.messageTexts().size(), 1);
}

TEST_F(KobArchiverTest, ProgressIsPostedAndPumpedWhileUnpacking) {
    const QString archive =
        WriteArchive(RawArchive("lec", {{"a.txt", "a", {}}, {"b.qvz", Gzip("b"), {}}, {"c", "c", {}}}));
    MessageRecorder progress;
    archiver_.SetNotifyTarget(&progress);
    // No event loop is run by the test before the comparison below, so whatever has been received
    // by then was handled inside UnKOB.
    EXPECT_EQ(archiver_.UnKOB(archive, Path("out")), QString());
    // Every step arrived during the operation: the event loop runs after the first and the last
    // member at least.
    const std::vector<MessageRecorder::Received> during = {
        {WM_KOB_RANGE, 3}, {WM_KOB_STEP, 0}, {WM_KOB_STEP, 1}, {WM_KOB_STEP, 2}};
    EXPECT_EQ(progress.received, during);
    QCoreApplication::processEvents();
    // DONE is posted at the very end, after the last time events are let through, and so arrives
    // only with the processEvents() above: range, three steps, then done.
    ASSERT_EQ(progress.received.size(), 5u);
    EXPECT_EQ(progress.received.back(), (MessageRecorder::Received{WM_KOB_DONE, 0}));

    // A failure posts no DONE.
    progress.received.clear();
    // The header declares 2 members but only one follows. The range shows the declared count, the
    // first step arrives, and then the unpack fails on the absent second member.
    const QString truncated = WriteArchive(RawArchive("lec", {{"a.txt", "a", {}}}, 2));
    EXPECT_TRUE(IsKobFailure(archiver_.UnKOB(truncated, Path("out"))));
    QCoreApplication::processEvents();
    const std::vector<MessageRecorder::Received> failed = {{WM_KOB_RANGE, 2}, {WM_KOB_STEP, 0}};
    EXPECT_EQ(progress.received, failed);
}

// Between the first and the last member the event loop runs once the interval has passed: with
// none, after every member; with a long one, only after those two. Each step notes how many files
// the folder held when the step was handled.
TEST_F(KobArchiverTest, EventLoopRunsBetweenMembersAsTheIntervalAllows) {
    struct FolderWatcher : MessageRecorder {
        QString folder;
        std::vector<qsizetype> seen;
        LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override {
            // Counts the files at the moment the step is handled, not when it was posted; the gap
            // between the two is what this test measures. The call to the base class keeps the
            // message recorded.
            if (message == WM_KOB_STEP) seen.push_back(Entries(folder).size());
            return MessageRecorder::WindowProc(message, wParam, lParam);
        }
    };
    const QString archive = WriteArchive(RawArchive(
        "lec", {{"a.txt", "a", {}}, {"b.qvz", Gzip("b"), {}}, {"c.txt", "c", {}}, {"d.txt", "d", {}}}));
    const struct Case {
        int intervalMs;
        std::vector<qsizetype> seen;
    } cases[] = {{0, {1, 2, 3, 4}}, {3600 * 1000, {1, 4, 4, 4}}};
    // With an interval of an hour, step 0 is handled after the first member and sees 1 file. Steps
    // 1 to 3 wait in the queue until the last member is done, so all three see 4 files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intervalMs);
        QDir(Path("out/lec")).removeRecursively();
        FolderWatcher watcher;
        watcher.folder = Path("out/lec");
        archiver_.SetNotifyTarget(&watcher);
        archiver_.SetPumpInterval(c.intervalMs);
        EXPECT_EQ(archiver_.UnKOB(archive, Path("out")), QString());
        EXPECT_EQ(watcher.seen, c.seen);
        QCoreApplication::processEvents();
        EXPECT_EQ(watcher.received.size(), 6u);  // range, four steps, done
    }
}

// With a sink set, the message goes there and nothing is shown in a box.
TEST_F(KobArchiverTest, MessagesCanGoToASinkInsteadOfBoxes) {
    CollectedMessages handled;
    archiver_.SetMessageSink(&handled);
    EXPECT_TRUE(IsKobFailure(archiver_.UnKOB(Path("missing.KOB"), Path("out"))));
    EXPECT_EQ(handled.texts().size(), 1);
    EXPECT_TRUE(ui_.shown().empty());
}

// --- the disk budget and cancelling --------------------------------------------------------------

// What the files below folder hold, as a disk that holds nothing else would count it.
qint64 BytesIn(const QString& folder) {
    qint64 total = 0;
    // Hidden files are included, and a folder that does not exist yet counts as 0, which matters
    // because free space may be asked for before the unpack has created anything.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        total += it.nextFileInfo().size();
    return total;
}

// Reports 1 TiB free for every folder, so that only the size limit can stop an unpack.
qint64 Plenty(const QString&) { return qint64(1) << 40; }

// The limit applies to the sum of the unpacked files, whether stored or expanded, and reaching it
// exactly is still allowed. Going over it is a failure with its own message, not a cancel.
TEST_F(KobArchiverTest, UnpackStopsAtItsSizeLimitAndRemovesWhatItWrote) {
    constexpr qint64 kLimit = 64 << 10;
    archiver_.SetUnpackLimits({kLimit, 0, Plenty});
    const struct Case {
        const char* what;
        std::vector<RawMember> members;
        // Whether the case stays within the limit. Two members of 40 KiB make 80 and go over 64,
        // though each would fit alone.
        bool fits;
    } cases[] = {
        {"stored members together",
         {{"a.bin", Noise(40 << 10, 1), {}}, {"b.bin", Noise(40 << 10, 2), {}}},
         false},
        {"one stored member", {{"a.txt", "a", {}}, {"b.bin", Noise(kLimit + 1, 3), {}}}, false},
        {"a small member that expands",
         {{"a.txt", "a", {}}, {"page1.qvz", Gzip(QByteArray(1 << 20, '\0')), {}}},
         false},
        {"exactly the limit", {{"a.bin", Noise(kLimit - 1, 4), {}}, {"lecture.qlz", Gzip("l"), {}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.Clear();
        QDir(Path("out/lec")).removeRecursively();
        const QString result = archiver_.UnKOB(WriteArchive(RawArchive("lec", c.members)), Path("out"));
        // 65535 bytes and the single byte that lecture.qlz expands to make exactly 65536. Its gzip
        // form takes at least 18 bytes, so the case passes only if the expanded size is what
        // counts.
        if (c.fits) {
            EXPECT_EQ(result, Path("out/lec/lecture.qlv"));
            EXPECT_EQ(BytesIn(Path("out/lec")), kLimit);
            EXPECT_TRUE(ui_.messageTexts().isEmpty());
            continue;
        }
        EXPECT_TRUE(IsKobFailure(result));
        EXPECT_FALSE(IsKobCancelled(result));
        EXPECT_EQ(ui_.messageTexts(), QStringList{UnpackTooLargeMessage(kLimit)});
        EXPECT_FALSE(QFileInfo::exists(Path("out/lec")));
    }
    // The message names the limit.
    EXPECT_TRUE(UnpackTooLargeMessage(kLimit).contains("64 KB"));
    EXPECT_TRUE(UnpackTooLargeMessage(UnpackLimits{}.maxBytes).contains("2 GB"));

    // A folder that was there before keeps what the unpack did not write, and stays.
    QDir(Path("out/lec")).removeRecursively();
    // Here the unpack did not create the folder, so on failure it may remove its own files but
    // neither keep.txt nor the folder.
    WriteFile(Path("out/lec/keep.txt"), "keep");
    EXPECT_TRUE(
        IsKobFailure(archiver_.UnKOB(WriteArchive(RawArchive("lec", cases[0].members)), Path("out"))));
    EXPECT_EQ(Entries(Path("out/lec")), QStringList{"keep.txt"});
}

// The other limit: how much must stay free on the disk. The size limit is set to 1 TiB so that it
// cannot interfere.
TEST_F(KobArchiverTest, UnpackStopsBeforeTheDiskKeepsTooLittle) {
    constexpr qint64 kFloor = 1 << 20;
    // A disk with 6 MiB above the floor, on which only the unpack writes.
    constexpr qint64 kCapacity = kFloor + (6 << 20);
    archiver_.SetUnpackLimits(
        {qint64(1) << 40, kFloor, [](const QString& folder) { return kCapacity - BytesIn(folder); }});
    const struct Case {
        const char* what;
        std::vector<RawMember> members;
        bool fits;
    } cases[] = {
        {"a stored member larger than what is left",
         {{"a.bin", Noise(1 << 20, 1), {}}, {"b.bin", Noise(6 << 20, 2), {}}},
         false},
        {"a member expanding past the floor", {{"page1.qvz", Gzip(QByteArray(24 << 20, 'x')), {}}}, false},
        {"what fits", {{"a.bin", Noise(5 << 20, 3), {}}, {"lecture.qlz", Gzip("l"), {}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.Clear();
        QDir(Path("out/lec")).removeRecursively();
        const QString result = archiver_.UnKOB(WriteArchive(RawArchive("lec", c.members)), Path("out"));
        if (c.fits) {
            EXPECT_EQ(result, Path("out/lec/lecture.qlv"));
            EXPECT_TRUE(ui_.messageTexts().isEmpty());
            continue;
        }
        EXPECT_TRUE(IsKobFailure(result));
        EXPECT_EQ(ui_.messageTexts(), QStringList{UnpackDiskFullMessage(kFloor)});
        EXPECT_FALSE(QFileInfo::exists(Path("out/lec")));
    }
    EXPECT_TRUE(UnpackDiskFullMessage(UnpackLimits{}.minFreeBytes).contains("512 MB"));
}

// A cancel taken while the unpack lets events through stops it: no message, nothing left behind.
// A quit request of the application cancels it too, and still ends the event loop.
TEST_F(KobArchiverTest, CancellingStopsTheUnpackAndLeavesNothing) {
    // Runs a callback inside the handling of the first step, which is while UnKOB is letting
    // events through.
    struct StepHook : MessageRecorder {
        std::function<void()> onFirstStep;
        LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override {
            // The callback is taken out of the field before it is called, so it runs once, even if
            // handling it leads to another step.
            if (message == WM_KOB_STEP && onFirstStep) std::exchange(onFirstStep, nullptr)();
            return MessageRecorder::WindowProc(message, wParam, lParam);
        }
    };
    // The first member is 2 MiB so that events are let through while it is still being written. At
    // a cancel there is then a partly or fully written file that must be removed.
    const QString archive = WriteArchive(RawArchive(
        "lec", {{"big.bin", Noise(2 << 20, 1), {}}, {"b.txt", "b", {}}, {"lecture.qlz", Gzip("l"), {}}}));
    enum class When { FirstStep, InsideTheFirstMember };
    const struct Case {
        const char* what;
        When when;
        // A plain function pointer, so the cases cannot capture anything; the archiver is passed
        // in. CancelRunning() is static and ignores it.
        void (*cancel)(CKOBArchiver&);
        bool quits;
    } cases[] = {
        {"Cancel", When::FirstStep, [](CKOBArchiver& a) { a.Cancel(); }, false},
        {"CancelRunning", When::FirstStep, [](CKOBArchiver&) { CKOBArchiver::CancelRunning(); }, false},
        {"inside a long member", When::InsideTheFirstMember, [](CKOBArchiver& a) { a.Cancel(); }, false},
        {"quit request", When::FirstStep, [](CKOBArchiver&) { QCoreApplication::quit(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui_.Clear();
        StepHook progress;
        archiver_.SetNotifyTarget(&progress);
        // With no interval events are let through at every opportunity, so the cancel is taken at
        // the first step or inside the long member rather than at some later point.
        archiver_.SetPumpInterval(0);
        const auto cancel = [this, &c] { c.cancel(archiver_); };
        if (c.when == When::FirstStep) progress.onFirstStep = cancel;
        QString result;
        // In the application's event loop, where quit requests are delivered.
        QTimer::singleShot(0, [&] {
            // Queued before the unpack starts, this call is delivered the first time events are
            // let through. The check at the end that no step was received proves that this
            // happened inside the first member.
            if (c.when == When::InsideTheFirstMember)
                QMetaObject::invokeMethod(&progress, cancel, Qt::QueuedConnection);
            result = archiver_.UnKOB(archive, Path("out"));
            // In the quit case nothing ends the loop here: the quit request taken during the
            // unpack must still do so by itself.
            if (!c.quits) QCoreApplication::exit(0);
        });
        // If the unpack swallowed the quit request, exec() would run on for ever. After a minute
        // this ends it with 1, and the check for 0 fails instead of the test hanging.
        QTimer guard;
        guard.callOnTimeout([] { QCoreApplication::exit(1); });
        guard.start(60000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_TRUE(IsKobCancelled(result));
        // Tells a caller why the unpack was cancelled: only the quit request sets it, not Cancel()
        // or CancelRunning().
        EXPECT_EQ(archiver_.quitRequested(), c.quits);
        EXPECT_TRUE(ui_.messageTexts().isEmpty()) << ui_.messageTexts().join('|').toStdString();
        EXPECT_FALSE(QFileInfo::exists(Path("out/lec")));
        const bool stepped = std::any_of(progress.received.begin(), progress.received.end(),
                                         [](const auto& r) { return r.message == WM_KOB_STEP; });
        EXPECT_EQ(stepped, c.when == When::FirstStep);
    }
    // The next unpack starts afresh.
    EXPECT_EQ(archiver_.UnKOB(archive, Path("out")), Path("out/lec/lecture.qlv"));
    EXPECT_FALSE(archiver_.cancelled());
}

}  // namespace
}  // namespace halvio
