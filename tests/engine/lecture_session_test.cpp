/*
 * Opens small archives, built in a temporary folder, through a session joined to the real
 * document, engine and archiver, while fakes stand in for the sound track, video, panel, view,
 * bars and frame. An open goes from the session to the fake frame, which unpacks with the real
 * archiver, and then through the document and engine to the fakes, where the results are read. The
 * tests compare the fakes' fields, the texts gathered by the UI script and the folders on disk,
 * since a refused open must leave the right message and no leftovers. The fixture's members point
 * at one another, so their order of declaration matters.
 */
#include "player/engine/lecture_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <utility>

#include "kob/kob_archiver.h"
#include "kob/kob_format.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/ui/ui.h"
#include "player/document/lecture_file_reader.h"
#include "player/document/lecture_file_writer.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/rect_object.h"
#include "player/engine/document_pages.h"
#include "test_support.h"

namespace halvio {
namespace {

// Logs the calls that tell where playing starts and stops, in order. QVASetRate and QVAPlayInit
// leave no entry, so a start reads "open" then "from". The length is 42000 ms whatever the path,
// which is the value expected later on the slider.
class RecordingSpeech : public ISpeechTrack {
public:
    QStringList calls;
    void QVASetRate(int) override {}
    bool QVAPlayInit() override { return true; }
    // Only the file name is logged, because the folder in front of it lies under a temporary
    // directory and differs from run to run.
    void QVAOpen(const QString& p) override { calls << "open " + QFileInfo(p).fileName(); }
    void QVAPlayFrom(unsigned ms) override { calls << "from " + QString::number(ms); }
    void QVAPause() override { calls << "pause"; }
    void QVAClose() override { calls << "close"; }
    void QVASetFile(const QString& p) override { calls << "setfile " + QFileInfo(p).fileName(); }
    int QVAGetLength(const QString&) override { return 42000; }
};

// Answers with zeros and empty values, enough for lectures whose clock is the sound track. It
// records nothing, so no test here can tell whether the video was touched.
class NullVideo : public IPanelVideo {
public:
    void SetVideoNotify(unsigned, int, bool) override {}
    void OpenVideo(const QString&) override {}
    void PauseVideo() override {}
    void ResumeVideo() override {}
    void SeekVideo(double) override {}
    int GetVideoPositionMs() override { return 0; }
    int GetVideoDurationMs() override { return 0; }
    void CloseVideo() override {}
    bool IsVideoShown() const override { return false; }
    QSize GetVideoSize() const override { return {}; }
    QString CurrentVideoFile() const override { return {}; }
    void SetVideoPosition(double) override {}
};

// Keeps the last value given for each part of the panel. The subject arrives as CP949 bytes and is
// converted here, so that tests can compare it with ordinary string literals. Selected contents
// entries pile up, so an unwanted second selection would show too.
class Panel : public ILecturePanel {
public:
    void ShowLectureInfo(const LectureState& s) override { subject = Cp949ToQString(s.subject); }
    void ResetLectureInfo() override { subject.clear(); }
    void SetContents(const std::vector<ContentsEntry>& c) override { contents = c.size(); }
    void SetPanelImage(const QString& name) override { picture = name; }
    void SelectContentsEntry(int page) override { selected.push_back(page); }
    void ShowPanelBar() override {}
    QString subject, picture;
    size_t contents = 0;
    std::vector<int> selected;
};

class NullView : public IDisplayView {
public:
    void RepaintNow() override {}
    void Invalidate() override {}
    void InvalidateRows(int, const std::vector<int>&) override {}
    void UpdateScrollSizes() override {}
    void RecalcZoom() override {}
    void SetZoomMode(int) override {}
    int ZoomMode() const override { return 0; }
    int ZoomPercent() const override { return 100; }
    void ResetZoom() override {}
    void Print() override {}
    void PrintPreview() override {}
    void ScrollToObject(int, int) override {}
    void StopPageMedia(int) override {}
};

// One object plays both bars, and its address is therefore given twice to the engine and twice to
// the session. The slider value is shared state: what SetPosition or SetLength writes is what
// SliderPosition returns when playing starts.
class Selector : public IPageBar, public IPositionBar {
public:
    int page = -1, slider = 0, length = 0;
    void SetPageCount(int) override {}
    void ShowPage(int p) override { page = p; }
    void HidePages() override {}
    int SliderPosition() const override { return slider; }
    void SetPosition(int ms) override { slider = ms; }
    void SetLength(int ms) override {
        length = ms;
        // A new length puts the slider back to the start, so a lecture opened after another does
        // not begin at the old position.
        slider = 0;
    }
};

// Runs duringUnpack once, from the event loop the unpack runs after its first member.
class FirstStep : public QObject, public WindowMessageReceiver {
public:
    std::function<void()> duringUnpack;
    bool event(QEvent* e) override { return DispatchWindowMessage(*this, e) || QObject::event(e); }
    LRESULT WindowProc(unsigned message, WPARAM, LPARAM) override {
        // The exchange empties the member before the callback runs. A callback that opens a second
        // archive causes more steps, and these find nothing to call; otherwise the nested open
        // would be asked for again on each of them. The callback itself lives on in the temporary
        // until it returns.
        if (message == WM_KOB_STEP && duringUnpack) std::exchange(duringUnpack, nullptr)();
        return 0;
    }
};

// Unpacks with the real archiver, so the files and folders the tests look for are really written
// and removed. The other calls are kept as plain values or dropped.
class Frame : public ILectureFrame {
public:
    QString Unpack(const QString& archive, const QString& destination) override {
        CKOBArchiver archiver;
        // The step messages go to firstStep, which lets a test act in the middle of an unpack. The
        // target has to be set before UnKOB starts.
        archiver.SetNotifyTarget(&firstStep);
        return archiver.UnKOB(archive, redirect.isEmpty() ? destination : redirect);
    }
    QString redirect;  // unpack elsewhere than asked
    FirstStep firstStep;
    void SetSliderEnabled(bool e) override { sliderEnabled = e; }
    void SetUpperPaneHeight(int h) override { upperPane = h; }
    void ShowPageToolBar() override {}
    void ResetZoom() override {}
    void SetDocumentTitle(const QString& t) override { title = t; }
    QString title;
    bool sliderEnabled = false;
    // No real height is negative, so -1 still standing after an open means that the height was
    // never set.
    int upperPane = -1;
};

// The document's page count goes to the engine, as the controller gives it.
class PageCountToEngine : public DocumentObserver {
public:
    // Keeps only a reference, so the engine must outlive this observer; the fixture declares the
    // engine first.
    explicit PageCountToEngine(CPlaybackEngine& engine) : engine_(engine) {}
    void PageCountChanged(int pageCount) override { engine_.SetPageCount(pageCount); }
    void DocumentCleared() override {}

private:
    CPlaybackEngine& engine_;
};

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(unpack));
        // The observer has to be in place before the first open, or the engine would not hear of
        // the page count that comes with it.
        doc.SetObserver(&pageCount);
    }
    // Members are destroyed in reverse order, so pageCount goes before doc. Detaching it here
    // keeps the document from calling an observer that no longer exists.
    void TearDown() override { doc.SetObserver(nullptr); }

    // Builds an archive with a lecture of two pages; withSound adds the QVA track.
    QString MakeArchive(const QString& name, const std::string& version = "V1.15", bool withSound = true) {
        // Each archive has its own source folder, named after it, so a test that builds several
        // does not mix their files, which carry the same names.
        const QString src = home.filePath("src-" + name);
        QDir().mkpath(src);
        LectureFileWriter lecture;
        lecture.versionText = version;
        // The lecture file holds its text in CP949; the fake panel turns it back for the
        // comparison.
        lecture.values.subject = Utf8ToCp949("태양계");
        lecture.pageCount = 2;
        lecture.contents = {{"one", 1, {}}, {"two", 2, {}}};
        EXPECT_TRUE(lecture.WriteTo(src + "/lecture.qlv"));
        // Growing a file with resize leaves its contents in front and adds to the end. With
        // padLectureTo at 0 the file stays as written.
        if (padLectureTo > 0) {
            EXPECT_TRUE(QFile(src + "/lecture.qlv").resize(padLectureTo));
        }
        QStringList files{src + "/lecture.qlv"};
        for (int p = 1; p <= 2; ++p) {
            PageFileWriter page;
            // Page 1 starts at 0 s with a rectangle at 1 s, page 2 at 20 s with a rectangle at 21
            // s, so the pages' times rise as the walk through them expects.
            page.Add<CPageObject>(p == 1 ? "00:00:00.0" : "00:00:20.0");
            page.Add<CRectObject>(p == 1 ? "00:00:01.0" : "00:00:21.0").record().rect = {10, 10, 110, 60};
            const QString path = src + QString("/page%1.qvo").arg(p);
            EXPECT_TRUE(page.WriteTo(path));
            files << path;
        }
        if (withSound) {
            // Eighteen bytes with no audio in them are enough, as the fake track looks only at the
            // file's name and reports a fixed length.
            test::WriteFile(src + "/lecture.qva", QByteArray("QVA0") + QByteArray(14, '\0'));
            files << src + "/lecture.qva";
        }
        const QString archive = home.filePath(name);
        CKOBArchiver archiver;
        // The title given here comes back twice: as the name of the folder the archive unpacks
        // into and as the document title. For a.KOB both are "강의 a.KOB".
        EXPECT_GT(archiver.MakeKob(files, archive, "강의 " + name), 0);
        return archive;
    }

    qint64 padLectureTo = 0;  // zeros after the lecture file's contents, up to this size
    // The initializer of unpack calls home.filePath, so home must stay declared before it. Its
    // destructor also clears away the archives and whatever a test left unpacked.
    QTemporaryDir home;
    QString unpack = home.filePath("Lecture");
    // Gathers the message texts in the order shown. A test that opens several archives calls Clear
    // between them, or the earlier texts would be counted again.
    UiScript ui;
    CHalvioPlayerDoc doc;
    CDocumentPages pages{doc};
    RecordingSpeech speech;
    NullVideo video;
    Panel panel;
    NullView view;
    Selector selector;
    Frame frame;
    CPlaybackEngine engine{{&pages, &speech, &video, &panel, &view, &selector, &selector, nullptr}};
    PageCountToEngine pageCount{engine};
    // Declared last because it takes the addresses of nearly everything above; it is also
    // destroyed first, while all of those still exist.
    CLectureSession session{{&doc, &engine, &speech, &video, &panel, &view, &selector, &selector, &frame},
                            unpack};
};

TEST_F(Session, OpensReadsDeletesTheReadFilesAndPlays) {
    const QString archive = MakeArchive("a.KOB");
    ASSERT_TRUE(session.OpenLecture(archive));
    EXPECT_TRUE(session.lectureOpen());
    EXPECT_EQ(doc.pageCount(), 2);
    EXPECT_EQ(panel.subject, "태양계");
    EXPECT_EQ(panel.contents, 2u);
    EXPECT_EQ(frame.upperPane, 400);  // page height 600 - 200
    EXPECT_EQ(frame.title, "강의 a.KOB");
    // Contents entries count from 1, unlike the engine's page index, so the first page is selected
    // as 1, and just once.
    EXPECT_EQ(panel.selected, std::vector<int>{1});

    // Kept now, because the folder is needed after the close to check that it is gone.
    const QString folder = session.lectureFolder();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(unpack).absoluteFilePath());
    // The lecture file and the page files are gone once read; the sound track stays.
    EXPECT_FALSE(QFileInfo::exists(folder + "/lecture.qlv"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/page1.qvo"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/lecture.qva"));

    EXPECT_TRUE(frame.sliderEnabled);
    EXPECT_EQ(selector.length, 42000);
    // The order matters: the file is named first, then opened, then started at the slider's
    // position, which is 0 after the new length was set.
    EXPECT_EQ(speech.calls, (QStringList{"setfile lecture.qva", "open lecture.qva", "from 0"}));
    EXPECT_TRUE(engine.flags().playing);
    EXPECT_FALSE(engine.flags().busy);

    session.CloseLecture();
    EXPECT_FALSE(QFileInfo::exists(folder));  // the lecture folder is removed
    EXPECT_TRUE(QFileInfo::exists(archive));  // the archive never is
    EXPECT_EQ(doc.pageCount(), 0);
    EXPECT_FALSE(engine.flags().playing);
    EXPECT_EQ(frame.title, "제목없음");
    EXPECT_TRUE(ui.messageTexts().isEmpty());
}

TEST_F(Session, RefusalsShowTheirMessages) {
    const QString good = MakeArchive("good.kob");  // the extension test ignores case
    const QString zip = home.filePath("x.zip");
    // The copy has the same bytes as an archive that opens, so only its extension can be the
    // reason for the refusal.
    QFile::copy(good, zip);
    const QString newer = MakeArchive("newer.KOB", "V1.16");

    ASSERT_TRUE(session.OpenLecture(good));
    // A wrong extension is refused after the open lecture has been closed.
    EXPECT_FALSE(session.OpenLecture(zip));
    EXPECT_FALSE(session.lectureOpen());
    EXPECT_EQ(doc.pageCount(), 0);
    EXPECT_FALSE(session.OpenLecture(home.filePath("missing.KOB")));
    EXPECT_FALSE(session.OpenLecture(newer));
    // One text per refusal, in order: the wrong extension, the missing file, which gets the same
    // text, and the version, V1.16 where V1.15 is accepted. The good lecture adds none.
    const QStringList want{
        "지원되지 않는 파일포멧입니다", "지원되지 않는 파일포멧입니다",
        "제작된 교재가 현재 프로그램 버전보다 높습니다.\r\n\r\n프로그램을 업그레이드 하십시요."};
    EXPECT_EQ(ui.messageTexts(), want);
    EXPECT_FALSE(engine.flags().playing);

    // Not an archive at all: the unpack fails and the lecture file cannot be opened.
    const QString junk = home.filePath("junk.KOB");
    test::WriteFile(junk, "KOB0");
    ui.Clear();
    EXPECT_FALSE(session.OpenLecture(junk));
    // This has to stop the test when it fails, since last() must not be called on an empty list.
    // Only the last text is compared, which leaves open whether the unpack shows one of its own
    // before it.
    ASSERT_FALSE(ui.messageTexts().isEmpty());
    EXPECT_EQ(ui.messageTexts().last(), "파일 경로가 잘못되었습니다");

    // A document renamed as a lecture, or an empty file, is no archive at all: one message,
    // in Korean, naming the file and nothing of what it holds; nothing is unpacked.
    const struct {
        const char* name;
        QByteArray bytes;
    } notLectures[] = {{"bad.KOB", "{\\rtf1\\ansi\\ansicpg949 f1 some text}"}, {"empty.KOB", ""}};
    for (const auto& c : notLectures) {
        SCOPED_TRACE(c.name);
        const QString file = home.filePath(c.name);
        test::WriteFile(file, c.bytes);
        ui.Clear();
        EXPECT_FALSE(session.OpenLecture(file));
        EXPECT_FALSE(session.lectureOpen());
        EXPECT_EQ(ui.messageTexts(), QStringList{CLectureSession::NotALectureMessage(file)});
        EXPECT_TRUE(
            ui.messageTexts().value(0).startsWith(QString("'%1' 파일은 강의 파일이 아닙니다.").arg(c.name)));
        // value(0) gives an empty string when there is no message, so a failure above does not
        // turn into a crash here.
        EXPECT_FALSE(ui.messageTexts().value(0).contains("rtf"));
    }
}

// A small archive may expand to a lecture file of any size: past its bound the lecture is refused
// as malformed, and a lecture just within it still opens.
TEST_F(Session, ALectureFileLargerThanItsBoundIsRefusedAsMalformed) {
    // MakeArchive reads this field while it writes the lecture file, so it is set before each
    // build. The two archives differ by a single byte of padding: one past the bound, and exactly
    // at it.
    padLectureTo = kMaxLectureFileBytes + 1;
    const QString big = MakeArchive("big.KOB");
    padLectureTo = kMaxLectureFileBytes;
    const QString within = MakeArchive("within.KOB");
    EXPECT_FALSE(session.OpenLecture(big));
    EXPECT_FALSE(session.lectureOpen());
    EXPECT_EQ(doc.pageCount(), 0);
    EXPECT_EQ(ui.messageTexts(), QStringList{QString::fromUtf8(kMalformedLectureMessage)});
    // The refusal comes before the sound track is given a file, although the archive holds one.
    EXPECT_TRUE(speech.calls.isEmpty());
    ui.Clear();
    EXPECT_TRUE(session.OpenLecture(within));
    EXPECT_EQ(doc.pageCount(), 2);
    EXPECT_TRUE(ui.messageTexts().isEmpty());
}

TEST_F(Session, QuotedPathOpensAndALectureWithoutSoundDoesNotPlay) {
    const QString archive = MakeArchive("silent.KOB", "V1.15", false);
    ASSERT_TRUE(session.OpenLecture("\"" + archive + "\""));
    EXPECT_FALSE(frame.sliderEnabled);
    EXPECT_FALSE(engine.flags().playing);
    // Not even "setfile" is logged: without a sound file the track is left alone, and the explicit
    // Play that follows has nothing to start.
    EXPECT_TRUE(speech.calls.isEmpty());
    engine.Play();
    EXPECT_FALSE(engine.flags().playing);
}

TEST_F(Session, OlderLectureKeepsTheUpperPaneHeight) {
    const QString archive = MakeArchive("old.KOB", "V1.03");
    ASSERT_TRUE(session.OpenLecture(archive));
    // Both checks look for the fakes' starting values, so they show that for V1.03 neither the
    // height nor a contents entry was set, where V1.15 sets both.
    EXPECT_EQ(frame.upperPane, -1);
    EXPECT_TRUE(panel.selected.empty());
}

TEST_F(Session, FolderOutsideTheUnpackFolderIsNeverRemoved) {
    QTemporaryDir other;
    frame.redirect = other.path();
    const QString archive = MakeArchive("b.KOB");
    ASSERT_TRUE(session.OpenLecture(archive));
    const QString folder = session.lectureFolder();
    // Without this the last check would prove little: it makes sure that the lecture really lies
    // outside the unpack folder.
    ASSERT_TRUE(folder.startsWith(other.path()));
    session.CloseLecture();
    // The sound track is the file to look for, because the lecture and page files are deleted on
    // reading, whatever the close does.
    EXPECT_TRUE(QFileInfo::exists(folder + "/lecture.qva"));
}

// A lecture whose page files are mostly missing or damaged: the first three messages show, then
// one box counts the pages left. Page 1 is whole, page 2 cut short, the others absent.
TEST_F(Session, UnreadablePagesShowThreeMessagesThenHowManyMore) {
    struct Row {
        int pages;
        int more;  // -1: no count box
    };
    // Page 1 always reads, so N pages give N - 1 failures, of which three are shown. For 5 pages
    // that is 4 failures and 1 left over; for 8000 it is 7999 and 7996. With 4 pages the three
    // messages cover everything and no count follows.
    for (Row r : {Row{2, -1}, Row{4, -1}, Row{5, 1}, Row{8000, 7996}}) {
        SCOPED_TRACE(r.pages);
        const QString name = QString("short%1.KOB").arg(r.pages);
        const QString src = home.filePath("src-" + name);
        ASSERT_TRUE(QDir().mkpath(src));
        LectureFileWriter lecture;
        lecture.pageCount = r.pages;
        ASSERT_TRUE(lecture.WriteTo(src + "/lecture.qlv"));
        PageFileWriter page;
        page.Add<CPageObject>();
        page.Add<CRectObject>("00:00:01.0").record().rect = {10, 10, 110, 60};
        ASSERT_TRUE(page.WriteTo(src + "/page1.qvo"));
        const QByteArray bytes = page.Bytes();
        // Dropping the last 8 bytes leaves a page file that exists but ends too early, which gives
        // the "damaged" text instead of the "could not open" one.
        ASSERT_TRUE(WriteBytesToFile(src + "/page2.qvo", bytes.left(bytes.size() - 8)));
        CKOBArchiver archiver;
        ASSERT_EQ(archiver.MakeKob({src + "/lecture.qlv", src + "/page1.qvo", src + "/page2.qvo"},
                                   home.filePath(name), name),
                  3);

        // The second open happens with the first still open. If the failure count were carried
        // over, its texts would differ from the first round's.
        for (int open = 0; open < 2; ++open) {  // each open reports its own pages
            ui.Clear();
            ASSERT_TRUE(session.OpenLecture(home.filePath(name)));
            EXPECT_EQ(doc.pageCount(), r.pages);
            EXPECT_EQ(doc.eventList(0)->rowCount(), 2);
            const QString folder = session.lectureFolder();
            QStringList want{QString("화일 %1/page2.qvo이(가) 손상되었습니다.").arg(folder)};
            // Page 2 has taken the first message, so only pages 3 and 4 can fill the other two,
            // however many pages the lecture claims.
            for (int p = 3; p <= std::min(r.pages, 4); ++p)
                want << QString("화일 %1/page%2.qvo을(를) 열지 못하였습니다.").arg(folder).arg(p);
            if (r.more > 0) want << QString("그 밖에 %1개 페이지를 읽을 수 없습니다.").arg(r.more);
            EXPECT_EQ(ui.messageTexts(), want);
        }
        session.CloseLecture();
    }
}

// Whatever ends an open after unpacking began, its lecture folder goes as on close: what the
// archive left, and what an earlier run left there. A link inside it goes, never what it points to.
TEST_F(Session, ARefusedOrFailedOpenLeavesNoLectureFolder) {
    const QString newer = MakeArchive("newer.KOB", "V1.16");
    const QString noLecture = home.filePath("none.KOB");
    test::WriteFile(home.filePath("only.txt"), "text");
    ASSERT_EQ(CKOBArchiver().MakeKob({home.filePath("only.txt")}, noLecture, "강의 none.KOB"), 1);
    const QString cut = home.filePath("cut.KOB");
    // MakeArchive writes to this same path and its bytes are read before WriteFile runs, so the
    // whole archive is replaced by one that lacks its last 5 bytes. The title can still be read
    // from it, which is why the folder name below is known.
    test::WriteFile(cut, test::ReadFile(MakeArchive("cut.KOB")).chopped(5));
    const QString outside = home.filePath("outside.txt");
    test::WriteFile(outside, "not the lecture's");

    const struct Case {
        const char* what;
        QString archive;
        QString folder;
        QString message;
    } cases[] = {
        {"version too high", newer, "강의 newer.KOB",
         "제작된 교재가 현재 프로그램 버전보다 높습니다.\r\n\r\n프로그램을 업그레이드 하십시요."},
        {"no lecture file", noLecture, "강의 none.KOB", "파일 경로가 잘못되었습니다"},
        {"archive cut short", cut, "강의 cut.KOB", "파일 경로가 잘못되었습니다"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.Clear();
        // The folder is made before the open, under the name the archive's title will lead to, so
        // that the unpack meets files that it did not write.
        const QString folder = unpack + "/" + c.folder;
        ASSERT_TRUE(QDir().mkpath(folder));
        test::WriteFile(folder + "/stale.bin", "from an earlier run");
        ASSERT_TRUE(QFile::link(outside, folder + "/link.txt"));
        EXPECT_FALSE(session.OpenLecture(c.archive));
        EXPECT_FALSE(session.lectureOpen());
        ASSERT_FALSE(ui.messageTexts().isEmpty());
        EXPECT_EQ(ui.messageTexts().last(), c.message);
        EXPECT_FALSE(QFileInfo::exists(folder));
        // Checks the contents and not just the presence, so that emptying the file through the
        // link would be noticed as well.
        EXPECT_EQ(test::ReadFile(outside), QByteArray("not the lecture's"));
    }
    EXPECT_TRUE(QDir(unpack).isEmpty());
}

// A lecture folder that is a link is not followed, not even to remove what is in its target.
TEST_F(Session, ALinkInPlaceOfTheLectureFolderIsNotFollowed) {
    QTemporaryDir elsewhere;
    test::WriteFile(elsewhere.filePath("mine.txt"), "mine");
    const QString newer = MakeArchive("newer.KOB", "V1.16");
    // Unpacked into its own real folder, then refused: only that folder goes.
    ASSERT_TRUE(QFile::link(elsewhere.path(), unpack + "/강의 newer.KOB"));
    EXPECT_FALSE(session.OpenLecture(newer));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("mine.txt")));
    // exists() follows links and the target is still there, so a link left in place would count as
    // existing. False means that both the link and the real folder are gone.
    EXPECT_FALSE(QFileInfo::exists(unpack + "/강의 newer.KOB"));
}

// A close while the archive unpacks (the window closing, the Close command) cancels the unpack:
// the open ends quietly with no lecture and no folder. Another open instead cancels it and follows.
TEST_F(Session, ACloseOrAnotherOpenDuringTheUnpackCancelsIt) {
    const QString first = MakeArchive("first.KOB");
    const QString second = MakeArchive("second.KOB");
    const QString firstFolder = unpack + "/강의 first.KOB";

    // Runs inside OpenLecture, while the archive is being unpacked, so the session is entered a
    // second time before the first call has returned.
    frame.firstStep.duringUnpack = [this] { session.CloseLecture(); };
    EXPECT_FALSE(session.OpenLecture(first));
    EXPECT_FALSE(session.lectureOpen());
    EXPECT_FALSE(engine.flags().playing);
    EXPECT_EQ(doc.pageCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(firstFolder));
    // A cancelled open is not a failure to the user: no message about a bad path may show, even
    // though the unpack did not finish.
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join('|').toStdString();

    // Starts as true so that the check for false also fails if the callback never ran.
    bool nestedResult = true;
    frame.firstStep.duringUnpack = [&] { nestedResult = session.OpenLecture(second); };
    // The outer call was asked for the first archive but answers for the second: it drops the
    // unpack, removes that folder and goes on with the archive the nested call left to it.
    EXPECT_TRUE(session.OpenLecture(first));
    EXPECT_FALSE(nestedResult);  // taken over by the open in progress
    EXPECT_TRUE(session.lectureOpen());
    EXPECT_TRUE(engine.flags().playing);
    EXPECT_EQ(frame.title, "강의 second.KOB");
    EXPECT_EQ(session.lectureFolder(), unpack + "/강의 second.KOB");
    EXPECT_FALSE(QFileInfo::exists(firstFolder));
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join('|').toStdString();
    session.CloseLecture();
    EXPECT_TRUE(QDir(unpack).isEmpty());
}

}  // namespace
}  // namespace halvio
