// The halvio program as a whole: what it prints besides its commands' output and errors.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "audio_fixtures.h"
#include "player/document/lecture_file_writer.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/rect_object.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::ToolRun;

// Root shells and CI set no runtime folder. Every command then says only what it is for: its
// output on stdout, its errors (each "halvio: ...") on stderr, and leaves nothing in the temporary
// folder, which is also where Qt would make a runtime folder of its own.
TEST(HalvioTool, CommandsPrintOnlyTheirOutputAndErrorsAndLeaveTheRuntimeFolderAlone) {
    QTemporaryDir dir;
    const auto path = [&](const QString& name) { return dir.filePath(name); };
    QDir(dir.path()).mkpath("src");
    QDir(dir.path()).mkpath("tmp");
    QDir(dir.path()).mkpath("out");
    LectureFileWriter lecture;
    lecture.values.pageWidth = 320;
    lecture.values.pageHeight = 240;
    lecture.pageCount = 1;
    ASSERT_TRUE(lecture.WriteTo(path("src/lecture.qlv")));
    PageFileWriter page;
    page.Add<CPageObject>();
    page.Add<CRectObject>("00:00:01.0").record().rect = {10, 10, 110, 60};
    ASSERT_TRUE(page.WriteTo(path("src/page1.qvo")));
    test::WriteFile(path("speech.wav"), test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)},
                                                       {"data", test::Samples(test::SynthSpeech(500))}}));

    // With the session's display, and without one (drawn offscreen).
    QProcessEnvironment withDisplay = QProcessEnvironment::systemEnvironment();
    withDisplay.remove("XDG_RUNTIME_DIR");
    withDisplay.insert("TMPDIR", path("tmp"));
    QProcessEnvironment headless = withDisplay;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) headless.remove(name);
    struct Row {
        QStringList args;
        int exitCode;
    };
    const Row rows[] = {
        {{"--version"}, 0},
        {{"kob", "pack-dir", path("src"), path("a.KOB"), "lecture"}, 0},
        {{"kob", "list", path("a.KOB")}, 0},
        {{"kob", "unpack", path("a.KOB"), path("out")}, 0},
        {{"inspect", path("a.KOB")}, 0},
        {{"render", path("a.KOB"), "--page", "1", "--all", "-o", path("page.png")}, 0},
        {{"render", path("a.KOB"), "--thumbnail", "128", "-o", path("thumb.png")}, 0},
        {{"qva", "encode", path("speech.wav"), path("speech.qva")}, 0},
        {{"qva", "info", path("speech.qva")}, 0},
        {{"swf", "make", path("m.swf"), "--frames", "2"}, 0},
        {{"swf", "info", path("m.swf")}, 0},
        {{"kob", "list", path("none.KOB")}, 1},
        {{"render", path("a.KOB"), "--page", "9", "--all", "-o", path("x.png")}, 1},
        {{"swf", "info", path("a.KOB")}, 1},
    };
    for (const QProcessEnvironment& env : {withDisplay, headless})
        for (const Row& r : rows) {
            SCOPED_TRACE((env.contains("DISPLAY") ? "display: " : "headless: ") +
                         r.args.join(' ').toStdString());
            const ToolRun run = test::RunTool("halvio", r.args, env);
            EXPECT_EQ(run.exitCode, r.exitCode) << run.errText().toStdString();
            if (r.exitCode == 0) {
                EXPECT_TRUE(run.err.isEmpty()) << run.errText().toStdString();
            } else {
                EXPECT_FALSE(run.err.isEmpty());
                for (const QString& line : run.errText().split('\n', Qt::SkipEmptyParts))
                    EXPECT_TRUE(line.startsWith("halvio: ")) << line.toStdString();
            }
            const QStringList left =
                QDir(path("tmp")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        }

    // A runtime folder named but missing is not made; one open to others is neither warned about
    // nor changed; the session's own is left as it was.
    QDir(dir.path()).mkpath("open");
    QDir(dir.path()).mkpath("own");
    QFile::setPermissions(path("open"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    QFile::setPermissions(path("own"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QFileDevice::Permissions open = QFileInfo(path("open")).permissions();
    for (const char* runtime : {"missing", "open", "own"}) {
        SCOPED_TRACE(runtime);
        QProcessEnvironment env = headless;
        env.insert("XDG_RUNTIME_DIR", path(runtime));
        const ToolRun run =
            test::RunTool("halvio", {"render", path("a.KOB"), "--thumbnail", "64", "-o", path("t.png")}, env);
        EXPECT_EQ(run.exitCode, 0) << run.errText().toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.errText().toStdString();
        EXPECT_TRUE(QDir(path("tmp")).isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
    EXPECT_EQ(QFileInfo(path("open")).permissions(), open);
    EXPECT_TRUE(QDir(path("own")).isEmpty());
}

}  // namespace
}  // namespace halvio
