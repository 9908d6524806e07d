// `halvio kob`, run as a program.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "kob/kob_format.h"
#include "kob_test_util.h"
#include "platform/codepage.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::ReadFile;
using test::WriteFile;

// What one run of the program left behind: its exit code and both output streams, decoded as
// UTF-8.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class KobCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = test::BuiltProgram("halvio");
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a build without
        // the program skips these tests instead of failing them.
        if (!QFileInfo(program_).isExecutable()) GTEST_SKIP() << "halvio is not built";
        ASSERT_TRUE(tmp_.isValid());
    }
    ToolRun Halvio(const QStringList& args) {
        QProcess p;
        p.start(program_, QStringList{"kob"} + args);
        // EXPECT and not ASSERT, because ASSERT can return only from a void function. The wait
        // also fails when the program could not be started.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QString Path(const QString& rel) const { return tmp_.filePath(rel); }

    QString program_;
    QTemporaryDir tmp_;
};

TEST_F(KobCommandTest, PacksListsAndUnpacks) {
    WriteFile(Path("src/강의.qlv"), "lecture");
    WriteFile(Path("src/PAGE1.QVO"), "page one");
    WriteFile(Path("src/sound.qva"), "0123456789");
    // Four paths go in but three members come out: the last one differs from PAGE1.QVO just in the
    // case of its extension, so it adds nothing to the archive and is no error.
    const ToolRun pack = Halvio({"pack", Path("a.KOB"), "강좌", Path("src/강의.qlv"), Path("src/PAGE1.QVO"),
                                 Path("src/sound.qva"), Path("src/PAGE1.qvo")});
    EXPECT_EQ(pack.exitCode, 0) << pack.err.toStdString();
    EXPECT_EQ(pack.out, "3\n");
    EXPECT_TRUE(pack.err.isEmpty()) << pack.err.toStdString();  // no progress bar off a terminal

    const ToolRun list = Halvio({"list", Path("a.KOB")});
    EXPECT_EQ(list.exitCode, 0);
    const QStringList lines = list.out.split('\n');
    // The folder name and three members each end in a newline, so the split gives four texts and
    // an empty fifth.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "강좌");
    EXPECT_TRUE(lines[1].startsWith("강의.qlz\t"));
    EXPECT_TRUE(lines[2].startsWith("PAGE1.QVz\t"));
    // An uncompressed member is listed with its plain length, here ten bytes. For the two
    // compressed ones above just the name is checked, as their length depends on zlib.
    EXPECT_EQ(lines[3], "sound.qva\t10");
    EXPECT_EQ(lines[4], "");

    QDir().mkpath(Path("dest"));
    const ToolRun unpack = Halvio({"unpack", Path("a.KOB"), Path("dest")});
    EXPECT_EQ(unpack.exitCode, 0) << unpack.err.toStdString();
    // Unpacking prints the path of the lecture file, which lies in a folder named by the archive
    // and not by the archive's file name.
    EXPECT_EQ(unpack.out, Path("dest/강좌/강의.qlv") + "\n");
    EXPECT_EQ(ReadFile(Path("dest/강좌/PAGE1.QVo")), QByteArray("page one"));

    const ToolRun dir = Halvio({"pack-dir", Path("src"), Path("b.KOB"), "b"});
    EXPECT_EQ(dir.exitCode, 0) << dir.err.toStdString();
    EXPECT_EQ(dir.out, "3\n");
}

TEST_F(KobCommandTest, FailuresExitWithOneAndSayWhyOnStderr) {
    WriteFile(Path("bad.KOB"), test::RawArchive("../up", {{"a.txt", "a", {}}}));
    QDir().mkpath(Path("dest"));
    const ToolRun unpack = Halvio({"unpack", Path("bad.KOB"), Path("dest")});
    EXPECT_EQ(unpack.exitCode, 1);
    EXPECT_TRUE(unpack.out.isEmpty());
    EXPECT_TRUE(unpack.err.contains("Invalid folder name")) << unpack.err.toStdString();

    // The size field still says 3 while two bytes of data are left. The member's line is printed
    // from its header, before the missing byte makes the run fail.
    WriteFile(Path("cut.KOB"), test::RawArchive("lec", {{"a.txt", "abc", {}}}).chopped(1));
    const ToolRun list = Halvio({"list", Path("cut.KOB")});
    EXPECT_EQ(list.exitCode, 1);
    EXPECT_EQ(list.out, "lec\na.txt\t3\n");

    const ToolRun pack = Halvio({"pack", Path("p.KOB"), "p", Path("missing.txt")});
    EXPECT_EQ(pack.exitCode, 1);
    EXPECT_TRUE(pack.err.contains(Path("missing.txt") + " No such file or directory"))
        << pack.err.toStdString();
    // The refused unpack above wrote nothing into dest, so the folder is still empty here.
    EXPECT_EQ(Halvio({"pack-dir", Path("dest"), Path("e.KOB"), "e"}).exitCode, 1);  // no files
    // Exit code 2 marks a wrong command line, such as a missing destination or an unknown verb; 1
    // marks an operation that failed.
    EXPECT_EQ(Halvio({"unpack", Path("bad.KOB")}).exitCode, 2);
    EXPECT_EQ(Halvio({"frobnicate"}).exitCode, 2);
}

}  // namespace
}  // namespace halvio
