// Runs the built `halvio render` (and `halvio inspect` for the text of text boxes) on a lecture
// made with the writers, and checks pixels of the pages it draws and prints.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include "fixtures.h"
#include "platform/codepage.h"
#include "player/document/back_image_object.h"
#include "player/document/ellipse_object.h"
#include "player/document/gif_object.h"
#include "player/document/image_object.h"
#include "player/document/lecture_file_writer.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/rect_object.h"
#include "player/document/text_object.h"
#include "player/document/web_object.h"
#include "test_support.h"

namespace halvio {
namespace {

// QRgb is laid out as 0xAARRGGBB. The alpha byte is FF because pixel() of a Format_RGB32 image
// returns opaque values, so EXPECT_EQ can compare whole numbers.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
// Record colours hold red in the lowest byte and blue in the third, the reverse of QRgb: kRefRed
// is 0x0000FF where kRed has 0xFF0000. Mixing up the two sets swaps red and blue without a compile
// error.
constexpr std::int32_t kRefRed = 0x000000FF;
constexpr std::int32_t kRefBlue = 0x00FF0000;
constexpr std::int32_t kRefGreen = 0x0000FF00;

using test::RunProgram;
using test::ToolRun;

// Opaque colours only, so that an exact comparison is meaningful.
bool Near(QRgb a, QRgb b, int tolerance = 8) {
    // Each channel is compared by itself and alpha is left out. With the default tolerance a blue
    // of 247 still passes for 255, a blue of 246 does not.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Each test gets its own temporary folder with a fresh two-page lecture, and runs the real program
// as a child process on it. Only exit codes, output streams and written files are looked at. The
// pixel positions in the tests are tied to the rectangles in MakeLecture, so the two must be
// changed together.
class RenderCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // An ASSERT inside MakeLecture returns only from MakeLecture, but googletest does not run
        // the test body after a fatal failure in SetUp, so no test works on half a lecture.
        MakeLecture();
    }

    // Works for object types whose record has a rect and both colours. The callers give the same
    // colour for line and fill, so a probe close to an edge reads the same colour as the middle.
    template <typename T>
    static T& Shape(PageFileWriter& page, const char* time, PageRect rect, std::int32_t line,
                    std::int32_t fill, bool enabled = true) {
        T& o = page.Add<T>(time, enabled);
        o.record().rect = rect;
        o.record().lineColor = line;
        o.record().fillColor = fill;
        return o;
    }

    void MakeLecture() {
        LectureFileWriter lecture;
        // A width of 800 keeps the zoom sums simple: a client width of 400 gives a scale of
        // exactly 0.5.
        lecture.values.pageWidth = 800;
        lecture.values.pageHeight = 600;
        lecture.pageCount = 2;
        ASSERT_TRUE(lecture.WriteTo(dir_.filePath("lecture.qlv")));

        // Twice as wide as high, like the 100 x 50 rectangle that shows it, and of one colour, so
        // scaling cannot change what a probe in the middle reads.
        QImage red(40, 20, QImage::Format_RGB32);
        red.fill(kRed);
        ASSERT_TRUE(red.save(dir_.filePath("red.png"), "PNG"));
        // Larger than the 800 x 600 page on purpose, for the test of page enlargement.
        test::WritePicture(dir_.filePath("back.png"), 1000, 700);

        PageFileWriter page;
        // The page object is row 0 of the file, so the rectangle added next is row 1. The inspect
        // test counts on these positions.
        page.Add<CPageObject>();
        Shape<CRectObject>(page, "00:00:01.0", {10, 10, 110, 60}, kRefBlue, kRefBlue);
        Shape<CEllipseObject>(page, "00:00:05.0", {200, 100, 300, 200}, kRefRed, kRefRed);
        // Its time of zero makes it due at any moment, so only the enabled flag keeps it off the
        // page.
        Shape<CRectObject>(page, "00:00:00.0", {400, 100, 500, 200}, kRefGreen, kRefGreen, false);
        // Overlapping: the later row is painted over the earlier.
        Shape<CRectObject>(page, "00:00:02.0", {50, 300, 150, 400}, kRefRed, kRefRed);
        // Both rows have the same time, so only their order can decide. They share x 100 to 150:
        // the probe at 125 must be blue, while the one at 75 lies in the red part alone.
        Shape<CRectObject>(page, "00:00:02.0", {100, 300, 200, 400}, kRefBlue, kRefBlue);
        // This is row 6 of the page, counted from the page object at 0. The inspect test reads
        // rows[6], so an object put in before this one would shift it.
        CTextObject& text = page.Add<CTextObject>("00:00:00.0");
        text.record().rect = {400, 300, 600, 360};
        // The Hangul letters are written as two escaped bytes each in code page 949, which the
        // inspect test expects back as 가나다. \fs40 counts half points, so the text is 20 point
        // bold, large enough for the ink count.
        text.SetRtf(
            "{\\rtf1\\ansi\\ansicpg949\\deff0{\\fonttbl{\\f0\\fnil\\fcharset129 \\'b1\\'bc\\'b8\\'b2;}}"
            "\\pard\\f0\\fs40\\b \\'b0\\'a1\\'b3\\'aa\\'b4\\'d9 text\\par}");
        CImageObject& picture = page.Add<CImageObject>("00:00:00.0");
        picture.record().rect = {600, 450, 700, 500};
        // The file on disk is red.png. On a case-sensitive file system the picture appears only if
        // names are matched without regard to case.
        picture.record().fileName = "RED.PNG";
        // Objects of child windows draw nothing here.
        CWebObject& web = page.Add<CWebObject>("00:00:00.0");
        web.record().rect = {0, 500, 100, 600};
        web.record().fileName = "page.html";
        page.Add<CGifObject>("00:00:00.0").record().rect = {100, 500, 200, 600};
        ASSERT_TRUE(page.WriteTo(dir_.filePath("page1.qvo")));

        PageFileWriter second;
        second.Add<CPageObject>();
        CBackImageObject& back = second.Add<CBackImageObject>("00:00:00.0");
        back.record().rect = {0, 0, 1000, 700};
        back.record().fileName = "back.png";
        // Lies wholly outside 800 x 600, so it can be seen only when the page has grown to the
        // size of the background picture.
        Shape<CRectObject>(second, "00:00:00.0", {900, 650, 950, 690}, kRefBlue, kRefBlue);
        ASSERT_TRUE(second.WriteTo(dir_.filePath("page2.qvo")));
    }

    // The list is taken by value and filled from the front, last word first, which gives: render,
    // the lecture, then the caller's options.
    ToolRun Render(QStringList args) {
        args.prepend(dir_.filePath("lecture.qlv"));
        args.prepend("render");
        return RunProgram(test::BuiltProgram("halvio"), args);
    }

    QImage RenderImage(const QStringList& args) {
        const QString out = dir_.filePath("out.png");
        // Tests call this several times with the same output path. Without the removal, a run that
        // wrote nothing could pass on the image of the run before.
        QFile::remove(out);
        const ToolRun run = Render(args + QStringList{"-o", out});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // If no file was written this is a null image, and the size checks of the callers fail.
        return QImage(out).convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir dir_;
};

TEST_F(RenderCommandTest, DrawsTheDueEnabledRowsInRowOrder) {
    // At 2.0 the rows timed 0.0, 1.0 and 2.0 are due and the ellipse at 5.0 is not.
    const QImage image = RenderImage({"--page", "1", "--time", "00:00:02.0"});
    ASSERT_EQ(image.size(), QSize(800, 600));
    EXPECT_EQ(image.pixel(60, 35), kBlue);     // due at 1.0
    EXPECT_EQ(image.pixel(250, 150), kWhite);  // due at 5.0 only
    EXPECT_EQ(image.pixel(450, 150), kWhite);  // not enabled
    EXPECT_EQ(image.pixel(75, 350), kRed);
    EXPECT_EQ(image.pixel(125, 350), kBlue);  // the later row on top
    EXPECT_EQ(image.pixel(650, 475), kRed);   // the picture, scaled into its rectangle
    EXPECT_EQ(image.pixel(50, 550), kWhite);  // web and GIF objects draw nothing
    EXPECT_EQ(image.pixel(150, 550), kWhite);
    // Letter shapes depend on the installed fonts and on smoothing, so exact pixels cannot be
    // compared. Dark pixels inside the text box's own rectangle are counted instead.
    int ink = 0;
    for (int y = 300; y < 360; ++y)
        for (int x = 400; x < 600; ++x) ink += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(ink, 100) << "the text box's letters";
    EXPECT_EQ(image.pixel(0, 0), kWhite);

    // Stopped: every enabled row.
    const QImage all = RenderImage({"--page", "1", "--all"});
    // The same point was white at 2.0. The disabled rectangle checked next stays hidden here too,
    // so --all lifts the time condition but not the enabled flag.
    EXPECT_EQ(all.pixel(250, 150), kRed);
    EXPECT_EQ(all.pixel(450, 150), kWhite);
    // A row is due at exactly its time, not a tenth before.
    EXPECT_EQ(RenderImage({"--page", "1", "--time", "00:00:00.9"}).pixel(60, 35), kWhite);
    EXPECT_EQ(RenderImage({"--page", "1", "--time", "00:00:01.0"}).pixel(60, 35), kBlue);
}

TEST_F(RenderCommandTest, FitZoomScalesThePageAndItsObjects) {
    // The scale is 400 / 800 = 0.5, so the 800 x 600 page becomes 400 x 300.
    const QImage image = RenderImage({"--page", "1", "--all", "--zoom", "fit", "--client-width", "400"});
    ASSERT_EQ(image.size(), QSize(400, 300));
    // The rectangle (10, 10)-(110, 60) becomes (5, 5)-(55, 30). Its right and bottom edges are
    // exclusive: (54, 29) is the last blue pixel and (55, 30) is already white.
    EXPECT_EQ(image.pixel(5, 5), kBlue);
    EXPECT_EQ(image.pixel(54, 29), kBlue);
    EXPECT_EQ(image.pixel(55, 30), kWhite);
    EXPECT_EQ(image.pixel(4, 4), kWhite);
    EXPECT_EQ(image.pixel(325, 237), kRed);  // the picture at (300, 225) size 50 x 25
    EXPECT_EQ(RenderImage({"--page", "1", "--all", "--zoom", "fixed"}).size(), QSize(800, 600));
}

TEST_F(RenderCommandTest, ABackgroundPictureEnlargesThePage) {
    const QImage image = RenderImage({"--page", "2", "--all"});
    ASSERT_EQ(image.size(), QSize(1000, 700));
    // With fit zoom, as checked below, 400 / 800 = 0.5 turns 1000 x 700 into 500 x 350. Dividing
    // by the enlarged width would give 0.4 and an image of 400 x 280.
    EXPECT_EQ(image.pixel(925, 670), kBlue);
    // Fit zoom is the client width over the lecture's page width, not the enlarged one.
    EXPECT_EQ(RenderImage({"--page", "2", "--all", "--zoom", "fit", "--client-width", "400"}).size(),
              QSize(500, 350));
}

TEST_F(RenderCommandTest, PrintsThePageToPdfWithPrintScalesAndOffset) {
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    // The rasteriser is an outside program, so a machine without it skips the test instead of
    // failing. GTEST_SKIP also leaves the test body.
    if (pdftoppm.isEmpty()) GTEST_SKIP() << "pdftoppm is not installed";
    const QString pdf = dir_.filePath("page.pdf");
    const ToolRun run = Render({"--page", "1", "--all", "--print-pdf", pdf, "--dpi", "600"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Rasterised at the same 600 dpi, the top-left 1000 x 1000 pixels of the page.
    const QString prefix = dir_.filePath("printed");
    // Equal resolutions make one raster pixel one printed dot, so page sums can be checked
    // directly. -singlefile makes the output name exactly the prefix plus .png, without a page
    // number. The crop avoids a picture of a whole page at 600 dpi.
    const ToolRun raster = RunProgram(pdftoppm, {"-r", "600", "-png", "-singlefile", "-x", "0", "-y", "0",
                                                 "-W", "1000", "-H", "1000", pdf, prefix});
    ASSERT_EQ(raster.exitCode, 0) << raster.err.toStdString();
    const QImage image = QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(1000, 1000));
    // (10, 10)-(110, 60) at scale 6 and offset 300: (60, 360)-(660, 660).
    EXPECT_TRUE(Near(image.pixel(360, 510), kBlue));
    // The offset moves only y: x is 10 * 6 = 60, y is 10 * 6 + 300 = 360. This probe and the next
    // lie 10 dots inside two opposite corners, the four after them 10 dots outside the left, top,
    // right and bottom edges.
    EXPECT_TRUE(Near(image.pixel(70, 370), kBlue));
    EXPECT_TRUE(Near(image.pixel(650, 650), kBlue));
    EXPECT_TRUE(Near(image.pixel(50, 370), kWhite));
    EXPECT_TRUE(Near(image.pixel(360, 350), kWhite));
    EXPECT_TRUE(Near(image.pixel(670, 510), kWhite));
    EXPECT_TRUE(Near(image.pixel(360, 670), kWhite));
}

TEST_F(RenderCommandTest, RefusesWhatItCannotDraw) {
    // Exit code 2 stands for options that are wrong in themselves or together, 1 for a well-formed
    // request that cannot be carried out.
    struct Case {
        QStringList args;
        int exit;
    };
    // Page 3 is a valid number that this two-page lecture lacks, so it gives 1, while page 0 can
    // never exist and gives 2. The other usage errors are a missing or doubled choice of time or
    // output, a malformed time, and fit zoom and client width given one without the other.
    const Case cases[] = {
        {{"--page", "3", "--all", "-o", dir_.filePath("x.png")}, 1},
        {{"--page", "1", "-o", dir_.filePath("x.png")}, 2},
        {{"--page", "1", "--all", "--time", "00:00:01.0", "-o", dir_.filePath("x.png")}, 2},
        {{"--page", "1", "--time", "1.5", "-o", dir_.filePath("x.png")}, 2},
        {{"--page", "0", "--all", "-o", dir_.filePath("x.png")}, 2},
        {{"--page", "1", "--all"}, 2},
        {{"--page", "1", "--all", "--zoom", "fit", "-o", dir_.filePath("x.png")}, 2},
        {{"--page", "1", "--all", "--client-width", "400", "-o", dir_.filePath("x.png")}, 2},
        {{"--page", "1", "--all", "--print-pdf", dir_.filePath("x.pdf"), "-o", dir_.filePath("x.png")}, 2},
        {{"--page", "1", "--all", "-o", dir_.filePath("no/such/folder/x.png")}, 1},
    };
    for (const Case& c : cases) {
        const ToolRun run = Render(c.args);
        EXPECT_EQ(run.exitCode, c.exit) << c.args.join(' ').toStdString() << "\n" << run.err.toStdString();
    }
    // One check after the loop is enough, since no case here is meant to succeed and so none may
    // have made the file.
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("x.png")));
    // Render() puts the existing lecture first, so a lecture that does not exist needs a direct
    // call.
    const ToolRun missing = RunProgram(
        test::BuiltProgram("halvio"),
        {"render", dir_.filePath("none.qlv"), "--page", "1", "--all", "-o", dir_.filePath("x.png")});
    EXPECT_EQ(missing.exitCode, 1);
}

// The lecture packed into an archive whose name has a space, as file managers meet it.
class ThumbnailTest : public RenderCommandTest {
protected:
    // The base SetUp must come first, because it writes the lecture that is packed here.
    void SetUp() override {
        RenderCommandTest::SetUp();
        ASSERT_TRUE(QDir(dir_.path()).mkpath("tmp"));
        // The archive goes to a folder of its own, so that it is not written into the folder being
        // packed.
        archive_ = out_.filePath("my lecture.KOB");
        const ToolRun pack =
            RunProgram(test::BuiltProgram("halvio"), {"kob", "pack-dir", dir_.path(), archive_, "강의"});
        ASSERT_EQ(pack.exitCode, 0) << pack.err.toStdString();
        // A changed copy for the child processes. The environment of the test program itself stays
        // as it was.
        env_ = QProcessEnvironment::systemEnvironment();
        // Temporary files of the thumbnailer land in a folder that starts empty, which lets
        // LeftInTemp() show what a run forgot to remove.
        env_.insert("TMPDIR", dir_.filePath("tmp"));
        // As a file manager finds it: on PATH.
        env_.insert("PATH",
                    QFileInfo(test::BuiltProgram("halvio")).absolutePath() + ":" + env_.value("PATH"));
    }

    // The Exec line of the installed thumbnailer file, split into arguments and filled in as a
    // file manager does.
    ToolRun RunThumbnailer(const QString& input, int size, const QString& output) {
        // The checks read the entry itself, so a change of its type, program or command line is
        // tried out here and not only on a desktop.
        QFile entry(HALVIO_THUMBNAILER);
        EXPECT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(entry.readAll()).split('\n');
        EXPECT_EQ(lines.value(0), "[Thumbnailer Entry]");
        EXPECT_TRUE(lines.contains("MimeType=application/x-halvio-lecture;"));
        EXPECT_TRUE(lines.contains("TryExec=halvio"));
        // TryExec= does not start with Exec=, so the test below cannot pick up that line by
        // mistake.
        QString exec;
        for (const QString& line : lines)
            if (line.startsWith("Exec=")) exec = line.mid(5);
        // Splitting comes before the placeholders are filled in, so the space in "my lecture.KOB"
        // stays inside one argument.
        QStringList argv = QProcess::splitCommand(exec);
        EXPECT_GE(argv.size(), 4) << exec.toStdString();
        // takeFirst() below needs a list that is not empty, and EXPECT_GE does not stop the
        // function.
        if (argv.isEmpty()) return {};
        // Only an argument that is exactly a placeholder is replaced; one inside a longer argument
        // would be passed on as it stands.
        for (QString& a : argv) {
            if (a == "%i") a = input;
            if (a == "%s") a = QString::number(size);
            if (a == "%o") a = output;
        }
        // The search uses PATH from env_, where the folder of the built program comes first, so an
        // installed copy is not run in its place.
        const QString program =
            QStandardPaths::findExecutable(argv.takeFirst(), env_.value("PATH").split(':'));
        EXPECT_FALSE(program.isEmpty());
        return RunProgram(program, argv, env_);
    }

    QStringList LeftInTemp() const {
        // Hidden entries are listed too, so a leftover whose name begins with a dot is also found.
        return QDir(dir_.filePath("tmp")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    }

    // Holds the archives and thumbnails, apart from dir_, whose content is packed.
    QTemporaryDir out_;
    QString archive_;
    // Given to each run of the thumbnailer. A test may change it before a run, as the one with the
    // missing temporary folder does.
    QProcessEnvironment env_;
};

// The first page with every enabled row, shrunk to fit the size asked; nothing left behind.
TEST_F(ThumbnailTest, TheThumbnailerDrawsTheFirstPageToFitTheSize) {
    struct Row {
        int size;
        QSize expected;
    };
    // The page is 800 x 600. For 128 the scale is 128 / 800 = 0.16 and the height 600 * 0.16 = 96;
    // for 400 it is 0.5. For 1024 the scale would be above 1, and the page is not enlarged.
    const Row rows[] = {
        {128, {128, 96}}, {400, {400, 300}}, {1024, {800, 600}},  // a smaller page keeps its size
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.size);
        const QString png = out_.filePath(QString("thumb %1.png").arg(r.size));
        const ToolRun run = RunThumbnailer(archive_, r.size, png);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        const QImage image = QImage(png).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), r.expected);
        const double scale = r.expected.width() / 800.0;
        // Takes page coordinates: at size 128 the point (60, 35) becomes (9, 5). Shrinking can
        // blend neighbouring colours, hence the wider tolerance of 24 in the checks.
        const auto at = [&](int x, int y) { return image.pixel(int(x * scale), int(y * scale)); };
        EXPECT_TRUE(Near(at(60, 35), kBlue, 24));
        EXPECT_TRUE(Near(at(250, 150), kRed, 24)) << "a row due at 5 s is drawn, as when stopped";
        EXPECT_TRUE(Near(at(450, 150), kWhite, 24)) << "a disabled row is not";
        // Checked after each size, so the trace names the run that left something.
        EXPECT_TRUE(LeftInTemp().isEmpty()) << LeftInTemp().join(' ').toStdString();
    }
    // A copy under another name is known by its first bytes.
    const QString copy = out_.filePath("copy-of-archive");
    ASSERT_TRUE(QFile::copy(archive_, copy));
    const ToolRun run = RunThumbnailer(copy, 128, out_.filePath("copy.png"));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QImage(out_.filePath("copy.png")).size(), QSize(128, 96));
}

// A TMPDIR that names no folder: the archive is unpacked below the system's temporary folder, never
// into "/" (where Qt's own temporary path would lead), and the thumbnail is made as usual.
TEST_F(ThumbnailTest, AMissingTemporaryFolderFallsBackToTheSystemOne) {
    const auto inRoot = [] {
        return QDir("/").entryList({"halvio-*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    // Entries that were already in the root folder must not fail the test, so the list is compared
    // with this one and not with an empty list.
    const QStringList before = inRoot();
    for (const QString& tmpdir : {QString("/nonexistent"), dir_.filePath("missing")}) {
        SCOPED_TRACE(tmpdir.toStdString());
        env_.insert("TMPDIR", tmpdir);
        // Also the private runtime folder the tool makes for itself then.
        env_.remove("XDG_RUNTIME_DIR");
        const QString png = out_.filePath("fallback.png");
        // Both rounds use the same name, so the second must not pass on the thumbnail of the
        // first.
        QFile::remove(png);
        const ToolRun run = RunThumbnailer(archive_, 128, png);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        EXPECT_EQ(QImage(png).size(), QSize(128, 96));
        // The missing folder must not be created either.
        EXPECT_FALSE(QFileInfo::exists(tmpdir));
        EXPECT_EQ(inRoot(), before);
    }
}

TEST_F(ThumbnailTest, ABrokenArchiveFailsAndWritesNothing) {
    const QByteArray whole = test::ReadFile(archive_);
    struct Row {
        const char* what;
        QByteArray bytes;
    };
    // The last two rows begin with the bytes of a good archive, so a look at the start of the file
    // does not reject them; the failure has to come from what is cut off.
    const Row rows[] = {
        {"empty", {}},
        {"not an archive", "this is not a lecture archive"},
        {"cut short", whole.left(whole.size() / 2)},
        {"only its header", whole.left(264)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString broken = out_.filePath("broken lecture.KOB");
        test::WriteFile(broken, r.bytes);
        const QString png = out_.filePath("broken.png");
        const ToolRun run = RunThumbnailer(broken, 128, png);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_FALSE(run.err.isEmpty());
        // No earlier round writes a thumbnail, so a file found here comes from this run.
        EXPECT_FALSE(QFileInfo::exists(png));
        EXPECT_TRUE(LeftInTemp().isEmpty()) << LeftInTemp().join(' ').toStdString();
    }
    // An image already there is not touched by a failed run.
    const QString kept = out_.filePath("kept.png");
    test::WriteFile(kept, "an earlier thumbnail");
    // The archive still holds the bytes of the last row of the loop.
    EXPECT_EQ(RunThumbnailer(out_.filePath("broken lecture.KOB"), 128, kept).exitCode, 1);
    EXPECT_EQ(test::ReadFile(kept), "an earlier thumbnail");
}

// 64 boxes of a page as large as the page, full of text: the thumbnailer keeps to its own budget of
// time and memory, and either writes a thumbnail or fails cleanly, leaving nothing behind.
TEST_F(ThumbnailTest, APageOfLargeTextBoxesStaysWithinTheThumbnailBudget) {
    // A separate folder, so that the archive holds this lecture alone and not the one from the
    // fixture.
    QTemporaryDir bomb;
    ASSERT_TRUE(bomb.isValid());
    LectureFileWriter lecture;
    // One full-size picture of this page is 16 million pixels, 64 MB at four bytes each. Keeping
    // one for each of the 64 boxes would take about 4 GB, ten times the limit checked below.
    lecture.values.pageWidth = 4000;
    lecture.values.pageHeight = 4000;
    lecture.pageCount = 1;
    ASSERT_TRUE(lecture.WriteTo(bomb.filePath("lecture.qlv")));
    std::string words;
    // Each turn adds 12 bytes, so one box has 480,000 bytes of text and the 64 boxes together over
    // 30 million.
    for (int i = 0; i < 40000; ++i) words += "\\'c7\\'d1 wd ";
    PageFileWriter page;
    page.Add<CPageObject>();
    for (int i = 0; i < 64; ++i) {
        CTextObject& text = page.Add<CTextObject>("00:00:00.0");
        text.record().rect = {0, 0, 4000, 4000};
        text.SetRtf(
            "{\\rtf1\\ansi\\ansicpg949{\\fonttbl{\\f0\\fnil\\fcharset129 \\'b1\\'bc\\'b8\\'b2;}}\\f0\\fs8 " +
            words + "}");
    }
    ASSERT_TRUE(page.WriteTo(bomb.filePath("page1.qvo")));
    const QString archive = out_.filePath("bomb.KOB");
    ASSERT_EQ(
        RunProgram(test::BuiltProgram("halvio"), {"kob", "pack-dir", bomb.path(), archive, "강의"}).exitCode,
        0);
    const QString png = out_.filePath("bomb.png");
    QElapsedTimer clock;
    // Started only now, so building and packing the lecture do not count against the time limit.
    clock.start();
    const ToolRun run = RunThumbnailer(archive, 256, png);
    const qint64 elapsed = clock.elapsed();
#if defined(__SANITIZE_ADDRESS__)
    // Address checking slows the child and adds memory of its own, so the time limit is tripled
    // and the memory check is left out.
    const int slow = 3;
#else
    const int slow = 1;
    rusage usage{};
    // For RUSAGE_CHILDREN the peak is that of the largest child waited for so far, so the packing
    // runs fall under the same limit.
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    // The largest child so far, in KiB: within the thumbnail's budget and Qt's own.
    EXPECT_LT(usage.ru_maxrss, 400 * 1024);
#endif
    // Its five seconds, one box begun before they ran out, and unpacking.
    EXPECT_LT(elapsed, 8000 * slow);
    // How far the drawing gets depends on the speed of the machine, so both ends are accepted,
    // each with its own conditions. A square page asked for at 256 gives 256 x 256.
    if (run.exitCode == 0) {
        EXPECT_EQ(QImage(png).size(), QSize(256, 256));
    } else {
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(png));
        EXPECT_TRUE(run.errText().contains("no thumbnail")) << run.err.toStdString();
    }
    EXPECT_TRUE(LeftInTemp().isEmpty()) << LeftInTemp().join(' ').toStdString();
}

TEST_F(RenderCommandTest, ThumbnailOptionsThatDoNotGoTogetherAreUsageErrors) {
    const QString png = dir_.filePath("t.png");
    // A size must be a number above zero, an output is required, and a time or a zoom clashes with
    // the thumbnail's own choice of rows and scale.
    for (const QStringList& args :
         {QStringList{"--thumbnail", "0", "-o", png}, QStringList{"--thumbnail", "big", "-o", png},
          QStringList{"--thumbnail", "128"},
          QStringList{"--thumbnail", "128", "--time", "00:00:01.0", "-o", png},
          QStringList{"--thumbnail", "128", "--zoom", "fit", "--client-width", "400", "-o", png}}) {
        EXPECT_EQ(Render(args).exitCode, 2) << args.join(' ').toStdString();
    }
    // This also shows that the file read below comes from the next run.
    EXPECT_FALSE(QFileInfo::exists(png));
    // Another page, when asked.
    const ToolRun second = Render({"--thumbnail", "100", "--page", "2", "-o", png});
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    // The second page is enlarged to 1000 x 700, so the scale is 0.1.
    EXPECT_EQ(QImage(png).size(), QSize(100, 70));
}

TEST_F(RenderCommandTest, InspectGivesTheTextOfTextBoxes) {
    const ToolRun run = RunProgram(test::BuiltProgram("halvio"), {"inspect", dir_.filePath("lecture.qlv")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    const QJsonArray rows = json["pages"].toArray()[0].toObject()["rows"].toArray();
    // Row 6 is the text box of MakeLecture. The check of its kind stops the test at once if the
    // rows have moved.
    const QJsonObject text = rows[6].toObject();
    ASSERT_EQ(text["kind"].toInt(), 1);
    // trimmed() drops any line end that the closing \par may leave.
    EXPECT_EQ(text["text"].toString().trimmed(), QString::fromUtf8("가나다 text"));
    // Row 1 is the blue rectangle: a row without text has no such key at all, not an empty one.
    EXPECT_FALSE(rows[1].toObject().contains("text"));
}

}  // namespace
}  // namespace halvio
