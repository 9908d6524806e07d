// Runs the built `halvio export` on archives made with the project's writers: the pages it writes
// put together give what `halvio render` draws, the speech comes out as Opus, the same archive
// gives the same files, and damaged or hostile archives are refused or kept inside the folder.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <map>

#include "audio_fixtures.h"
#include "fixtures.h"
#include "kob_test_util.h"
#include "platform/codepage.h"
#include "player/audio/sound_file.h"
#include "player/document/ellipse_object.h"
#include "player/document/image_object.h"
#include "player/document/lecture_file_writer.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/play_clock.h"
#include "player/document/quiz_object.h"
#include "player/document/rect_object.h"
#include "player/document/text_object.h"
#include "player/document/web_object.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::ToolRun;

// Colours in the records keep red in the lowest byte and blue in the third, the reverse of QRgb.
// So 0x000000FF is red and 0x00FF0000 is blue, and the pixel checks further down read them back
// with qRed and qBlue.
constexpr std::int32_t kRefRed = 0x000000FF;
constexpr std::int32_t kRefBlue = 0x00FF0000;

// The archive and the lecture records hold text as CP949 bytes, so Korean literals are converted
// before they are stored. The exported JSON is compared with the Unicode text again.
QByteArray Cp949(const QString& text) { return QByteArray::fromStdString(QStringToCp949(text)); }

// Every file below folder, relative path -> its SHA-256.
std::map<QString, QByteArray> Tree(const QString& folder) {
    // A map sorted by path makes two trees comparable with ==, whatever order the directory
    // iterator returns the files in.
    std::map<QString, QByteArray> files;
    // Hidden and system files are listed too, so a stray dot file counts as a difference. Folders
    // themselves are not entries, so an empty folder leaves no trace here.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths are taken relative to the folder so that exports in two different places compare
        // equal. The hostile-archive test also relies on this when it filters by the prefix
        // "out/".
        files[QDir(folder).relativeFilePath(path)] =
            QCryptographicHash::hash(test::ReadFile(path), QCryptographicHash::Sha256);
    }
    return files;
}

// Gives each test its own root folder, a sample lecture built with the project's writers, and
// helpers that run the exporter and read back its result. The usual path is LectureMembers, then
// Archive, then Export, then LectureOf, Tree or Compose on the output. LectureMembers leaves its
// source files in the "pages" folder, and some tests read or replace them there afterwards.
class ExportCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // invalid root path.
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir().mkpath(Path("tmp")));
        env_ = QProcessEnvironment::systemEnvironment();
        // Temporary files go to a folder of this test alone, which lets LeftInTemp tell what the
        // tool left behind without seeing files of other processes.
        env_.insert("TMPDIR", Path("tmp"));
        // The offscreen platform lets Qt draw on machines without a display.
        env_.insert("QT_QPA_PLATFORM", "offscreen");
    }

    QString Path(const QString& name) const { return root_.filePath(name); }

    // One page of shapes, a text box, a picture, a web page (with its picture beside it) and a
    // quiz, and a three-second speech track.
    std::vector<test::RawMember> LectureMembers(const std::string& version = "V1.15",
                                                const std::string& webFile = "frame.html",
                                                int speechMs = 3000) {
        // The lecture's page is 400 by 300, and every pixel position and frame size checked below
        // follows from that.
        LectureFileWriter lecture;
        lecture.versionText = version;
        lecture.values.pageWidth = 400;
        lecture.values.pageHeight = 300;
        lecture.values.course = QStringToCp949(QStringLiteral("과학 탐구"));
        lecture.values.subject = QStringToCp949(QStringLiteral("시험 강의"));
        lecture.pageCount = 2;
        // The contents entries name their pages counting from 1. The video test expects the same
        // two titles as chapters.
        lecture.contents = {{QStringToCp949(QStringLiteral("처음")), 1, {}},
                            {QStringToCp949(QStringLiteral("둘째")), 2, {}}};

        // Page 1 gets one row of each class at increasing times, so a chosen clock shows a known
        // part of them: at 1.2 s the rectangle and the ellipse are due, but not yet the text.
        PageFileWriter page;
        page.Add<CPageObject>();
        CRectObject& rect = page.Add<CRectObject>("00:00:00.5");
        rect.record().rect = {10, 10, 110, 60};
        rect.record().lineColor = kRefBlue;
        rect.record().fillColor = kRefBlue;
        CEllipseObject& ellipse = page.Add<CEllipseObject>("00:00:01.0");
        // The ellipse's box overlaps the rectangle's lower right part, from (60, 30) to (110, 60),
        // so the order in which the layers are painted shows in the pixels.
        ellipse.record().rect = {60, 30, 200, 140};
        ellipse.record().lineColor = kRefRed;
        ellipse.record().fillColor = kRefRed;
        ellipse.record().lineWidth = 3;
        CTextObject& text = page.Add<CTextObject>("00:00:01.5");
        text.record().rect = {150, 150, 390, 220};
        // The Korean part is written as CP949 bytes in hex escapes, which the ansicpg949 and
        // fcharset129 settings tell the reader to decode. The Latin word after it puts both
        // scripts on one line.
        text.SetRtf(
            "{\\rtf1\\ansi\\ansicpg949\\deff0{\\fonttbl{\\f0\\fnil\\fcharset129 \\'b1\\'bc\\'b8\\'b2;}}"
            "\\pard\\f0\\fs40\\b \\'b0\\'a1\\'b3\\'aa\\'b4\\'d9 text\\par}");
        CImageObject& picture = page.Add<CImageObject>("00:00:02.0");
        // The box is 100 by 80 while the stored picture is 50 by 40, so the picture has to be
        // scaled to twice its size.
        picture.record().rect = {20, 200, 120, 280};
        // The row spells the name in capitals while the member is "pic.png", so the lookup must
        // disregard case. The export is later expected to use the member's own spelling.
        picture.record().fileName = "PIC.PNG";
        CWebObject& web = page.Add<CWebObject>("00:00:02.5");
        web.record().rect = {250, 20, 390, 120};
        web.record().fileName = webFile;
        QuizData question;
        question.questionKind = 0;
        question.choiceCode = 2;
        // One flag for each of the five choices; here the second is the right one. The first test
        // expects the same array in the exported quiz.
        question.correct = {0, 1, 0, 0, 0};
        question.question = QStringToCp949(QStringLiteral("둘째는?"));
        question.explanation = QStringToCp949(QStringLiteral("맞았습니다"));
        // There are five slots for choices, and the unused ones stay empty.
        question.choices = {"a", "b", "c", "", ""};
        page.Add<CQuizObject>("00:00:02.8").SetQuiz(question);
        PageFileWriter second;
        // The page row's time is the start of the page. With the default track of 3000 ms the
        // second page begins just as the speech ends.
        second.Add<CPageObject>("00:00:03.0");
        CRectObject& late = second.Add<CRectObject>("00:00:03.0");
        late.record().rect = {0, 0, 50, 50};
        late.record().fillColor = kRefRed;

        // The writers write to paths, so the files are made on disk and read back into members. A
        // function that returns a value cannot use the ASSERT macros, hence EXPECT_TRUE.
        const QString pages = Path("pages");
        EXPECT_TRUE(QDir().mkpath(pages));
        EXPECT_TRUE(lecture.WriteTo(pages + "/lecture.qlv"));
        EXPECT_TRUE(page.WriteTo(pages + "/page1.qvo"));
        EXPECT_TRUE(second.WriteTo(pages + "/page2.qvo"));
        test::WritePicture(pages + "/pic.png", 50, 40);
        // The length of the speech sets the length of the lecture's clock, so tests that need a
        // long track pass another speechMs.
        test::WriteQva(pages + "/lecture.qva", test::EncodeFrames(test::SynthSpeech(speechMs)));
        // The lecture file must stay first, because the recording test replaces members[0]. The
        // .qlz and .qvz members are the gzipped .qlv and .qvo files, while the other members go in
        // as they are. No row names dot.png; just the web page refers to it.
        return {
            {"lecture.qlz", test::Gzip(test::ReadFile(pages + "/lecture.qlv")), {}},
            {"page1.qvz", test::Gzip(test::ReadFile(pages + "/page1.qvo")), {}},
            {"page2.qvz", test::Gzip(test::ReadFile(pages + "/page2.qvo")), {}},
            {"pic.png", test::ReadFile(pages + "/pic.png"), {}},
            {"frame.html", "<html><body><img src=\"dot.png\"></body></html>", {}},
            {"dot.png", test::ReadFile(pages + "/pic.png"), {}},
            {"lecture.qva", test::ReadFile(pages + "/lecture.qva"), {}},
        };
    }

    // Writes the members below one folder named in CP949 and returns the archive's path. Calling
    // it again with the same name replaces the earlier archive, so tests that need two pass
    // different names.
    QString Archive(const std::vector<test::RawMember>& members, const QString& name = "lecture.KOB") {
        const QString path = Path(name);
        test::WriteFile(path, test::RawArchive(Cp949(QStringLiteral("시험 강의")), members));
        return path;
    }

    // Puts the subcommand in front and runs with env_, so that temporary files end up where
    // LeftInTemp looks.
    ToolRun Export(const QStringList& args) {
        return test::RunTool("halvio", QStringList{"export"} + args, env_);
    }

    // Reads the lecture's data out of the exported page, where it sits as JSON in a script
    // element.
    static QJsonObject LectureOf(const QString& folder) {
        const QString page = QString::fromUtf8(test::ReadFile(folder + "/index.html"));
        // The lazy group stops at the first closing tag after the data, and the dot option lets
        // the JSON run over several lines. Being static, the expression is compiled once for all
        // calls.
        static const QRegularExpression data(
            QStringLiteral("<script id=\"lecture\" type=\"application/json\">(.*?)</script>"),
            QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = data.match(page);
        // Without a match the captured text is empty and an empty object is returned, so the
        // caller's checks fail instead of the program crashing.
        EXPECT_TRUE(m.hasMatch());
        return QJsonDocument::fromJson(m.captured(1).toUtf8()).object();
    }

    // The page as the browser puts it together at a clock: the due rows' layers over white.
    static QImage Compose(const QString& folder, const QJsonObject& page, const QString& clock) {
        const QJsonArray size = page["size"].toArray();
        // The image has no alpha channel and starts white, so transparent parts of the layers show
        // white as on the page.
        QImage image(size[0].toInt(), size[1].toInt(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (const QJsonValue& v : page["rows"].toArray()) {
            const QJsonObject row = v.toObject();
            // Times are compared as text, which works because they have a fixed width with leading
            // zeros. At "00:00:01.2" the row at "00:00:01.0" is drawn and the one at "00:00:01.5"
            // is skipped; a row at exactly the clock's time is due.
            if (row["time"].toString() > clock || !row.contains("layer")) continue;
            const QJsonObject layer = row["layer"].toObject();
            // The source is a URL relative to the export folder, so percent escapes are undone
            // before it is used as a file name.
            const QImage picture(folder + "/" + QUrl::fromPercentEncoding(layer["src"].toString().toUtf8()));
            EXPECT_FALSE(picture.isNull()) << layer["src"].toString().toStdString();
            // Later rows are painted over earlier ones, in the order the data lists them. Drawing
            // into the given rectangle scales the picture as the browser would.
            painter.drawImage(
                QRect(layer["x"].toInt(), layer["y"].toInt(), layer["w"].toInt(), layer["h"].toInt()),
                picture);
        }
        return image;
    }

    // Hidden entries count as well, so a leftover with a leading dot is found too.
    QStringList LeftInTemp() const {
        return QDir(Path("tmp")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
    }

    // The folder and all that a test wrote below it are deleted when the fixture object is
    // destroyed.
    QTemporaryDir root_;
    QProcessEnvironment env_;
};

// The layers put together at a clock give the pixels `halvio render` draws at that clock; the
// data carries the rows' times, the quiz and the contents; the speech is an Ogg Opus file as long
// as the track.
TEST_F(ExportCommandTest, ThePagesComeOutAsTheRenderDrawsThemAndTheSpeechAsOpus) {
    const QString archive = Archive(LectureMembers());
    const QString out = Path("out");
    const ToolRun run = Export({archive, "--html", out});
    ASSERT_EQ(run.exitCode, 0) << run.errText().toStdString();
    // Not a terminal: no progress bar.
    EXPECT_TRUE(run.out.isEmpty());
    // An export that succeeds has nothing to warn about for this lecture, so even one line of
    // error output is a failure.
    EXPECT_TRUE(run.err.isEmpty()) << run.errText().toStdString();
    EXPECT_TRUE(LeftInTemp().isEmpty()) << LeftInTemp().join(' ').toStdString();

    const QJsonObject lecture = LectureOf(out);
    const QJsonArray pages = lecture["pages"].toArray();
    // This is fatal because the checks below index the second page.
    ASSERT_EQ(pages.size(), 2);
    // The caption over the quiz comes from the lecture's course, not from its subject.
    EXPECT_EQ(lecture["quizCaption"].toString(), QStringLiteral("과학 탐구"));
    EXPECT_EQ(lecture["contents"].toArray()[1].toObject()["page"].toInt(), 2);
    EXPECT_EQ(pages[1].toObject()["start"].toString(), "00:00:03.0");

    // The first clock falls exactly on the rectangle's time, the second between the ellipse and
    // the text, and the third after the quiz at 2.8 s, when all rows of page 1 are due.
    for (const char* clock : {"00:00:00.5", "00:00:01.2", "00:00:02.9"}) {
        SCOPED_TRACE(clock);
        const QString png = Path("render.png");
        const ToolRun render =
            test::RunTool("halvio", {"render", archive, "--page", "1", "--time", clock, "-o", png}, env_);
        ASSERT_EQ(render.exitCode, 0) << render.errText().toStdString();
        // Both images are brought to the same format, so the comparison sees colours without any
        // alpha.
        const QImage expected = QImage(png).convertToFormat(QImage::Format_RGB32);
        const QImage got = Compose(out, pages[0].toObject(), clock);
        // Equal sizes are required before the loop, which reads both images at the same
        // coordinates.
        ASSERT_EQ(got.size(), expected.size());
        // Text edges are blended over white by the composition instead of drawn on it: a few
        // levels apart at most; everything else is the same pixel.
        int off = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) {
                const QRgb a = got.pixel(x, y), b = expected.pixel(x, y);
                // A pixel is judged by its worst channel, so a shift in one colour is not averaged
                // away by the other two.
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                if (d > 3) ++off;
            }
        // For a page of 400 by 300 this allows 120 of the 120000 pixels to differ by more than
        // three levels.
        EXPECT_LE(off, got.width() * got.height() / 1000) << "pixels that differ";
    }

    // Rows are looked up by their kind. That loses nothing here, because page 1 has one row of
    // each class; a second row of a kind would replace the first.
    std::map<int, QJsonObject> rows;
    for (const QJsonValue& v : pages[0].toObject()["rows"].toArray())
        rows[v.toObject()["kind"].toInt()] = v.toObject();
    // The picture goes as its own file; the web page with the picture beside it.
    EXPECT_EQ(rows[7]["layer"].toObject()["src"].toString(), "files/pic.png");
    // Kind 13 is the web row. Its page refers to dot.png by a relative address, so that picture
    // has to lie in the same folder for the browser to find it.
    EXPECT_EQ(rows[13]["file"].toString(), "files/frame.html");
    EXPECT_TRUE(QFileInfo(out + "/files/dot.png").isFile());
    // The track in its own format is not copied along, since the speech comes out as speech.ogg.
    EXPECT_FALSE(QFileInfo(out + "/files/lecture.qva").exists());
    const QJsonObject quiz = rows[16]["quiz"].toObject();
    EXPECT_EQ(quiz["question"].toString(), QStringLiteral("둘째는?"));
    EXPECT_EQ(quiz["correct"].toArray(), (QJsonArray{0, 1, 0, 0, 0}));
    EXPECT_EQ(quiz["choiceCode"].toInt(), 2);

    // These two marks show an Ogg stream with an Opus header even on machines without ffprobe. The
    // real duration is measured just where ffprobe is found.
    const QByteArray ogg = test::ReadFile(out + "/speech.ogg");
    EXPECT_TRUE(ogg.startsWith("OggS"));
    EXPECT_TRUE(ogg.contains("OpusHead"));
    EXPECT_EQ(lecture["clock"].toObject()["lengthMs"].toInt(), 3000);
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    if (!ffprobe.isEmpty()) {
        const ToolRun probe = test::RunProgram(ffprobe, {"-v", "error", "-show_entries", "format=duration",
                                                         "-of", "csv=p=0", out + "/speech.ogg"});
        ASSERT_EQ(probe.exitCode, 0) << probe.errText().toStdString();
        // The duration may be off by 30 ms at most.
        EXPECT_NEAR(probe.outText().trimmed().toDouble(), 3.0, 0.03);
    }
    // Browsers without Opus get the same speech in AAC.
    EXPECT_EQ(lecture["clock"].toObject()["fallback"].toString(), "speech.m4a");
    if (!ffprobe.isEmpty()) {
        const ToolRun probe =
            test::RunProgram(ffprobe, {"-v", "error", "-show_entries", "format=duration:stream=codec_name",
                                       "-of", "json", out + "/speech.m4a"});
        ASSERT_EQ(probe.exitCode, 0) << probe.errText().toStdString();
        const QJsonObject info = QJsonDocument::fromJson(probe.out).object();
        EXPECT_EQ(info["streams"].toArray()[0].toObject()["codec_name"].toString(), "aac");
        // In its JSON output ffprobe gives the duration as a string, so it is read as text first
        // and then converted.
        EXPECT_NEAR(info["format"].toObject()["duration"].toString().toDouble(), 3.0, 0.03);
    }
    // Without an SWF row no SWF player comes along.
    EXPECT_FALSE(QFileInfo::exists(out + "/ruffle"));
}

// On a terminal (script(1) gives it one) a bar counts the lecture's time up to 100 %; --quiet
// keeps it quiet there too.
TEST_F(ExportCommandTest, ATerminalShowsTheProgressUnlessQuiet) {
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty()) GTEST_SKIP() << "script(1) is not installed";
    const QString archive = Archive(LectureMembers());
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "with the bar");
        const QString out = Path(quiet ? "quiet" : "bar");
        // script hands the command to a shell, so the paths are put in single quotes. The four
        // values are filled in by one arg call, which keeps a percent sign in a path from being
        // taken for another placeholder.
        const QString command = QStringLiteral("'%1' export '%2' --html '%3'%4")
                                    .arg(test::BuiltProgram("halvio"), archive, out, quiet ? " --quiet" : "");
        // With -e script returns the exit code of the command, and /dev/null takes the place of
        // its log file. The terminal joins normal and error output, so the messages are found in
        // outText.
        const ToolRun run = test::RunProgram(script, {"-qec", command, "/dev/null"}, env_);
        ASSERT_EQ(run.exitCode, 0) << run.outText().toStdString();
        const QString shown = run.outText();
        // The same three texts must be there without --quiet and absent with it, so a single
        // comparison with !quiet covers both rounds.
        EXPECT_EQ(shown.contains("pages   ["), !quiet) << shown.toStdString();
        EXPECT_EQ(shown.contains("speech  ["), !quiet);
        EXPECT_EQ(shown.contains("] 100%"), !quiet);
        EXPECT_TRUE(QFileInfo(out + "/index.html").isFile());
    }
}

// Exports one archive into two folders and compares names and contents of all files, so a time
// stamp or a random name in the output would show.
TEST_F(ExportCommandTest, TheSameArchiveGivesTheSameFiles) {
    const QString archive = Archive(LectureMembers());
    ASSERT_EQ(Export({archive, "--html", Path("one"), "--quiet"}).exitCode, 0);
    ASSERT_EQ(Export({archive, "--html", Path("two"), "--quiet"}).exitCode, 0);
    const auto one = Tree(Path("one")), two = Tree(Path("two"));
    // Two empty trees would be equal as well; asking for more than five files makes sure the
    // comparison has something to compare.
    EXPECT_GT(one.size(), 5u);
    EXPECT_EQ(one, two);
}

// Archives the player refuses are refused here with exit 1 and no output; names that would leave
// the folder are dropped, and nothing is written anywhere but the folder.
TEST_F(ExportCommandTest, DamagedAndHostileArchivesWriteNothingOutsideTheFolder) {
    // The sound archive that is cut in half for one of the cases below.
    const QByteArray whole = test::RawArchive("lec", LectureMembers());
    const struct Refused {
        const char* what;
        QByteArray bytes;
    } refused[] = {
        {"empty", {}},
        {"not an archive", "this is not a lecture archive"},
        {"cut short", whole.left(whole.size() / 2)},
        {"a lecture version newer than the player reads", test::RawArchive("lec", LectureMembers("V1.16"))},
        {"no lecture file", test::RawArchive("lec", {{"pic.png", "x", {}}})},
    };
    // All rounds use the same archive path and output folder. A file written by one refused
    // archive would therefore also show in the rounds after it.
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        const QString archive = Path("bad.KOB");
        test::WriteFile(archive, r.bytes);
        const QString out = Path("bad-out");
        const ToolRun run = Export({archive, "--html", out, "--quiet"});
        // Exit code 1 stands for an archive that cannot be exported; wrong arguments give 2, as
        // the last test checks.
        EXPECT_EQ(run.exitCode, 1) << run.errText().toStdString();
        EXPECT_FALSE(run.err.isEmpty());
        // Creating the folder before the refusal is accepted, as long as nothing is in it.
        EXPECT_TRUE(!QFileInfo::exists(out) || QDir(out).isEmpty());
        EXPECT_TRUE(LeftInTemp().isEmpty()) << LeftInTemp().join(' ').toStdString();
    }

    // Members and rows that name places outside: the web row points above the lecture's folder.
    const QString outside = Path("evil.html");
    // The web row itself climbs out of the lecture's folder, while the members added next try the
    // same through their own names.
    std::vector<test::RawMember> members = LectureMembers("V1.15", "..\\..\\evil.html");
    // The names climb with slashes, climb with backslashes, give an absolute path, and climb out
    // only to come back into "out". The last would land inside the export folder, where the
    // comparison of the trees does not look.
    for (const QByteArray& name : {QByteArray("../evil.html"), QByteArray("..\\evil.html"), outside.toUtf8(),
                                   QByteArray("../../out/evil.html")})
        members.push_back({name, "<script>evil</script>", {}});
    const QString archive = Archive(members, "hostile.KOB");
    // Taken after the archive is written, so the archive and the source files are in both trees.
    // The root also holds the temporary folder, so leftovers there would count as changes.
    const auto before = Tree(root_.path());
    const QString out = Path("out");
    const ToolRun run = Export({archive, "--html", out, "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errText().toStdString();
    auto after = Tree(root_.path());
    // The export's own files are removed from the second tree. Erasing yields the next element, so
    // the iterator moves on by itself in just the other case.
    for (auto it = after.begin(); it != after.end();)
        it = it->first.startsWith("out/") ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before);
    // Covers what the filter above took out: a hostile member that was written inside the export
    // folder.
    for (const auto& [name, hash] : Tree(out)) EXPECT_FALSE(name.contains("evil")) << name.toStdString();
    for (const QJsonValue& v : LectureOf(out)["pages"].toArray()[0].toObject()["rows"].toArray())
        if (v.toObject()["kind"].toInt() == 13) {
            // The row stays in the data but without a link to follow, while fileGiven still
            // records that it named a file.
            EXPECT_FALSE(v.toObject().contains("file"));
            EXPECT_TRUE(v.toObject()["fileGiven"].toBool());
        }
}

// Each archive of the list in its own folder, named after it; failures do not stop the rest and
// the summary counts both.
TEST_F(ExportCommandTest, AListExportsEachArchiveAndGoesOnAfterFailures) {
    const QString good = Archive(LectureMembers(), "강의.KOB");
    ASSERT_TRUE(QDir().mkpath(Path("other")));
    // The second archive has the same file name in another folder, so both would want the same
    // output folder. The later one is expected to get the suffix "-2".
    const QString again = Path("other/강의.KOB");
    ASSERT_TRUE(QFile::copy(good, again));
    const QString broken = Path("broken.KOB");
    test::WriteFile(broken, "not an archive");
    // The list has five lines: two good archives, an empty line, a damaged one and one that does
    // not exist. The empty line is skipped, which leaves two exported and two failed.
    test::WriteFile(Path("list.txt"),
                    (good + "\n\n" + broken + "\n" + Path("missing.KOB") + "\n" + again + "\n").toUtf8());
    const ToolRun run = Export({"--list", Path("list.txt"), "--html", Path("all"), "--quiet"});
    // Failures show in the exit code even though other archives came out well. The summary is
    // printed in spite of --quiet.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.outText().startsWith("2 exported, 2 failed\n")) << run.outText().toStdString();
    EXPECT_TRUE(run.outText().contains("failed: " + broken));
    EXPECT_TRUE(QFileInfo(Path("all/강의/index.html")).isFile());
    EXPECT_TRUE(QFileInfo(Path("all/강의-2/index.html")).isFile());
    EXPECT_FALSE(QFileInfo::exists(Path("all/broken/index.html")));
}

// A track longer than the stretches the encoder cuts it into decodes to the track itself: as many
// samples, and in time before, across and after the join (a packet lost, doubled or put out of
// order there, or a wrong pre-skip, moves the speech by 20 ms or more).
TEST_F(ExportCommandTest, ALongTrackDecodesInTimeAcrossTheStretchesItIsEncodedIn) {
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
    // Just over a minute, so the windows checked at the end can lie before, across and after the
    // 60 s mark.
    constexpr int kMs = 62000;
    const QString archive = Archive(LectureMembers("V1.15", "frame.html", kMs));
    const QString out = Path("long");
    const ToolRun run = Export({archive, "--html", out, "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errText().toStdString();
    // The output is decoded to the form of the track itself, 16-bit mono at 8000 samples a second,
    // so both can be compared sample by sample.
    const ToolRun decoded = test::RunProgram(
        ffmpeg, {"-v", "error", "-i", out + "/speech.ogg", "-f", "s16le", "-ar", "8000", "-ac", "1", "-"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.errText().toStdString();
    // Two bytes make one sample. The bytes are copied rather than cast, so the alignment of the
    // byte buffer does not matter.
    std::vector<std::int16_t> got(static_cast<std::size_t>(decoded.out.size()) / 2);
    std::memcpy(got.data(), decoded.out.constData(), got.size() * 2);

    // The track as the player decodes it.
    CSoundFile sound;
    // LectureMembers left this file in "pages" when it built the archive, so it is the very track
    // that was exported.
    ASSERT_EQ(sound.Open(Path("pages/lecture.qva"), nullptr, CSoundFile::kModeRead, 1), kSoundOk);
    std::vector<std::uint8_t> bytes(sound.GetSize());
    std::uint32_t read = 0;
    ASSERT_EQ(sound.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &read), kSoundOk);
    std::vector<std::int16_t> want(read / 2);
    std::memcpy(want.data(), bytes.data(), want.size() * 2);
    // At 8 samples per millisecond, 62000 ms are 496000 samples. This is fatal because the search
    // below indexes the track without checking its end.
    ASSERT_EQ(want.size(), std::size_t(kMs) * 8);
    EXPECT_EQ(got.size(), want.size());

    // The lag (in samples, within 15 ms) at which a second of the output best matches the track.
    const auto bestLag = [&](int fromMs) {
        // The earliest window starts at 1000 ms, which is sample 8000, so a lag of -120 still
        // points inside the output.
        const std::size_t from = std::size_t(fromMs) * 8;
        int best = 0;
        double bestScore = -1;
        // 120 samples are 15 ms. A slip of one 20 ms packet is 160 samples, beyond this range, so
        // it cannot pass as a lag of 0 by being rounded.
        for (int lag = -120; lag <= 120; ++lag) {
            double dot = 0, energy = 0;
            // The last window, from 61000 ms, ends exactly at sample 496000. The second condition
            // stops a positive lag from reading past the end of the output.
            for (std::size_t i = from; i < from + 8000 && i + lag < got.size(); ++i) {
                const double a = want[i], b = got[i + lag];
                dot += a * b;
                energy += b * b;
            }
            // Dividing by the root of the output's energy keeps a loud passage from winning over a
            // better match. The track's own energy is the same for all lags, so it can be left
            // out.
            const double score = energy > 0 ? dot / std::sqrt(energy) : 0;
            // A tie keeps the earlier lag. If the output were silent, all scores would be 0 and
            // the result would be -120, so silence fails the check.
            if (score > bestScore) {
                bestScore = score;
                best = lag;
            }
        }
        return best;
    };
    // Each window is one second long: the one from 59500 ms runs across the 60 s mark, and those
    // from 59000 and 60000 ms touch it from either side.
    for (const int at : {1000, 59000, 59500, 60000, 61000}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(bestLag(at), 0);
    }
}

// The same archive gives the same folder (the speech encoded in stretches on several threads
// included), whatever the order the threads finish in.
TEST_F(ExportCommandTest, ALongTrackGivesTheSameFilesEachTime) {
    // 125 s are a million samples, about twice the track of the previous test, which gives the
    // encoder more stretches to put in order.
    const QString archive = Archive(LectureMembers("V1.15", "frame.html", 125000));
    ASSERT_EQ(Export({archive, "--html", Path("one"), "--quiet"}).exitCode, 0);
    ASSERT_EQ(Export({archive, "--html", Path("two"), "--quiet"}).exitCode, 0);
    EXPECT_EQ(Tree(Path("one")), Tree(Path("two")));
}

// A lecture whose clock is a recording: the video lasts as the recording, has its sound, and shows
// its picture in the panel at each moment with the page beside it as `halvio render` draws it.
TEST_F(ExportCommandTest, ARecordingAsTheClockShowsItsPictureInThePanelBesideThePage) {
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffprobe.isEmpty() || ffmpeg.isEmpty()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
    // Red for 1.5 s, then blue, with a tone: in a container browsers do not play, as recordings are.
    const QString clip = Path("clip.avi");
    // Two colour sources of 1.5 s each are joined into one picture track, and the third input
    // supplies the tone. The clip lasts 3 s, as long as the speech in the other tests.
    const ToolRun made = test::RunProgram(ffmpeg, {"-v",
                                                   "error",
                                                   "-f",
                                                   "lavfi",
                                                   "-i",
                                                   "color=c=red:s=160x120:r=10:d=1.5",
                                                   "-f",
                                                   "lavfi",
                                                   "-i",
                                                   "color=c=blue:s=160x120:r=10:d=1.5",
                                                   "-f",
                                                   "lavfi",
                                                   "-i",
                                                   "sine=f=440:d=3",
                                                   "-filter_complex",
                                                   "[0:v][1:v]concat=n=2:v=1:a=0[v]",
                                                   "-map",
                                                   "[v]",
                                                   "-map",
                                                   "2:a",
                                                   "-c:v",
                                                   "mpeg4",
                                                   "-c:a",
                                                   "pcm_s16le",
                                                   clip});
    ASSERT_EQ(made.exitCode, 0) << made.errText().toStdString();
    // This must come before the lecture file is written again below, because LectureMembers
    // creates the folder and writes a lecture.qlv of its own there.
    std::vector<test::RawMember> members = LectureMembers();
    LectureFileWriter lecture;
    lecture.versionText = "V1.15";
    lecture.values.pageWidth = 400;
    lecture.values.pageHeight = 300;
    // Media mode 1 with a local file makes the recording the clock. The speech track is still in
    // the archive, but it is no longer what the lecture runs by.
    lecture.values.mediaMode = 1;
    lecture.values.mediaFile = "clip.avi";
    lecture.values.mediaLocation = "Local";
    lecture.values.subject = QStringToCp949(QStringLiteral("녹화 강의"));
    lecture.pageCount = 2;
    lecture.contents = {{QStringToCp949(QStringLiteral("처음")), 1, {}},
                        {QStringToCp949(QStringLiteral("둘째")), 2, {}}};
    ASSERT_TRUE(lecture.WriteTo(Path("pages/lecture.qlv")));
    // Only the lecture file is exchanged; the pages stay as they were, so their rows appear at the
    // same times as in the other tests.
    members[0].data = test::Gzip(test::ReadFile(Path("pages/lecture.qlv")));
    members.push_back({"clip.avi", test::ReadFile(clip), {}});
    const QString archive = Archive(members, "recorded.KOB");

    const QString video = Path("recorded.mp4");
    const ToolRun run = Export({archive, "--video", video, "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errText().toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.errText().toStdString();
    const ToolRun probe =
        test::RunProgram(ffprobe, {"-v", "error", "-show_entries",
                                   "format=duration:stream=codec_name,width,height", "-of", "json", video});
    ASSERT_EQ(probe.exitCode, 0) << probe.errText().toStdString();
    const QJsonObject info = QJsonDocument::fromJson(probe.out).object();
    // The small addition keeps a duration of exactly one tenth more or less from failing through
    // floating-point rounding.
    EXPECT_NEAR(info["format"].toObject()["duration"].toString().toDouble(), 3.0, 0.1 + 1e-9);
    QStringList codecs;
    for (const QJsonValue& v : info["streams"].toArray()) {
        codecs << v.toObject()["codec_name"].toString();
        // The page's size and the panel beside it, two fifths of the page's width.
        if (codecs.back() == "h264") {
            // Two fifths of 400 are 160, so the frame is 560 wide, and it keeps the page's height
            // of 300.
            EXPECT_EQ(QSize(v.toObject()["width"].toInt(), v.toObject()["height"].toInt()), QSize(560, 300));
        }
    }
    EXPECT_TRUE(codecs.contains("h264") && codecs.contains("aac")) << codecs.join(' ').toStdString();
    // The tone comes through: the sound is far from silent.
    const ToolRun level = test::RunProgram(
        ffmpeg, {"-v", "error", "-i", video, "-map", "0:a", "-f", "s16le", "-ac", "1", "-ar", "8000", "-"});
    ASSERT_EQ(level.exitCode, 0);
    double sum = 0;
    const auto* pcm = reinterpret_cast<const std::int16_t*>(level.out.constData());
    for (qsizetype i = 0; i < level.out.size() / 2; ++i) sum += double(pcm[i]) * pcm[i];
    // This is the root mean square of the samples, on a scale that ends at 32767. The divisor is
    // at least 1, so an empty output gives 0 and fails instead of dividing by zero.
    EXPECT_GT(std::sqrt(sum / std::max<qsizetype>(1, level.out.size() / 2)), 1000.0);

    // The clip changes colour at 1.5 s, so one moment lies in its red part and the other in its
    // blue part.
    const struct Moment {
        const char* clock;
        QRgb recording;
    } moments[] = {{"00:00:01.2", qRgb(255, 0, 0)}, {"00:00:02.2", qRgb(0, 0, 255)}};
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.clock);
        const QString frame = Path("frame.png"), render = Path("render.png");
        // The frame of the round before is deleted, so a picture that ffmpeg did not write cannot
        // be mistaken for a new one.
        QFile::remove(frame);
        // Seeking 50 ms past the moment avoids the exact edge between two frames: 1.2 s becomes
        // 1.25 s.
        const double seconds = ParseTimeText(m.clock) / 1000.0 + 0.05;
        ASSERT_EQ(test::RunProgram(ffmpeg, {"-v", "error", "-ss", QString::number(seconds), "-i", video,
                                            "-frames:v", "1", frame})
                      .exitCode,
                  0);
        const QImage got = QImage(frame).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(got.size(), QSize(560, 300));
        // The panel's video area, 160 x 128, holds the recording's picture at its moment.
        const QRgb centre = got.pixel(80, 64);
        // Red and blue are enough to tell the two halves apart: the wrong one would differ by
        // about 510, while coding losses must stay below 80.
        EXPECT_LT(std::abs(qRed(centre) - qRed(m.recording)) + std::abs(qBlue(centre) - qBlue(m.recording)),
                  80)
            << std::hex << centre;
        ASSERT_EQ(
            test::RunTool("halvio", {"render", archive, "--page", "1", "--time", m.clock, "-o", render}, env_)
                .exitCode,
            0);
        const QImage want = QImage(render).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(want.size(), QSize(400, 300));
        qint64 total = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                // The page begins to the right of the panel, so its column x lies at 160 + x in
                // the video frame.
                const QRgb a = got.pixel(160 + x, y), b = want.pixel(x, y);
                total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                         std::abs(qBlue(a) - qBlue(b));
            }
        // The sum is divided by three channels and all pixels, so the average difference must stay
        // below four of 255 levels.
        EXPECT_LT(double(total) / (3.0 * 400 * 300), 4.0);
    }

    // A recording that is not there is refused, and nothing is written.
    std::vector<test::RawMember> without;
    // The lecture file still names clip.avi as its clock; only the member itself is left out.
    for (const test::RawMember& member : members)
        if (member.name != "clip.avi") without.push_back(member);
    const ToolRun missing =
        Export({Archive(without, "missing.KOB"), "--video", Path("missing.mp4"), "--quiet"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(Path("missing.mp4")));
}

// The video lasts as long as the track (within a frame), has the contents as chapters, and its
// frames show what `halvio render` draws at their moments.
TEST_F(ExportCommandTest, AVideoLastsAsTheTrackWithChaptersAndFramesAsTheRenderDrawsThem) {
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffprobe.isEmpty() || ffmpeg.isEmpty()) GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
    const QString archive = Archive(LectureMembers());
    // The ending of the file name picks the container, and with it the codecs expected inside.
    const struct Case {
        const char* file;
        const char* video;
        const char* audio;
    } cases[] = {{"lecture.mp4", "h264", "aac"}, {"lecture.webm", "vp9", "opus"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString video = Path(c.file);
        // At 10 frames a second one frame lasts 0.1 s, which is the tolerance for the duration
        // below.
        const ToolRun run = Export({archive, "--video", video, "--fps", "10", "--quiet"});
        ASSERT_EQ(run.exitCode, 0) << run.errText().toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.errText().toStdString();
        const ToolRun probe = test::RunProgram(
            ffprobe, {"-v", "error", "-show_entries",
                      "format=duration:stream=codec_name,width,height:chapter=start_time:chapter_tags=title",
                      "-of", "json", video});
        ASSERT_EQ(probe.exitCode, 0) << probe.errText().toStdString();
        const QJsonObject info = QJsonDocument::fromJson(probe.out).object();
        EXPECT_NEAR(info["format"].toObject()["duration"].toString().toDouble(), 3.0, 0.1 + 1e-9);
        QStringList codecs;
        for (const QJsonValue& s : info["streams"].toArray()) {
            const QString codec = s.toObject()["codec_name"].toString();
            if (codec == c.video) {
                EXPECT_EQ(s.toObject()["width"].toInt(), 400);
                EXPECT_EQ(s.toObject()["height"].toInt(), 300);
            }
            codecs << codec;
        }
        EXPECT_TRUE(codecs.contains(c.video) && codecs.contains(c.audio)) << codecs.join(' ').toStdString();
        const QJsonArray chapters = info["chapters"].toArray();
        // This is fatal because both chapters are indexed next.
        ASSERT_EQ(chapters.size(), 2);
        EXPECT_EQ(chapters[0].toObject()["tags"].toObject()["title"].toString(), QStringLiteral("처음"));
        // The second chapter starts with page 2, at the very end of the track, and must be listed
        // all the same.
        EXPECT_EQ(chapters[1].toObject()["start_time"].toString().toDouble(), 3.0);

        for (const char* clock : {"00:00:00.5", "00:00:01.2"}) {
            SCOPED_TRACE(clock);
            const QString frame = Path("frame.png"), render = Path("render.png");
            QFile::remove(frame);
            // Half a frame is added, so that 0.5 s becomes 0.55 s and the seek lands in the middle
            // of the frame that begins at the moment.
            const double seconds = ParseTimeText(clock) / 1000.0 + 0.05;
            ASSERT_EQ(test::RunProgram(ffmpeg, {"-v", "error", "-ss", QString::number(seconds), "-i", video,
                                                "-frames:v", "1", frame})
                          .exitCode,
                      0);
            ASSERT_EQ(test::RunTool("halvio",
                                    {"render", archive, "--page", "1", "--time", clock, "-o", render}, env_)
                          .exitCode,
                      0);
            const QImage got = QImage(frame).convertToFormat(QImage::Format_RGB32);
            const QImage want = QImage(render).convertToFormat(QImage::Format_RGB32);
            // The loop reads both images by the size of the first, so they must agree.
            ASSERT_EQ(got.size(), want.size());
            // Lossy coding blurs edges; away from them the colours are those of the page.
            qint64 total = 0;
            for (int y = 0; y < got.height(); ++y)
                for (int x = 0; x < got.width(); ++x) {
                    const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
                    total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                             std::abs(qBlue(a) - qBlue(b));
                }
            EXPECT_LT(double(total) / (3.0 * got.width() * got.height()), 4.0);
            // The blue box is there from 0.5 s, the red ellipse only from 1.0 s.
            EXPECT_LT(qRed(got.pixel(30, 20)), 60);
            EXPECT_GT(qBlue(got.pixel(30, 20)), 190);
            // The point (150, 100) lies inside the ellipse and outside the rectangle. Before 1.0 s
            // it is white, which is also high in red, so low blue is needed to tell the ellipse
            // from the bare page.
            EXPECT_EQ(qRed(got.pixel(150, 100)) > 190 && qBlue(got.pixel(150, 100)) < 80,
                      std::string(clock) == "00:00:01.2");
        }
    }
    // An ending that stands for no supported container is refused with exit code 1, and no file is
    // left under that name.
    const ToolRun wrong = Export({archive, "--video", Path("lecture.avi"), "--quiet"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(Path("lecture.avi")));
}

// Keeps the two kinds of failure apart: arguments that make no sense give exit code 2, while a
// sound command that cannot be carried out gives 1.
TEST_F(ExportCommandTest, WrongArgumentsAreUsageErrorsAndAFolderInUseIsRefused) {
    const QString archive = Archive(LectureMembers());
    // The cases are no output, no archive, an archive together with a list, an option without its
    // value, an unknown option, two outputs at once, a size of one number, a frame rate of zero,
    // and a list with a video.
    const QStringList usage[] = {
        {archive},
        {"--html", Path("x")},
        {archive, "--list", Path("list.txt"), "--html", Path("x")},
        {archive, "--html"},
        {archive, "--html", Path("x"), "--frobnicate"},
        {archive, "--html", Path("x"), "--video", Path("x.mp4")},
        {archive, "--video", Path("x.mp4"), "--size", "640"},
        {archive, "--video", Path("x.mp4"), "--fps", "0"},
        {"--list", Path("list.txt"), "--video", Path("x.mp4")},
    };
    for (const QStringList& args : usage) {
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(Export(args).exitCode, 2);
        // Both outputs are checked in each round, because wrong arguments must be noticed before
        // anything is created.
        EXPECT_FALSE(QFileInfo::exists(Path("x")));
        EXPECT_FALSE(QFileInfo::exists(Path("x.mp4")));
    }
    test::WriteFile(Path("used/note.txt"), "mine");
    const ToolRun run = Export({archive, "--html", Path("used")});
    EXPECT_EQ(run.exitCode, 1);
    // The file that was there is still the one entry listed, so the refusal neither removed it nor
    // put an export beside it.
    EXPECT_EQ(QDir(Path("used")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"note.txt"});
}

}  // namespace
}  // namespace halvio
