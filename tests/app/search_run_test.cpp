// The search pane and the bookmarks in the whole player, run in this process on the demo lecture,
// driven with real keys: a word of page 5 found and jumped to, and a bookmark that survives a
// player killed outright.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

#include "app_test_util.h"
#include "platform/registry.h"
#include "platform/ui/ui.h"
#include "player/app/halvio_player_app.h"
#include "player/app/lecture_controller.h"
#include "player/app/main_frame.h"
#include "player/app/registration.h"
#include "player/app/search_feature.h"
#include "player/app/search_pane.h"
#include "player/display/qv_display_form_view.h"
#include "player/display/web_profiles.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnv;

// Qt WebEngine accepts custom URL schemes only before the application object exists. An object at
// namespace scope is constructed before main runs, early enough for that.
const test::BeforeApplication registerSchemes(&CWebProfiles::RegisterSchemes);

// Works on the file alone, so it also reads the trace of a process that has been killed; a last
// line cut short parses to an empty object and is passed over.
std::vector<QJsonObject> Events(const QString& path, const QString& name) {
    std::vector<QJsonObject> out;
    for (const QByteArray& line : test::ReadFile(path).split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o["event"].toString() == name) out.push_back(o);
    }
    return out;
}

QString DemoLecture() { return QStringLiteral(HALVIO_DEMO_KOB); }

// The player of one test: the demo lecture opened from the command line, traced.
class Player {
public:
    // Returns only when the search index exists and the window can take keys, so tests may search
    // or press shortcuts at once. EXPECT is used throughout because the ASSERT macros return from
    // the function, which a constructor does not allow.
    explicit Player(const QString& trace) : app_(Clock()) {
        Registry r;
        EXPECT_TRUE(RegisterFileType(r, test::BuiltProgram("HalvioPlayer"), nullptr));
        StartOptions options;
        options.traceFile = trace;
        options.fileToOpen = DemoLecture();
        EXPECT_TRUE(app_.InitInstance(options));
        search_ = app_.searchFeature();
        EXPECT_TRUE(test::WaitUntil([&] { return search_->index() != nullptr; }, 30s));
        // Keys reach the window's shortcuts once it is the active window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame()));
        QApplication::setActiveWindow(frame());
    }
    // The body runs before app_ is destroyed, so the window is closed while the application object
    // is still whole.
    ~Player() { app_.mainFrame()->close(); }

    CMainFrame* frame() const { return app_.mainFrame(); }
    CSearchFeature* search() const { return search_; }
    CLectureController* lecture() const { return app_.lectureController(); }

private:
    // Hands over a clock that already runs, so that app_ can be made in the initializer list.
    static QElapsedTimer Clock() {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }
    CHalvioPlayerApp app_;
    // Borrowed from app_, and set only after InitInstance.
    CSearchFeature* search_ = nullptr;
};

class SearchRun : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setQuitOnLastWindowClosed(false);
        ASSERT_TRUE(QFileInfo::exists(DemoLecture())) << DemoLecture().toStdString();
    }
    QTemporaryDir dir_;
    const ScopedEnv unattended_{"HALVIO_UI_SCRIPT", "auto"};
    UiScript ui_;
};

// Follows one hit all the way: typed, listed, jumped to, marked on the page, played from, and
// unmarked again. The trace counts pages from 1 while the engine and the search feature count from
// 0, so page 5 and page 4 below are the same page.
TEST_F(SearchRun, AWordOfPageFiveIsFoundJumpedToAndMarked) {
    const QString trace = dir_.filePath("search.jsonl");
    Player player(trace);
    // Waits until the lecture is really playing, so the jump below is a seek during playback and
    // not a first start.
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const auto p = Events(trace, "position");
            return !p.empty() && p.back()["ms"].toInt() >= 1000;
        },
        30s));

    QTest::keyClick(player.frame(), Qt::Key_F, Qt::ControlModifier);
    CSearchPane* pane = player.search()->pane();
    ASSERT_TRUE(pane->isVisible());
    EXPECT_EQ(player.frame()->dockWidgetArea(pane),
              player.frame()->dockWidgetArea(player.frame()->panelBar()));
    ASSERT_EQ(QApplication::focusWidget(), pane->queryBox());
    // Typed as the input method hands it over: initials first, the syllables as they complete.
    for (const QString& typed :
         {QStringLiteral("ㅁ"), QStringLiteral("모"), QStringLiteral("모스"), QStringLiteral("모습")}) {
        // Each change of text searches at once, without the event loop: four texts leave four
        // search events.
        pane->queryBox()->setText(typed);
    }
    const auto searches = Events(trace, "search");
    ASSERT_EQ(searches.size(), 4u);
    EXPECT_EQ(searches.back()["query"], "모습");
    EXPECT_EQ(searches.back()["hits"], 1);
    // A lone initial matches syllables that begin with it, so "ㅁ" finds at least the places that
    // "모습" finds.
    EXPECT_GE(searches[0]["hits"].toInt(), searches.back()["hits"].toInt());
    ASSERT_EQ(pane->hitList()->count(), 1);
    EXPECT_TRUE(pane->hitList()->item(0)->text().contains(QStringLiteral("<b>모습</b>")));
    // A hit is rich text with the page and the row's time in front; 00:01:01 is the 61000 ms that
    // the jump reports below.
    EXPECT_TRUE(
        pane->hitList()->item(0)->text().startsWith(QStringLiteral("<span style='color:gray'>p.5 00:01:01")));

    // Return in the query box jumps to a hit without the list having to be clicked.
    QTest::keyClick(pane->queryBox(), Qt::Key_Return);
    const auto jumps = Events(trace, "searchJump");
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0]["page"], 5);
    EXPECT_EQ(jumps[0]["row"], 2);
    EXPECT_EQ(jumps[0]["position"], 61000);
    EXPECT_EQ(player.lecture()->engine().currentPage(), 4);
    EXPECT_EQ(player.search()->markedPage(), 4);
    EXPECT_FALSE(player.search()->markedRect().isEmpty());
    auto* marker = player.frame()->findChild<QWidget*>("searchHitMarker");
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->isVisible());

    // Playback goes on from the row's time, on page 5: its reports start there (one report on its
    // way before the seek may still arrive after it).
    const double t = jumps[0]["t"].toDouble();
    // Both conditions are needed: the time stamp leaves out reports from before the jump, and the
    // position leaves out a late one that still tells of the old place, near 1 s.
    auto firstAfterSeek = [&]() -> std::optional<int> {
        for (const QJsonObject& p : Events(trace, "position"))
            if (p["t"].toDouble() > t && p["ms"].toInt() >= 61000) return p["ms"].toInt();
        return std::nullopt;
    };
    ASSERT_TRUE(test::WaitUntil([&] { return firstAfterSeek().has_value(); }, 30s));
    // Allows 2 s for the first report to come; without an upper limit a seek to a much later place
    // would pass too.
    EXPECT_LT(*firstAfterSeek(), 63000);
    // Checks each page change after the jump, so showing some other page on the way to page 5
    // would fail as well.
    for (const QJsonObject& p : Events(trace, "page"))
        if (p["t"].toDouble() > t) {
            EXPECT_EQ(p["page"], 5);
        }
    EXPECT_EQ(player.lecture()->engine().currentPage(), 4);

    // A click on the page takes the mark away.
    auto* view = player.frame()->findChild<CQVDisplayFormView*>();
    // The mouse event goes to the viewport because that is the child widget in which a Qt scroll
    // area receives its clicks.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(player.search()->markedPage(), -1);
    EXPECT_FALSE(marker->isVisible());

    // F3 goes round the one hit; nothing found means nothing to step to.
    QTest::keyClick(player.frame(), Qt::Key_F3);
    EXPECT_EQ(Events(trace, "searchJump").size(), 2u);
    pane->queryBox()->setText(QStringLiteral("없는말"));
    EXPECT_EQ(pane->hitList()->count(), 0);
    // Without hits a step must do nothing, so the count stays at two.
    QTest::keyClick(player.frame(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(Events(trace, "searchJump").size(), 2u);
}

TEST_F(SearchRun, StepsThroughTheHitsBothWays) {
    const QString trace = dir_.filePath("steps.jsonl");
    Player player(trace);
    player.search()->pane()->queryBox()->setText(QStringLiteral("ㅌㅇㄱ"));
    const auto& hits = player.search()->hits();
    // With three hits or more, three steps forward do not come round to the first again, which
    // keeps the expected order simple.
    ASSERT_GE(hits.size(), 3u);
    std::vector<int> pages;
    for (int i = 0; i < 3; ++i) QTest::keyClick(player.frame(), Qt::Key_F3);
    QTest::keyClick(player.frame(), Qt::Key_F3, Qt::ShiftModifier);
    for (const QJsonObject& j : Events(trace, "searchJump")) pages.push_back(j["page"].toInt());
    // Turns a hit into its page as the trace writes it: the index gives the place of the hit's
    // entry with pages from 0, hence the added 1.
    const auto page = [&](int i) { return player.search()->index()->place(hits[size_t(i)].entry).page + 1; };
    // The first F3 lands on the first hit, not the second. Three steps forward and one back
    // therefore visit hits 0, 1, 2 and 1.
    EXPECT_EQ(pages, (std::vector<int>{page(0), page(1), page(2), page(1)}));
}

// Run only by the next test, in a process of its own: sets a bookmark and dies.
TEST_F(SearchRun, DISABLED_SetsABookmarkAndIsKilled) {
    // Set before the player is made, so that the player keeps its bookmarks in the directory the
    // parent will read.
    const ScopedEnv state("XDG_STATE_HOME", qEnvironmentVariable("SEARCH_RUN_STATE"));
    const QString trace = qEnvironmentVariable("SEARCH_RUN_TRACE");
    Player player(trace);
    // 16 s leaves almost 4 s to set the mark before the clock passes 00:00:19, the last time that
    // fits the "00:00:1" of the default name below.
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const auto p = Events(trace, "position");
            return !p.empty() && p.back()["ms"].toInt() >= 16000;
        },
        60s));
    QTest::keyClick(player.frame(), Qt::Key_B, Qt::ControlModifier);
    QListWidget* list = player.search()->pane()->bookmarkList();
    ASSERT_EQ(list->count(), 1);
    // A new bookmark opens for renaming at once, so the widget with the focus is the list's line
    // editor.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    // The default name: the page's chapter and the time.
    EXPECT_TRUE(qobject_cast<QLineEdit*>(editor)->text().startsWith(QStringLiteral("2.1 태양 00:00:1")));
    qobject_cast<QLineEdit*>(editor)->setText(QStringLiteral("태양 설명"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The list takes the edit once the event loop runs.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return player.search()->bookmarks().at(0).name == QStringLiteral("태양 설명"); }, 10s));
    // SIGKILL cannot be caught: no destructor and no closing of the window runs. What the next
    // test finds must have been written when the bookmark was set and renamed.
    std::raise(SIGKILL);
}

TEST_F(SearchRun, ABookmarkSurvivesAKilledPlayerAndSeeksThere) {
    // The state lies in this test's own directory, so it is still there after the child has died.
    const QString state = dir_.filePath("state");
    const QString childTrace = dir_.filePath("killed.jsonl");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SEARCH_RUN_STATE", state);
    env.insert("SEARCH_RUN_TRACE", childTrace);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // Starts this same test program again, with a filter that picks the one disabled test.
    child.start(
        QCoreApplication::applicationFilePath(),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=SearchRun.DISABLED_SetsABookmarkAndIsKilled"});
    ASSERT_TRUE(child.waitForFinished(120000));
    // Qt reports death by a signal as CrashExit. A child that failed a check would end normally
    // with an error code, so this also shows that it got as far as the kill.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    const auto marks = Events(childTrace, "bookmark");
    // One event although the bookmark was also renamed: the edit adds no second one.
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]["page"], 2);
    const int position = marks[0]["position"].toInt();
    EXPECT_GE(position, 16000);

    // Set only now, and before the second player is made, so that this player starts from what the
    // killed one left behind.
    const ScopedEnv home("XDG_STATE_HOME", state);
    const QString trace = dir_.filePath("again.jsonl");
    Player player(trace);
    QListWidget* list = player.search()->pane()->bookmarkList();
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("태양 설명"));
    EXPECT_EQ(player.search()->bookmarks()[0].positionMs, position);

    ASSERT_TRUE(test::WaitUntil([&] { return !Events(trace, "position").empty(); }, 30s));
    // Brings the bookmark list to the front first: the click below is aimed at the item's place in
    // the visible list.
    player.search()->pane()->ShowBookmarks();
    const QRect item = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_EQ(player.lecture()->engine().currentPage(), 1);
    const double clickedAt = double(player.lecture()->engine().position());
    // The seek may land up to a tenth of a second before the mark, and playback may have moved on
    // by the time the position is read. A mark at 16040 accepts from 15940 to just under 17540.
    EXPECT_GE(clickedAt, position - 100);
    EXPECT_LT(clickedAt, position + 1500);
}

}  // namespace
}  // namespace halvio
