// `halvio kob`, run as a program.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "kob/kob_format.h"
#include "kob_test_util.h"
#include "platform/codepage.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::ReadFile;
using test::WriteFile;

using test::ToolRun;

// Each test runs the built program through Halvio, which puts "kob" before the arguments, and
// judges it by exit code, stdout, stderr and the files it leaves. GoogleTest makes a new fixture
// for each test, so each has a temporary folder of its own that goes away with it.
class KobCommandTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.isValid()); }
    static ToolRun Halvio(const QStringList& args) {
        return test::RunTool("halvio", QStringList{"kob"} + args);
    }
    QString Path(const QString& rel) const { return tmp_.filePath(rel); }

    QTemporaryDir tmp_;
};

TEST_F(KobCommandTest, PacksListsAndUnpacks) {
    WriteFile(Path("src/강의.qlv"), "lecture");
    WriteFile(Path("src/PAGE1.QVO"), "page one");
    WriteFile(Path("src/sound.qva"), "0123456789");
    // The last name differs from the second only in case and must not be packed twice, hence 3 and
    // not 4 below.
    const ToolRun pack = Halvio({"pack", Path("a.KOB"), "강좌", Path("src/강의.qlv"), Path("src/PAGE1.QVO"),
                                 Path("src/sound.qva"), Path("src/PAGE1.qvo")});
    EXPECT_EQ(pack.exitCode, 0) << pack.errText().toStdString();
    EXPECT_EQ(pack.outText(), "3\n");
    EXPECT_TRUE(pack.errText().isEmpty()) << pack.errText().toStdString();  // no progress bar off a terminal

    const ToolRun list = Halvio({"list", Path("a.KOB")});
    EXPECT_EQ(list.exitCode, 0);
    const QStringList lines = list.outText().split('\n');
    // The folder, three files and the empty piece after the final newline.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "강좌");
    EXPECT_TRUE(lines[1].startsWith("강의.qlz\t"));
    // Only the extension's last letter changes when packed, and unpacking sets it to a small one:
    // QVO becomes QVz, then QVo.
    EXPECT_TRUE(lines[2].startsWith("PAGE1.QVz\t"));
    EXPECT_EQ(lines[3], "sound.qva\t10");
    EXPECT_EQ(lines[4], "");

    QDir().mkpath(Path("dest"));
    const ToolRun unpack = Halvio({"unpack", Path("a.KOB"), Path("dest")});
    EXPECT_EQ(unpack.exitCode, 0) << unpack.errText().toStdString();
    EXPECT_EQ(unpack.outText(), Path("dest/강좌/강의.qlv") + "\n");
    EXPECT_EQ(ReadFile(Path("dest/강좌/PAGE1.QVo")), QByteArray("page one"));

    const ToolRun dir = Halvio({"pack-dir", Path("src"), Path("b.KOB"), "b"});
    EXPECT_EQ(dir.exitCode, 0) << dir.errText().toStdString();
    EXPECT_EQ(dir.outText(), "3\n");
}

TEST_F(KobCommandTest, FailuresExitWithOneAndSayWhyOnStderr) {
    // The folder name leads out of the destination, so unpack must refuse it.
    WriteFile(Path("bad.KOB"), test::RawArchive("../up", {{"a.txt", "a", {}}}));
    QDir().mkpath(Path("dest"));
    const ToolRun unpack = Halvio({"unpack", Path("bad.KOB"), Path("dest")});
    EXPECT_EQ(unpack.exitCode, 1);
    EXPECT_TRUE(unpack.outText().isEmpty());
    EXPECT_TRUE(unpack.errText().contains("Invalid folder name")) << unpack.errText().toStdString();

    WriteFile(Path("cut.KOB"), test::RawArchive("lec", {{"a.txt", "abc", {}}}).chopped(1));
    const ToolRun list = Halvio({"list", Path("cut.KOB")});
    EXPECT_EQ(list.exitCode, 1);
    // The entry is printed before the missing byte is noticed, so output alone does not mean
    // success; the exit code does.
    EXPECT_EQ(list.outText(), "lec\na.txt\t3\n");

    const ToolRun pack = Halvio({"pack", Path("p.KOB"), "p", Path("missing.txt")});
    EXPECT_EQ(pack.exitCode, 1);
    EXPECT_TRUE(pack.errText().contains(Path("missing.txt") + " No such file or directory"))
        << pack.errText().toStdString();
    // This relies on the refused unpack above having left dest empty.
    EXPECT_EQ(Halvio({"pack-dir", Path("dest"), Path("e.KOB"), "e"}).exitCode, 1);  // no files
    // Exit code 2 is for a wrong command line, here a missing destination, and 1 for work that
    // failed.
    EXPECT_EQ(Halvio({"unpack", Path("bad.KOB")}).exitCode, 2);
    EXPECT_EQ(Halvio({"frobnicate"}).exitCode, 2);
}

}  // namespace
}  // namespace halvio
