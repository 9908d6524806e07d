// The whole player in this process, as a student uses it every day: the slider dragged while the
// lecture plays, and the keys right after a lecture opens, read back from the trace.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

#include "app_test_util.h"
#include "audio_fixtures.h"
#include "platform/registry.h"
#include "platform/ui/ui.h"
#include "player/app/command_ids.h"
#include "player/app/halvio_player_app.h"
#include "player/app/main_frame.h"
#include "player/app/page_tool_bar.h"
#include "player/app/playback_tool_bar.h"
#include "player/app/position_slider.h"
#include "player/app/registration.h"
#include "player/app/start_options.h"
#include "player/display/qv_display_form_view.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;

QJsonObject Rect(const char* time) {
    return {{"time", time}, {"kind", 5}, {"rect", QJsonArray{10, 10, 60, 40}}};
}

// Builds a three-page lecture with the real build tool, then runs the player in this process.
// Tests act on its widgets and judge the outcome mostly by the events in the trace file.
class EverydayRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Closing the main window at the end of one test would otherwise quit the QApplication
        // that the next test still uses.
        QApplication::setQuitOnLastWindowClosed(false);
        // The environment members are constructed before SetUp runs, so HALVIO_REGISTRY already
        // names the temporary file here.
        Registry r;
        ASSERT_TRUE(RegisterFileType(r, test::BuiltProgram("HalvioPlayer"), nullptr));
        // Pages from 0, 20 and 38 s along a 60 s track; the last page's first two rows are due at 40 s.
        test::WriteFile(dir_.filePath("speech.wav"),
                        test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)},
                                       {"data", test::Samples(test::SynthSpeech(60000))}}));
        const QJsonObject lecture{
            {"folder", "매일 쓰는 강의"},
            {"speech", QJsonObject{{"wav", "speech.wav"}}},
            {"pages",
             QJsonArray{QJsonObject{{"start", "00:00:00.0"}, {"rows", QJsonArray{Rect("00:00:01.0")}}},
                        QJsonObject{{"start", "00:00:20.0"}, {"rows", QJsonArray{Rect("00:00:21.0")}}},
                        QJsonObject{{"start", "00:00:38.0"},
                                    {"rows", QJsonArray{Rect("00:00:38.5"), Rect("00:00:39.0"),
                                                        Rect("00:00:55.0")}}}}}};
        test::WriteFile(dir_.filePath("lecture.json"), QJsonDocument(lecture).toJson());
        archive_ = dir_.filePath("everyday.KOB");
        const test::ToolRun build =
            test::RunTool("halvio", {"build", dir_.filePath("lecture.json"), archive_});
        ASSERT_EQ(build.exitCode, 0) << build.err.toStdString();
    }
    void TearDown() override {
        // app_ is still null if SetUp failed before the test could call Start.
        if (app_) app_->mainFrame()->close();
        app_.reset();
    }

    void Start(const QString& file) {
        clock_.start();
        app_ = std::make_unique<CHalvioPlayerApp>(clock_);
        StartOptions options;
        options.traceFile = trace_;
        options.fileToOpen = file;
        ASSERT_TRUE(app_->InitInstance(options));
    }
    // Reads the whole trace again at each call and keeps file order, so back() is the latest
    // event. An empty or half-written line parses to an empty object, matches no name and is
    // skipped.
    std::vector<QJsonObject> Events(const QString& name) const {
        std::vector<QJsonObject> out;
        for (const QByteArray& line : test::ReadFile(trace_).split('\n')) {
            const QJsonObject e = QJsonDocument::fromJson(line).object();
            if (e["event"].toString() == name) out.push_back(e);
        }
        return out;
    }
    // The count is a total since the start of the trace, so waiting for new events means adding to
    // a count taken earlier.
    bool WaitFor(const QString& name, size_t count, std::chrono::milliseconds timeout) const {
        return test::WaitUntil([&] { return Events(name).size() >= count; }, timeout);
    }
    CMainFrame* frame() const { return app_->mainFrame(); }

    // Declared first because the initializers below build their paths from it. app_ comes last, so
    // it is destroyed while the clock, the environment and the folder still exist.
    QTemporaryDir dir_;
    ScopedEnv registry_{"HALVIO_REGISTRY", dir_.filePath("registry.ini")};
    ScopedEnv settings_{"HALVIO_SETTINGS", dir_.filePath("settings.ini")};
    ScopedEnv data_{"XDG_DATA_HOME", dir_.filePath("data")};
    ScopedEnv state_{"XDG_STATE_HOME", dir_.filePath("state")};
    ScopedEnv unattended_{"HALVIO_UI_SCRIPT", "auto"};
    UiScript ui_;
    QString archive_;
    QString trace_ = dir_.filePath("t.jsonl");
    QElapsedTimer clock_;
    std::unique_ptr<CHalvioPlayerApp> app_;
};

// The event is delivered synchronously, so the widget has handled it when this returns. The
// buttons argument is the state after the event: left while pressing and dragging, none on
// release.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(EverydayRun, TheSliderReleasedWhilePlayingSeeksThereAndPlayingGoesOn) {
    Start(archive_);
    // A position of at least one second shows that the track is really running before the drag
    // begins.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !Events("position").empty() && Events("position").back()["ms"].toInt() >= 1000; }, 30s));
    CPositionSlider* slider = qobject_cast<CPositionSlider*>(frame()->playbackToolBar()->slider());
    ASSERT_NE(slider, nullptr);
    // QSlider's own initStyleOption is protected, so the option is filled by hand to ask the style
    // where the handle and groove lie.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = option.sliderValue = slider->value();
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const QRect groove =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    // The handle's centre travels the groove less one handle width. With a groove of 600 pixels
    // from 0, a handle of 20 and a range of 0 to 60000, the span is 580, 40000 falls at 387, and x
    // is 397.
    const int span = groove.width() - handle.width();
    const int x = groove.x() + handle.width() / 2 +
                  QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), 40000, span);

    const size_t plays = Events("play").size();
    // Taking the handle at its centre leaves no offset between pointer and thumb, which the
    // calculation of x relies on.
    SendMouse(slider, QEvent::MouseButtonPress, handle.center(), Qt::LeftButton);
    SendMouse(slider, QEvent::MouseMove, QPoint(x, handle.center().y()), Qt::LeftButton);
    // One pixel may stand for many milliseconds, so the thumb only lands near 40000, and the later
    // checks use the value it really took.
    const int target = slider->sliderPosition();
    ASSERT_NEAR(target, 40000, 1000);
    // While it is held, reports go on and leave the thumb where it is; the time shows the target.
    const size_t reports = Events("position").size();
    ASSERT_TRUE(WaitFor("position", reports + 2, 10s));
    EXPECT_EQ(slider->sliderPosition(), target);
    // The label is looked up by its object name, which is the command id written in decimal.
    auto* timeText = frame()->playbackToolBar()->findChild<QLabel*>(QString::number(kIdTimeText));
    ASSERT_NE(timeText, nullptr);
    EXPECT_TRUE(timeText->text().startsWith(CPlaybackToolBar::ClockText(target / 1000)))
        << timeText->text().toStdString();
    // Dragging alone must not start playback again; only the release may add a play event.
    EXPECT_EQ(Events("play").size(), plays);

    SendMouse(slider, QEvent::MouseButtonRelease, QPoint(x, handle.center().y()), Qt::NoButton);
    // Paused, sought and played again at once, as Left and Right do.
    ASSERT_EQ(Events("play").size(), plays + 1);
    // Playing restarts at the target rounded down to 100 ms, for example 40034 gives 40000.
    const int from = target / 100 * 100;
    EXPECT_EQ(Events("play").back()["position"].toInt(), from);
    EXPECT_FALSE(Events("pause").empty());
    // CurrentPage counts from 0 while the trace counts pages from 1, so this is the page that the
    // loop below calls 3.
    EXPECT_EQ(frame()->pageToolBar()->CurrentPage(), 2);
    // The rows due at the target fire, the later one does not yet, and the track goes on from there.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !Events("position").empty() && Events("position").back()["ms"].toInt() >= from + 500; },
        30s));
    std::vector<int> fired;
    for (const QJsonObject& e : Events("fire"))
        if (e["page"].toInt() == 3) fired.push_back(e["row"].toInt());
    // Rows 1 and 2, at 38.5 and 39 s, are already due at any target the tolerance allows, while
    // row 3 waits for 55 s.
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    EXPECT_TRUE(Events("stop").empty());
}

TEST_F(EverydayRun, SpacePausesRightAfterALectureOpensFromTheOpenDialog) {
    Start(QString());
    ASSERT_TRUE(WaitFor("show", 1, 30s));
    UiAnswer answer;
    answer.path = archive_;
    // The answer is queued before the action is triggered, so that it is ready when the open
    // dialog asks for a file.
    ui_.Queue(answer);
    frame()->commandAction(kIdFileOpen)->trigger();
    // A position report means that the lecture is playing, so there is something for Space to
    // pause.
    ASSERT_TRUE(WaitFor("position", 1, 30s));
    // No click: the page has the focus, and Space goes wherever the focus is.
    QWidget* focus = frame()->focusWidget();
    auto* view = frame()->findChild<CQVDisplayFormView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(focus, nullptr);
    // The focus may sit on a child of the view, so the view itself and its descendants both count.
    EXPECT_TRUE(focus == view || view->isAncestorOf(focus)) << focus->metaObject()->className();
    QTest::keyClick(focus, Qt::Key_Space);
    ASSERT_EQ(Events("pause").size(), 1u);
    // Refreshes the actions' states, so that the check below reads the mark as it stands after the
    // pause.
    frame()->UpdateCommandUI();
    EXPECT_TRUE(frame()->commandAction(kIdPause)->isChecked());
}

}  // namespace
}  // namespace halvio
