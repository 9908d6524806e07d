#include "platform/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sys/stat.h>

#include "test_support.h"

namespace halvio {
namespace {

// Both strings are UTF-8: a command line as it would be stored, and the folder that must come out
// of it.
struct CommandCase {
    const char* command;
    const char* folder;
};

class ProgramFolder : public ::testing::TestWithParam<CommandCase> {};

// With "/opt/halvio/HalvioPlayer %1" the cut at the last space leaves "/opt/halvio/HalvioPlayer",
// and the cut at the last separator then leaves "/opt/halvio".
TEST_P(ProgramFolder, CutAtLastSpaceThenLastSeparator) {
    EXPECT_EQ(ProgramFolderFromCommand(QString::fromUtf8(GetParam().command)),
              QString::fromUtf8(GetParam().folder));
}

// Both cuts are plain text operations. Without an argument, "/opt/my player/HalvioPlayer" loses
// everything after "/opt/my" and ends as "/opt". A command with no separator keeps its program
// name, and a program directly under the root gives an empty folder.
INSTANTIATE_TEST_SUITE_P(Table, ProgramFolder,
                         ::testing::Values(CommandCase{"/opt/halvio/HalvioPlayer %1", "/opt/halvio"},
                                           CommandCase{"/opt/halvio/HalvioPlayer \"%1\"", "/opt/halvio"},
                                           // A quoted program path keeps its leading quote.
                                           CommandCase{"\"/opt/halvio/HalvioPlayer\" \"%1\"",
                                                       "\"/opt/halvio"},
                                           // A space inside the folder: only the last space is cut.
                                           CommandCase{"/opt/my player/HalvioPlayer %1", "/opt/my player"},
                                           CommandCase{"/opt/my player/HalvioPlayer", "/opt"},
                                           CommandCase{"HalvioPlayer %1", "HalvioPlayer"},
                                           CommandCase{"/HalvioPlayer %1", ""}, CommandCase{"", ""}));

TEST(Paths, NormaliseFolderEndsWithOneSeparator) {
    EXPECT_EQ(NormaliseFolder("/opt/halvio"), "/opt/halvio/");
    EXPECT_EQ(NormaliseFolder("/opt/halvio///"), "/opt/halvio/");
    // An empty folder turns into the root, not into a relative path, so callers that treat empty
    // as unset must test for it beforehand.
    EXPECT_EQ(NormaliseFolder(""), "/");
}

class Lookup : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path();
        test::WriteFile(root + "/image1.jpg", "a");
        test::WriteFile(root + "/Sub/Pic.PNG", "b");
        test::WriteFile(root + "/한글 그림.gif", "c");
        // This file really exists beside the temporary folder. A lookup that climbed out would
        // therefore find it, and an empty answer shows a refusal, not just a missing file.
        test::WriteFile(dir.path() + "/../outside-halvio-test.txt", "x");
    }
    // QTemporaryDir removes its own folder only, so the file placed next to it has to go
    // separately.
    void TearDown() override { QFile::remove(dir.path() + "/../outside-halvio-test.txt"); }
    QTemporaryDir dir;
    QString root;
};

TEST_F(Lookup, FindsNamesWithoutRegardToCase) {
    EXPECT_EQ(ResolveInFolder(root, "Image1.JPG"), root + "/image1.jpg");
    EXPECT_EQ(ResolveInFolder(root, "image1.jpg"), root + "/image1.jpg");
    EXPECT_EQ(ResolveInFolder(root, "sub\\pic.png"), root + "/Sub/Pic.PNG");
    EXPECT_EQ(ResolveInFolder(root, "SUB/PIC.png"), root + "/Sub/Pic.PNG");
    EXPECT_EQ(ResolveInFolder(root, "한글 그림.GIF"), root + "/한글 그림.gif");
    EXPECT_EQ(ResolveInFolder(root, ".\\image1.jpg"), root + "/image1.jpg");
}

TEST_F(Lookup, NeverLeavesTheFolder) {
    // The third name climbs out after a valid first folder, so checking just the start of a name
    // is not enough. The last one lies inside but does not exist; callers get the same empty
    // string for both reasons.
    for (const char* bad :
         {"../outside-halvio-test.txt", "..\\outside-halvio-test.txt", "sub/../../outside-halvio-test.txt",
          "/etc/passwd", "\\etc\\passwd", "C:\\x.txt", "", "missing.jpg"}) {
        EXPECT_TRUE(ResolveInFolder(root, bad).isEmpty()) << bad;
    }
    // PathInFolder is for files still to be made: the existing folder takes its spelling from
    // disk, "Sub", and the new name stays as given.
    EXPECT_EQ(PathInFolder(root, "sub\\new.txt"), root + "/Sub/new.txt");
    EXPECT_TRUE(PathInFolder(root, "..\\new.txt").isEmpty());
}

// The kept listings and answers give what a fresh lookup of each single name gives, asked in any
// order and again.
TEST(FolderLookup, CachedAnswersAreTheAnswersOfSingleLookups) {
    QTemporaryDir dir;
    const QString root = dir.filePath("lecture");
    for (const char* file : {"page1.qvo", "PAGE2.QVO", "Images/Back.JPG", "images2/a.png", "그림/사진.jpg"})
        test::WriteFile(root + "/" + file, "x");
    test::WriteFile(dir.filePath("outside.txt"), "x");
    struct Case {
        const char* name;
        const char* found;  // relative to root; null: not found
    };
    // "images" and "images2" share a beginning, so whole components must match. A doubled
    // separator counts as one. A name with ".." is refused even where it would end inside the
    // folder again, and "." does not count as a name in it.
    const Case cases[] = {{"page1.qvo", "page1.qvo"},
                          {"PAGE1.QVO", "page1.qvo"},
                          {"page2.qvo", "PAGE2.QVO"},
                          {"page3.qvo", nullptr},
                          {"images\\back.jpg", "Images/Back.JPG"},
                          {"IMAGES/BACK.JPG", "Images/Back.JPG"},
                          {"images\\\\back.jpg", "Images/Back.JPG"},
                          {".\\images\\back.jpg", "Images/Back.JPG"},
                          {"images\\missing.jpg", nullptr},
                          {"IMAGES2\\A.PNG", "images2/a.png"},
                          {"그림\\사진.jpg", "그림/사진.jpg"},
                          {"images", "Images"},
                          {"..\\outside.txt", nullptr},
                          {"images\\..\\page1.qvo", nullptr},
                          {"/etc/passwd", nullptr},
                          {"C:\\page1.qvo", nullptr},
                          {"", nullptr},
                          {".", nullptr}};
    // One object serves both rounds, so a kept miss or a kept folder listing that spoiled a later
    // answer would show up against the fresh ResolveInFolder call.
    FolderLookup lookup(root);
    for (int round = 0; round < 2; ++round) {  // the second round answers from what was kept
        for (const Case& c : cases) {
            const QString name = QString::fromUtf8(c.name);
            const QString expected = c.found ? root + "/" + QString::fromUtf8(c.found) : QString();
            EXPECT_EQ(lookup.Resolve(name), expected) << c.name;
            EXPECT_EQ(ResolveInFolder(root, name), expected) << c.name;
        }
    }
    // Components that exist take the spelling on disk, and from the first missing one on the given
    // spelling stays: "images" becomes "Images", while "NEW" and "Sub" are kept.
    EXPECT_EQ(lookup.PathFor("images\\new.jpg"), root + "/Images/new.jpg");
    EXPECT_EQ(lookup.PathFor("NEW\\Sub\\x.jpg"), root + "/NEW/Sub/x.jpg");
    EXPECT_EQ(lookup.PathFor("..\\outside.txt"), "");
}

// A symbolic link is followed only while its target stays inside the folder; a link out of it (or
// to nowhere) is refused as ".." is, whatever the case or the route that names it.
TEST(FolderLookup, SymbolicLinksMustStayInsideTheFolder) {
    QTemporaryDir dir;
    const QString root = dir.filePath("lecture");
    test::WriteFile(root + "/Images/Pic.jpg", "in");
    test::WriteFile(dir.filePath("secret/key.txt"), "out");
    ASSERT_TRUE(QFile::link(dir.filePath("secret/key.txt"), root + "/Leak.txt"));
    ASSERT_TRUE(QFile::link(dir.filePath("secret"), root + "/Outside"));
    ASSERT_TRUE(QFile::link(dir.path(), root + "/Parent"));
    // Its target would lie outside the folder. Opening such a link for writing creates the target,
    // so PathFor has to refuse it although no file is there yet.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), root + "/Dangling.jpg"));
    ASSERT_TRUE(QFile::link(root + "/Images/Pic.jpg", root + "/Alias.jpg"));
    ASSERT_TRUE(QFile::link(root + "/Images", root + "/Pictures"));
    // A folder reached through a link: the lecture folder itself is named through one.
    ASSERT_TRUE(QFile::link(root, dir.filePath("via-link")));

    // The second folder name is itself a link to the first. Link targets have to be compared with
    // the resolved folder, otherwise everything under via-link would seem to lie outside.
    for (const QString& folder : {root, dir.filePath("via-link")}) {
        FolderLookup lookup(folder);
        for (const char* refused : {"Leak.txt", "leak.TXT", "Outside\\key.txt", "outside/KEY.txt", "Parent",
                                    "parent\\secret\\key.txt", "Dangling.jpg", "dangling.JPG"}) {
            EXPECT_EQ(lookup.Resolve(refused), "") << refused;
            EXPECT_EQ(lookup.PathFor(refused), "") << refused;
            EXPECT_EQ(ResolveInFolder(folder, refused), "") << refused;
            EXPECT_EQ(PathInFolder(folder, refused), "") << refused;
        }
        // absolutePath does not resolve links, so the expected results keep via-link in front.
        // They also keep the name of the link, "Alias.jpg", not that of its target.
        const QString absolute = QDir(folder).absolutePath();
        EXPECT_EQ(lookup.Resolve("alias.JPG"), absolute + "/Alias.jpg");
        EXPECT_EQ(lookup.Resolve("pictures\\PIC.jpg"), absolute + "/Pictures/Pic.jpg");
    }
}

TEST(Paths, UniqueTempFilesAreDistinctAndHoldTheirContents) {
    // The run of X is the part that varies, and the ending after it is kept. The files outlive the
    // call, so the caller has to remove them.
    const QString a = CreateUniqueTempFile("resource-XXXXXX.jpg", "one");
    const QString b = CreateUniqueTempFile("resource-XXXXXX.jpg", "two");
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.endsWith(".jpg"));
    EXPECT_EQ(test::ReadFile(a), "one");
    EXPECT_EQ(test::ReadFile(b), "two");
    QFile::remove(a);
    QFile::remove(b);
}

// Qt's temporary folder for a TMPDIR that does not exist is "", and a pattern after it names a
// folder in "/": whatever TMPDIR says, temporary folders land in one that exists and may be written.
TEST(Paths, TemporaryFilesGoWhereTheyCanBeWritten) {
    QTemporaryDir dir;
    test::WriteFile(dir.filePath("file"), "x");
    const QByteArray old = qgetenv("TMPDIR");
    const struct {
        QString tmpdir;
        QString folder;
    } cases[] = {
        {dir.path() + "/", dir.path()},
        {dir.filePath("missing"), "/tmp"},
        {dir.filePath("file"), "/tmp"},
        {"relative/tmp", "/tmp"},
        {"", "/tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpdir.toStdString());
        qputenv("TMPDIR", c.tmpdir.toLocal8Bit());
        EXPECT_EQ(TempFolder(), c.folder);
        QString error;
        const std::unique_ptr<QTemporaryDir> made = CreateTempDir("paths-test-XXXXXX", &error);
        ASSERT_TRUE(made) << error.toStdString();
        EXPECT_EQ(QFileInfo(made->path()).absolutePath(), c.folder);
        EXPECT_TRUE(QFileInfo(made->path()).isDir());
        const std::unique_ptr<QTemporaryFile> file = CreateTempFile("paths-test-XXXXXX.gz", &error);
        ASSERT_TRUE(file) << error.toStdString();
        EXPECT_TRUE(file->isOpen());
        EXPECT_EQ(QFileInfo(file->fileName()).absolutePath(), c.folder);
        const QString unique = CreateUniqueTempFile("paths-test-XXXXXX", "kept");
        EXPECT_EQ(QFileInfo(unique).absolutePath(), c.folder);
        QFile::remove(unique);

        // What Qt and started programs take as the temporary folder follows.
        UseUsableTempFolder();
        EXPECT_EQ(QDir::tempPath(), QFileInfo(c.folder).canonicalFilePath());
        if (!c.tmpdir.isEmpty()) {
            EXPECT_EQ(QDir::cleanPath(qEnvironmentVariable("TMPDIR")), c.folder);
        } else {
            EXPECT_TRUE(qEnvironmentVariableIsEmpty("TMPDIR"));
        }
    }
    qputenv("TMPDIR", old);
}

// What stands at the name before a replacement, and what must hold after it.
TEST(Paths, ReplaceFileReplacesTheNameItselfAndNeverWritesThroughALink) {
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath("elsewhere/target.txt");
    const QString folder = dir.filePath("store");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/file.txt";
    const auto regularAndNew = [&] {
        const QFileInfo info(path);
        EXPECT_FALSE(info.isSymLink());
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(test::ReadFile(path), "new");
        // Nothing left beside it.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"file.txt"});
    };

    // No file yet: the usual permissions.
    ASSERT_TRUE(ReplaceFile(path, "new"));
    regularAndNew();
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // A regular file keeps its permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(ReplaceFile(path, "new"));
    regularAndNew();
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A link to a file elsewhere, and one that leads nowhere: the link goes, its target stays.
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link");
        QFile::remove(path);
        QFile::remove(elsewhere);
        if (!dangling) test::WriteFile(elsewhere, "theirs");
        ASSERT_TRUE(QFile::link(elsewhere, path));
        QString error;
        ASSERT_TRUE(ReplaceFile(path, "new", &error)) << error.toStdString();
        regularAndNew();
        EXPECT_EQ(QFileInfo::exists(elsewhere), !dangling);
        if (!dangling) {
            EXPECT_EQ(test::ReadFile(elsewhere), "theirs");
        }
    }

    // A folder at the name, or no folder for it: nothing is written, and the error names the file.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    QString error;
    EXPECT_FALSE(ReplaceFile(path, "new", &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_FALSE(ReplaceFile(dir.filePath("missing/file.txt"), "new", &error));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
}

TEST(Paths, ProgramDataIsBesideTheProgramOrInstalledUnderShare) {
    // The program folder comes first and the share folder beside it second: "/opt/h//" loses its
    // trailing separators, and its parent "/opt" gives "/opt/share/halvio".
    EXPECT_EQ(ProgramDataFolders("/usr/bin/"), QStringList({"/usr/bin", "/usr/share/halvio"}));
    EXPECT_EQ(ProgramDataFolders("/opt/h//"), QStringList({"/opt/h", "/opt/share/halvio"}));
    EXPECT_TRUE(ProgramDataFolders("").isEmpty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath("bin");
    const QString share = dir.filePath("share/halvio");
    QDir().mkpath(bin);
    test::WriteFile(share + "/PLAYER.JPG", "installed");
    // An installed copy: found under share, whatever the letter case.
    EXPECT_EQ(ProgramDataFolder(bin + "/", "player.jpg"), share);
    // A copy kept in one folder (or a build tree) uses its own file first.
    test::WriteFile(bin + "/player.jpg", "beside");
    EXPECT_EQ(ProgramDataFolder(bin + "/", "player.jpg"), bin);
    // Found nowhere: the program folder, where it was looked for first.
    EXPECT_EQ(ProgramDataFolder(bin + "/", "none.png"), bin);
}

TEST(Paths, UserDataFolderIsCreatedUnderXdgDataHome) {
    const QString folder = UserDataFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(folder.startsWith(test::IsolatedHome())) << folder.toStdString();
}

TEST(Paths, UserStateFolderFollowsXdgStateHomeOrFallsBackUnderHome) {
    const QByteArray old = qgetenv("XDG_STATE_HOME");
    const QString folder = UserStateFolder();
    EXPECT_EQ(folder, QString::fromLocal8Bit(old) + "/HalvioPlayer");
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A relative value is to be ignored, as the base directory rules ask.
    QTemporaryDir home;
    // HOME moves to a temporary folder as well, because UserStateFolder creates what it returns
    // and the fallback would otherwise land under the previous home.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_STATE_HOME", "relative/state");
    EXPECT_EQ(UserStateFolder(), home.path() + "/.local/state/HalvioPlayer");
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(UserStateFolder(), home.path() + "/.local/state/HalvioPlayer");
    // The environment belongs to the whole process, so tests that run later depend on both values
    // being back.
    qputenv("HOME", oldHome);
    qputenv("XDG_STATE_HOME", old);
}

TEST(Paths, PlainComponents) {
    // "..a" is an ordinary name, since only a whole component of two dots climbs. A backslash is
    // refused although Linux allows it in file names, because the lookups read it as a separator.
    for (const char* good : {"lecture", "강의 1", "a.b", "..a"}) EXPECT_TRUE(IsPlainComponent(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/abs"}) EXPECT_FALSE(IsPlainComponent(bad)) << bad;
}

}  // namespace
}  // namespace halvio
