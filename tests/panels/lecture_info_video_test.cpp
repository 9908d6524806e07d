// The panel's video part with the real media player: the three kinds of file, the position tick
// and its end check, the seek rule, and a stream's renewed openings against a local server.

#include "player/panels/lecture_info_dlg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <vector>

#include "platform/messages.h"
#include "platform/ui/ui.h"
#include "player/media/media_player2.h"
#include "test_http_server.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

// Generous, for a sanitizer build on two busy cores; the waits end on the player's own state.
constexpr auto kWait = 60s;

// The build has to define both macros as string literals, because QStringLiteral accepts nothing
// else. The tests rely on the noted lengths and picture sizes, so a replacement clip needs the
// same ones.
const QString kWmv = QStringLiteral(HALVIO_TEST_WMV);  // 320 x 240, 3 s
const QString kMp4 = QStringLiteral(HALVIO_TEST_MP4);  // 640 x 480, 2 s

// Stands in for the panel's host. The getters hand out plain fields that a test sets before
// OpenVideo, and the other calls are only recorded. The defaults, mode 1 with "Local", are the
// case in which a local file gets position ticks.
class FakeHost : public IPanelVideoHost {
public:
    int mediaMode = 1;
    QString location = QStringLiteral("Local");
    int positionSeconds = 0;
    // One entry per call, so comparing with a one-element vector checks both the size and that the
    // bar was fitted just once.
    std::vector<QSize> fits;
    int stops = 0;
    QWidget main;
    int LectureMediaMode() const override { return mediaMode; }
    QString LectureMediaLocation() const override { return location; }
    int LecturePositionSeconds() const override { return positionSeconds; }
    void FitVideoSize(int width, int height) override { fits.emplace_back(width, height); }
    void StopLecture() override { ++stops; }
    // The interface wants a writable widget from a const method, hence the cast. It is a real
    // widget so that a test can look at its state after a fit.
    QWidget* MainWindow() const override { return const_cast<QWidget*>(&main); }
};

// Receives the posted position messages.
class Receiver : public QObject, public WindowMessageReceiver {
public:
    struct Message {
        unsigned message;
        WPARAM position;
        LPARAM duration;
    };
    std::vector<Message> received;
    LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override {
        received.push_back({message, wParam, lParam});
        return 0;
    }
    // Window messages arrive as Qt events and are tried first; what the dispatcher does not take
    // goes to QObject. Nothing reaches received until events are processed, so tests wait before
    // reading it.
    bool event(QEvent* e) override { return DispatchWindowMessage(*this, e) || QObject::event(e); }
};

class PanelVideo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        panel_.SetVideoHost(&host_);
        panel_.resize(300, 600);
        // isVisible() is false for a child of a hidden parent, so the checks on the video area
        // need the panel itself shown.
        panel_.show();
    }
    // Runs while the host and the receiver still exist, and before a derived fixture's server goes
    // away.
    void TearDown() override { panel_.CloseVideo(); }

    // Waits for the picture size and the duration together, since either may be known first. False
    // means that kWait ran out, so callers assert on it before they pause, seek or tick by hand.
    bool WaitOpened() {
        return WaitUntil([&] { return !panel_.GetVideoSize().isEmpty() && panel_.GetVideoDurationMs() > 0; },
                         kWait);
    }
    // Writes a description with a single entry. The href goes in unescaped, so it must not hold
    // quotes or ampersands. Calls that leave the name out all use the same path.
    QString WriteAsx(const QString& href, const QString& name = QStringLiteral("lecture.asx")) {
        const QString path = dir_.filePath(name);
        test::WriteFile(path,
                        ("<asx version=\"3.0\"><entry><ref href=\"" + href + "\"/></entry></asx>").toUtf8());
        return path;
    }

    // Members are destroyed in reverse order: the panel, declared last, goes before the receiver
    // and the host it was given pointers to, and before the directory its files lie in.
    QTemporaryDir dir_;
    FakeHost host_;
    Receiver receiver_;
    CLectureInfoDlg panel_;
};

// Uses no fixture, so the panel has neither host nor file. Stop answers 1 even here, while pause
// and resume answer 0.
TEST(PanelVideoAtStart, NothingToControlBeforeTheFirstVideo) {
    CLectureInfoDlg panel;
    EXPECT_EQ(panel.PauseVideo(), 0);
    EXPECT_EQ(panel.ResumeVideo(), 0);
    EXPECT_EQ(panel.StopVideo(), 1);
    EXPECT_EQ(panel.GetVideoSize(), QSize(0, 0));
    EXPECT_EQ(panel.mediaPlayer(), nullptr) << "no media framework without a video";
    EXPECT_FALSE(panel.IsVideoShown());
}

TEST_F(PanelVideo, TheLocalVideoOfAMediaLecturePlaysTicksAndFitsTheBar) {
    panel_.SetVideoNotify(WM_MEDIA_TICK, 100, true, &receiver_);
    panel_.OpenVideo(kWmv);
    EXPECT_TRUE(panel_.IsVideoShown());
    EXPECT_TRUE(panel_.IsVideoPlaying());
    EXPECT_TRUE(panel_.videoArea()->isVisible());
    EXPECT_TRUE(panel_.positionTimer()->isActive());
    EXPECT_EQ(panel_.positionTimer()->interval(), 100);
    EXPECT_FALSE(panel_.streamTimer()->isActive());
    EXPECT_TRUE(panel_.mediaPlayer()->GetShowControls());
    EXPECT_TRUE(panel_.mediaPlayer()->GetEnableContextMenu());

    // The bar takes the clip's size once the player knows it.
    ASSERT_TRUE(WaitUntil([&] { return !host_.fits.empty(); }, kWait));
    EXPECT_EQ(host_.fits, (std::vector<QSize>{QSize(320, 240)}));
    // Painting of the main window must not be left switched off once the bar has been fitted.
    EXPECT_TRUE(host_.main.updatesEnabled());

    // Three messages show a repeating timer, not a single shot.
    ASSERT_TRUE(WaitUntil([&] { return receiver_.received.size() >= 3; }, kWait));
    const auto& tick = receiver_.received.back();
    EXPECT_EQ(tick.message, WM_MEDIA_TICK);
    // The duration is in milliseconds: the 3 s clip gives about 3000, and 100 are left as slack.
    EXPECT_GT(tick.duration, 2900);
    // WPARAM is unsigned; without the cast the signed duration would be converted to unsigned for
    // the comparison.
    EXPECT_LE(static_cast<LPARAM>(tick.position), tick.duration);

    // The same file in another case: not even a restart.
    const double before = panel_.GetVideoPositionMs();
    // The name kept is the first spelling, which shows that the second call was ignored. A restart
    // would also have put the position back below the value read before.
    panel_.OpenVideo(kWmv.toUpper());
    EXPECT_EQ(panel_.videoFileName(), kWmv);
    EXPECT_GE(panel_.GetVideoPositionMs(), before);
}

TEST_F(PanelVideo, AVideoAtItsEndClosesAtTheNextTickAndTellsTheFrame) {
    panel_.SetVideoNotify(WM_MEDIA_TICK, 100, true, &receiver_);
    panel_.OpenVideo(kMp4);
    ASSERT_TRUE(WaitOpened());
    // Short of the end the tick runs on.
    panel_.OnPositionTick();
    EXPECT_TRUE(panel_.positionTimer()->isActive());
    EXPECT_TRUE(panel_.IsVideoShown());

    // The test closes nothing itself: the panel's own timer has to notice the end of the 2 s clip.
    ASSERT_TRUE(WaitUntil([&] { return !panel_.IsVideoShown(); }, kWait));
    EXPECT_TRUE(panel_.videoFileName().isEmpty());
    EXPECT_FALSE(panel_.IsVideoPlaying());
    EXPECT_FALSE(panel_.positionTimer()->isActive());
    EXPECT_FALSE(panel_.videoArea()->isVisible());
    EXPECT_FALSE(panel_.mediaPlayer()->GetAutoStart());
    EXPECT_FALSE(panel_.mediaPlayer()->GetEnableContextMenu());
    // The last message reads the closed player: both 0, which the frame takes for the end.
    ASSERT_TRUE(WaitUntil(
        [&] { return !receiver_.received.empty() && receiver_.received.back().duration == 0; }, kWait));
    EXPECT_EQ(receiver_.received.back().position, 0u);
    EXPECT_TRUE(panel_.IsVideoOpened()) << "once opened, resume works for good";
    // No file is open any more, yet the answer is 2; a panel that never had a video answers 0.
    EXPECT_EQ(panel_.ResumeVideo(), 2);
}

TEST_F(PanelVideo, PauseResumeAndStopFollowThePlayer) {
    panel_.SetVideoNotify(WM_MEDIA_TICK, 100, true, &receiver_);
    panel_.OpenVideo(kWmv);
    ASSERT_TRUE(WaitOpened());
    EXPECT_EQ(panel_.PauseVideo(), 1);
    // The tick stops with the pause and starts again with the resume, so no position messages are
    // due in between.
    EXPECT_FALSE(panel_.positionTimer()->isActive());
    EXPECT_EQ(panel_.PauseVideo(), 0) << "nothing plays";
    EXPECT_TRUE(panel_.IsVideoShown()) << "a paused video still shows";
    EXPECT_EQ(panel_.ResumeVideo(), 2);
    EXPECT_TRUE(panel_.positionTimer()->isActive());
    EXPECT_TRUE(WaitUntil([&] { return panel_.GetVideoPositionMs() > 300; }, kWait));
    EXPECT_EQ(panel_.StopVideo(), 1);
    EXPECT_FALSE(panel_.IsVideoPlaying());
    EXPECT_EQ(panel_.StopVideo(), 1);
}

TEST_F(PanelVideo, SeekMovesOnlyToAnotherWholeSecond) {
    panel_.OpenVideo(kWmv);
    ASSERT_TRUE(WaitOpened());
    // Paused first, so that the position holds still and can be compared within 50 ms.
    panel_.PauseVideo();
    // This call takes seconds with a fraction and goes to 1400 ms exactly, whereas SeekVideo takes
    // whole seconds and first compares them with the current one: 1400 ms counts as second 1.
    panel_.SetVideoPosition(1.4);
    ASSERT_TRUE(WaitUntil([&] { return std::abs(panel_.GetVideoPositionMs() - 1400) < 50; }, kWait));
    const double at = panel_.GetVideoPositionMs();

    // Paused: the same whole second does not seek; another one does, and the video stays paused.
    panel_.SeekVideo(1);
    // The condition is never true, so this is a plain 300 ms wait that gives an unwanted seek time
    // to show.
    WaitUntil([] { return false; }, 300ms);
    EXPECT_DOUBLE_EQ(panel_.GetVideoPositionMs(), at);
    panel_.SeekVideo(2);
    EXPECT_TRUE(WaitUntil([&] { return std::abs(panel_.GetVideoPositionMs() - 2000) < 50; }, kWait))
        << panel_.GetVideoPositionMs();
    EXPECT_FALSE(panel_.IsVideoPlaying());

    // Playing: it seeks and goes on playing.
    panel_.ResumeVideo();
    panel_.SeekVideo(0);
    EXPECT_TRUE(panel_.IsVideoPlaying());
    EXPECT_TRUE(panel_.positionTimer()->isActive());
    // The video stood near 2000 ms and playing only raises that, so a position below 1000 can come
    // only from the seek.
    EXPECT_TRUE(WaitUntil([&] { return panel_.GetVideoPositionMs() < 1000; }, kWait));
}

TEST_F(PanelVideo, AClipOfAnotherKindPlaysWithoutTicks) {
    host_.mediaMode = 0;
    panel_.SetVideoNotify(WM_MEDIA_TICK, 100, false, &receiver_);
    panel_.OpenVideo(kMp4);
    EXPECT_TRUE(panel_.IsVideoShown());
    EXPECT_TRUE(panel_.IsVideoPlaying());
    EXPECT_FALSE(panel_.positionTimer()->isActive());
    EXPECT_FALSE(panel_.streamTimer()->isActive());
    EXPECT_FALSE(panel_.mediaPlayer()->GetShowControls());
    EXPECT_TRUE(WaitUntil([&] { return panel_.GetVideoPositionMs() > 200; }, kWait));
    EXPECT_TRUE(host_.fits.empty());
    // The size may be known later than the first positions, so it is waited for too.
    EXPECT_TRUE(WaitUntil([&] { return panel_.GetVideoSize() == QSize(640, 480); }, kWait))
        << panel_.GetVideoSize().width();
    // A media lecture whose file is elsewhere plays it the same way.
    host_.mediaMode = 1;
    host_.location = QStringLiteral("Remote");
    panel_.OpenVideo(kWmv);
    EXPECT_FALSE(panel_.positionTimer()->isActive());
}

// A close turns the player's auto-start off; every clip opened afterwards plays all the same, a
// stream description too (it only sets the file name, and nothing resumes it).
TEST_F(PanelVideo, AClipOpenedAfterAnEarlierClosePlays) {
    host_.mediaMode = 0;
    // The description names the clip by a relative href, so the copy has to lie in the same
    // directory.
    ASSERT_TRUE(QFile::copy(kWmv, dir_.filePath("clip.wmv")));
    const QString stream = WriteAsx("clip.wmv", "row.asx");
    panel_.OpenVideo(kMp4);
    ASSERT_TRUE(WaitUntil([&] { return panel_.GetVideoPositionMs() > 200; }, kWait));
    struct Case {
        const char* name;
        QString file;
    };
    // The stream comes twice, so it is opened once after a closed clip and once after another clip
    // has been opened and closed in between.
    const Case cases[] = {{"a stream description", stream}, {"a clip", kWmv}, {"the stream again", stream}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel_.CloseVideo();
        ASSERT_FALSE(panel_.mediaPlayer()->GetAutoStart());
        panel_.OpenVideo(c.file);
        EXPECT_TRUE(WaitUntil([&] { return panel_.GetVideoPositionMs() > 300; }, kWait))
            << panel_.mediaPlayer()->failure().toStdString();
        // A stream is shown when the panel's poll finds it open, which may come after its first
        // positions on a busy machine.
        EXPECT_TRUE(WaitUntil([&] { return panel_.IsVideoShown(); }, kWait));
    }
}

// The case functions below get a PanelStream reference, through which a test class derived from it
// may not reach protected members. The server is therefore public, and WriteAsx is made public
// again.
class PanelStream : public PanelVideo {
public:
    test::TestHttpServer server_;
    using PanelVideo::WriteAsx;
};

TEST_F(PanelStream, AServedStreamShowsOnceOpenAndFitsTheBarAtTheStart) {
    ASSERT_TRUE(server_.listening());
    server_.ServeFile("/lecture.wmv", kWmv, "video/x-ms-wmv");
    std::vector<long> states;
    QObject::connect(&panel_, &CLectureInfoDlg::StreamPolled,
                     [&](long state, int) { states.push_back(state); });
    panel_.SetVideoNotify(WM_MEDIA_TICK, 100, true, &receiver_);
    panel_.OpenVideo(WriteAsx(server_.url("/lecture.wmv").toString()));
    EXPECT_TRUE(panel_.streamTimer()->isActive());
    EXPECT_EQ(panel_.streamTimer()->interval(), 300);
    // Playing is reported from the moment of opening, while shown waits for the poll to find the
    // stream open.
    EXPECT_TRUE(panel_.IsVideoPlaying());
    EXPECT_FALSE(panel_.IsVideoShown()) << "shown once open";
    EXPECT_FALSE(panel_.positionTimer()->isActive());

    ASSERT_TRUE(WaitUntil([&] { return panel_.IsVideoShown(); }, kWait));
    // The timers change places: polling ends once the stream is open, and the position tick takes
    // over.
    EXPECT_FALSE(panel_.streamTimer()->isActive());
    EXPECT_TRUE(panel_.positionTimer()->isActive());
    EXPECT_EQ(states.back(), CMediaPlayer2::kOpenStateOpen);
    EXPECT_EQ(panel_.reopenCount(), 0);
    // Over a network the picture size may come just after the stream is open.
    ASSERT_TRUE(WaitUntil([&] { return !host_.fits.empty(); }, kWait));
    EXPECT_EQ(host_.fits, (std::vector<QSize>{QSize(320, 240)}));
}

TEST_F(PanelStream, AStreamOpenedLaterInTheLectureKeepsTheBarsSize) {
    server_.ServeFile("/lecture.wmv", kWmv, "video/x-ms-wmv");
    // Twelve seconds into the lecture instead of the default 0, the only difference that keeps the
    // bar from being fitted.
    host_.positionSeconds = 12;
    panel_.OpenVideo(WriteAsx(server_.url("/lecture.wmv").toString()));
    ASSERT_TRUE(WaitUntil([&] { return panel_.IsVideoShown(); }, kWait));
    EXPECT_TRUE(host_.fits.empty());
}

TEST_F(PanelStream, FiveRenewedOpeningsThenTheMessageAndTheLectureStops) {
    struct Case {
        const char* name;
        // A function rather than a ready path, because the address exists only once the running
        // fixture's server does.
        std::function<QString(PanelStream&)> asx;
    };
    const Case cases[] = {
        {"a server that never answers",
         [](PanelStream& t) {
             t.server_.NeverAnswer("/silent.wmv");
             return t.WriteAsx(t.server_.url("/silent.wmv").toString());
         }},
        {"a refused address",
         [](PanelStream& t) {
             t.server_.Refuse("/gone.wmv");
             return t.WriteAsx(t.server_.url("/gone.wmv").toString());
         }},
        {"a description naming nothing playable",
         [](PanelStream& t) { return t.WriteAsx("ftp://host/x.wmv"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each round, so the message texts compared below belong to this round
        // alone.
        UiScript ui;
        // The host is shared by the rounds; a count left over from the last one would end the wait
        // below at once.
        host_.stops = 0;
        std::vector<int> reopens;
        auto connection =
            QObject::connect(&panel_, &CLectureInfoDlg::StreamPolled, [&](long state, int reopen) {
                // Polls that find the stream still opening are left out, so each entry stands for
                // one failed opening.
                if (state == CMediaPlayer2::kOpenStateClosed) reopens.push_back(reopen);
            });
        const QString asx = c.asx(*this);
        panel_.OpenVideo(asx);
        // Has to follow OpenVideo, since a panel has no media player before its first video. The
        // short timeout keeps the silent server's round brief.
        panel_.mediaPlayer()->SetOpenTimeout(400);
        ASSERT_TRUE(WaitUntil([&] { return host_.stops > 0; }, kWait)) << "reopens: " << reopens.size();
        // The lambda holds a reference to this round's vector, so it must be gone before the next
        // round polls the same panel.
        QObject::disconnect(connection);
        // The first opening and five renewed ones make six failures. The sixth raises the count to
        // 6, past the five allowed, and brings the message instead of another try.
        EXPECT_EQ(reopens, (std::vector<int>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(ui.messageTexts(), QStringList{QStringLiteral("스트리밍 파일 열기 실패")});
        EXPECT_EQ(host_.stops, 1);
        EXPECT_FALSE(panel_.IsVideoShown());
        EXPECT_FALSE(panel_.IsVideoPlaying());
        EXPECT_TRUE(panel_.videoFileName().isEmpty());
        EXPECT_FALSE(panel_.streamTimer()->isActive());
        EXPECT_FALSE(panel_.positionTimer()->isActive());
    }
}

}  // namespace
}  // namespace halvio
