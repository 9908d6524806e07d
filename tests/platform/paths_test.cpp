#include "platform/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "test_support.h"

namespace halvio {
namespace {

struct CommandCase {
    const char* command;
    const char* folder;
};

class ProgramFolder : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ProgramFolder, CutAtLastSpaceThenLastSeparator) {
    EXPECT_EQ(ProgramFolderFromCommand(QString::fromUtf8(GetParam().command)), QString::fromUtf8(GetParam().folder));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramFolder,
    ::testing::Values(CommandCase{"/opt/halvio/HalvioPlayer %1", "/opt/halvio"},
                      CommandCase{"/opt/halvio/HalvioPlayer \"%1\"", "/opt/halvio"},
                      // A quoted program path keeps its leading quote.
                      CommandCase{"\"/opt/halvio/HalvioPlayer\" \"%1\"", "\"/opt/halvio"},
                      // A space inside the folder: only the last space is cut.
                      CommandCase{"/opt/my player/HalvioPlayer %1", "/opt/my player"},
                      CommandCase{"/opt/my player/HalvioPlayer", "/opt"},
                      CommandCase{"HalvioPlayer %1", "HalvioPlayer"},
                      CommandCase{"/HalvioPlayer %1", ""},
                      CommandCase{"", ""}));

TEST(Paths, NormaliseFolderEndsWithOneSeparator) {
    EXPECT_EQ(NormaliseFolder("/opt/halvio"), "/opt/halvio/");
    EXPECT_EQ(NormaliseFolder("/opt/halvio///"), "/opt/halvio/");
    EXPECT_EQ(NormaliseFolder(""), "/");
}

class Lookup : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path();
        test::WriteFile(root + "/image1.jpg", "a");
        test::WriteFile(root + "/Sub/Pic.PNG", "b");
        test::WriteFile(root + "/한글 그림.gif", "c");
        test::WriteFile(dir.path() + "/../outside-halvio-test.txt", "x");
    }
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
    for (const char* bad : {"../outside-halvio-test.txt", "..\\outside-halvio-test.txt", "sub/../../outside-halvio-test.txt",
                            "/etc/passwd", "\\etc\\passwd", "C:\\x.txt", "", "missing.jpg"}) {
        EXPECT_TRUE(ResolveInFolder(root, bad).isEmpty()) << bad;
    }
    EXPECT_EQ(PathInFolder(root, "sub\\new.txt"), root + "/Sub/new.txt");
    EXPECT_TRUE(PathInFolder(root, "..\\new.txt").isEmpty());
}

TEST(Paths, UniqueTempFilesAreDistinctAndHoldTheirContents) {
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

TEST(Paths, UserDataFolderIsCreatedUnderXdgDataHome) {
    const QString folder = UserDataFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(folder.startsWith(test::IsolatedHome())) << folder.toStdString();
}

TEST(Paths, PlainComponents) {
    for (const char* good : {"lecture", "강의 1", "a.b", "..a"}) EXPECT_TRUE(IsPlainComponent(good)) << good;
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/abs"}) EXPECT_FALSE(IsPlainComponent(bad)) << bad;
}

}  // namespace
}  // namespace halvio
