// The active rows in the real player, run unattended: quizzes answer themselves through their
// dialog, web holds continue after a second, SWF movies play to their end. Read through the trace.
#include "player_run.h"

namespace halvio {
namespace {

using namespace e2e;

QJsonObject Row(const QString& time, int kind, QJsonObject more = {}) {
    more["time"] = time;
    more["kind"] = kind;
    return more;
}

std::vector<Event> Between(const std::vector<Event>& all, qint64 from, qint64 to) {
    std::vector<Event> out;
    for (const auto& e : all) {
        const qint64 t = e.f["t"].toInteger();
        if (t > from && t < to) out.push_back(e);
    }
    return out;
}

qint64 T(const Event& e) { return e.f["t"].toInteger(); }

// Index of the first event named name at or after index from, or -1.
int Find(const std::vector<Event>& all, const QString& name, std::size_t from = 0) {
    for (std::size_t i = from; i < all.size(); ++i)
        if (all[i].name == name) return static_cast<int>(i);
    return -1;
}

TEST_F(PlayerRun, AQuizHoldsTheLectureUntilItsDialogIsAnsweredThenResumesAtTheSlider) {
    const QJsonObject quiz{{"kind", "choice"},
                           {"choice_code", 2},
                           {"correct", QJsonArray{0, 1, 0}},
                           {"question", "태양계에서 가장 큰 행성은?"},
                           {"choices", QJsonArray{"지구", "목성", "화성"}},
                           {"explanation", "목성이 가장 큽니다."}};
    QJsonObject lecture{
        {"folder", "문제 e2e"},
        {"course", "과학"},
        {"pages", QJsonArray{Page("00:00:00.0", {Rect("00:00:00.5"), Row("00:00:01.0", 16, {{"quiz", quiz}}),
                                                 Rect("00:00:01.0"), Rect("00:00:02.0")})}}};
    const QString archive = Build("quiz.KOB", lecture, 3500);
    const auto events = Run(archive, 9000);

    const auto holds = Only(events, "hold");
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_EQ(holds[0].f["kind"].toString(), "quiz");
    EXPECT_EQ(holds[0].f["page"].toInt(), 1);
    EXPECT_EQ(holds[0].f["row"].toInt(), 2);

    // The dialog shows at once; the wrong answer first, then the right one.
    const auto shown = Only(events, "shown");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].f["kind"].toString(), "quiz");
    const auto answers = Only(events, "quiz");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].f["answer"].toString(), "1");
    EXPECT_FALSE(answers[0].f["correct"].toBool());
    EXPECT_EQ(answers[1].f["answer"].toString(), "2");
    EXPECT_TRUE(answers[1].f["correct"].toBool());
    const auto messages = Only(events, "message");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].f["text"].toString(), "틀렸습니다");
    EXPECT_EQ(messages[0].f["caption"].toString(), "오답");
    EXPECT_EQ(messages[1].f["text"].toString(), "목성이 가장 큽니다.");
    EXPECT_EQ(messages[1].f["caption"].toString(), "해설");
    // The trace keeps their order; both boxes may be answered within the same millisecond.
    EXPECT_LE(T(messages[0]), T(messages[1]));

    // While the dialog is open no position is taken; the track resumes where the slider stood,
    // rounded down to 100 ms.
    const auto releases = Only(events, "release");
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].f["kind"].toString(), "quiz");
    EXPECT_EQ(releases[0].f["by"].toString(), "answer");
    EXPECT_GE(T(releases[0]) - T(holds[0]), 500);  // the unattended answer waits half a second
    EXPECT_TRUE(Only(Between(events, T(holds[0]), T(releases[0])), "position").empty());
    const int resumeAt = releases[0].f["position"].toInt();
    EXPECT_EQ(resumeAt % 100, 0);
    EXPECT_EQ(resumeAt, holds[0].f["position"].toInt() / 100 * 100);
    const auto after = Only(Between(events, T(releases[0]), 1 << 30), "position");
    ASSERT_FALSE(after.empty());
    EXPECT_GE(after[0].f["ms"].toInt(), resumeAt);
    EXPECT_LE(after[0].f["ms"].toInt(), resumeAt + 300);

    // The row after the quiz with the same time fires in the same step, after it; the quiz does
    // not show again, and the lecture plays to its end.
    std::vector<int> rows;
    for (const auto& f : Only(events, "fire")) rows.push_back(f.f["row"].toInt());
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(Only(events, "pass").empty());
    EXPECT_EQ(Only(events, "end").size(), 1u);
}

TEST_F(PlayerRun, TwoWebRowsInARowHoldTheTrackOnceUntilContinue) {
    const QString src = root + "/src-web.KOB";
    QDir().mkpath(src);
    test::WriteFile(src + "/a.html", "<html><body><h1>첫 쪽</h1></body></html>");
    test::WriteFile(src + "/b.html", "<html><body><h1>둘째 쪽</h1></body></html>");
    QJsonObject lecture{
        {"folder", "웹 e2e"},
        {"files", QJsonArray{"a.html", "b.html"}},
        {"pages", QJsonArray{Page(
                      "00:00:00.0",
                      {Row("00:00:01.0", 13, {{"file", "a.html"}, {"rect", QJsonArray{10, 20, 310, 220}}}),
                       Row("00:00:01.0", 13, {{"file", "B.HTML"}, {"rect", QJsonArray{320, 20, 620, 220}}}),
                       Row("00:00:01.0", 13, {{"rect", QJsonArray{0, 0, 10, 10}}}),  // no file
                       Rect("00:00:02.0")})}}};
    const QString archive = Build("web.KOB", lecture, 3500);
    const auto events = Run(archive, 9000);

    const auto holds = Only(events, "hold");
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_EQ(holds[0].f["kind"].toString(), "web");
    EXPECT_EQ(holds[0].f["row"].toInt(), 1);
    const auto webs = Only(events, "web");
    ASSERT_EQ(webs.size(), 2u);
    EXPECT_EQ(webs[0].f["file"].toString(), "a.html");
    EXPECT_EQ(webs[0].f["rect"].toArray(), (QJsonArray{10, 20, 310, 220}));
    EXPECT_EQ(webs[1].f["file"].toString(), "B.HTML");
    // The row without a file is passed over, and no message is shown for it.
    const auto passed = Only(events, "pass");
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0].f["row"].toInt(), 3);
    EXPECT_TRUE(Only(events, "message").empty());

    const auto releases = Only(events, "release");
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(releases[0].f["kind"].toString(), "web");
    EXPECT_EQ(releases[0].f["by"].toString(), "continue");
    EXPECT_GE(T(releases[0]) - T(holds[0]), 1000);
    EXPECT_TRUE(Only(Between(events, T(holds[0]), T(releases[0])), "position").empty());
    const int continued = Find(events, "continue");
    ASSERT_GE(continued, 0);
    EXPECT_EQ(Only(events, "end").size(), 1u);
}

// SWF movies made by our own writer, played by the real Ruffle in the real web engine: each holds
// the lecture for its frames' time and releases it by replay; the windows size and place by the
// window-size table; a Flash row without a file tells so and is passed over.
TEST_F(PlayerRun, SwfMoviesHoldTheLectureForTheirFramesAndWindowsFollowTheSizeTable) {
    const QString src = root + "/src-flash.KOB";
    QDir().mkpath(src);
    struct Movie {
        const char* file;
        int frames;
        int right, bottom;
    };
    const Movie movies[] = {{"short.swf", 6, 0, 0}, {"full.swf", 6, -1, -1}, {"long.swf", 24, 320, 240}};
    QJsonArray rows;
    int second = 1;
    for (const Movie& m : movies) {
        const test::ToolRun make = test::RunTool(
            "halvio",
            {"swf", "make", src + "/" + m.file, "--rate", "12", "--frames", QString::number(m.frames)}, env);
        ASSERT_EQ(make.exitCode, 0) << make.err.toStdString();
        rows.append(Row(QString("00:00:0%1.0").arg(second++), 10,
                        {{"file", m.file}, {"rect", QJsonArray{0, 0, m.right, m.bottom}}}));
    }
    rows.append(Row("00:00:04.0", 10, {{"rect", QJsonArray{0, 0, 0, 0}}}));  // no file
    rows.append(Rect("00:00:04.0"));
    QJsonObject lecture{{"folder", "SWF e2e"},
                        {"files", QJsonArray{"short.swf", "full.swf", "long.swf"}},
                        {"pages", QJsonArray{Page("00:00:00.0", rows)}}};
    const QString archive = Build("flash.KOB", lecture, 5000);
    const auto events = Run(archive, 60000, true);

    const auto flashes = Only(events, "flash");
    ASSERT_EQ(flashes.size(), 3u);
    const auto holds = Only(events, "hold");
    const auto releases = Only(events, "release");
    const auto shown = Only(events, "shown");
    ASSERT_EQ(holds.size(), 3u);
    ASSERT_EQ(releases.size(), 3u);
    ASSERT_EQ(shown.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(movies[i].file);
        EXPECT_EQ(flashes[i].f["file"].toString(), movies[i].file);
        EXPECT_EQ(flashes[i].f["frames"].toInt(), movies[i].frames);
        EXPECT_EQ(flashes[i].f["rate"].toDouble(), 12.0);
        EXPECT_EQ(holds[i].f["kind"].toString(), "flash");
        EXPECT_EQ(releases[i].f["kind"].toString(), "flash");
        EXPECT_EQ(releases[i].f["by"].toString(), "replay");
        // Held for about the movie's time (frames / rate): not less than that from the hold (the
        // movie starts after it), and not much more from the first frame. The first frame's report
        // may come late on a loaded machine, so it bounds only from above.
        const qint64 movieMs = movies[i].frames * 1000 / 12;
        EXPECT_GE(T(releases[i]) - T(holds[i]), movieMs * 8 / 10);
        EXPECT_LE(T(releases[i]) - T(shown[i]), movieMs + 3000);
        EXPECT_TRUE(Only(Between(events, T(holds[i]), T(releases[i])), "position").empty());
    }
    for (const auto& done : Only(events, "flashDone")) EXPECT_EQ(done.f["why"].toString(), "stopped");

    // The (-1, -1) window covers the maximised area at its corner: that gives W and H; the
    // (0, 0) window gives the caption height c.
    const QJsonObject& full = flashes[1].f;
    const int W = full["width"].toInt(), H = full["height"].toInt();
    EXPECT_EQ(full["x"].toInt(), 0);
    EXPECT_EQ(full["y"].toInt(), 0);
    EXPECT_GT(W, 400);
    const QJsonObject& small = flashes[0].f;
    EXPECT_EQ(small["width"].toInt(), 400);
    const int c = small["height"].toInt() - 300;
    EXPECT_GT(c, 0);
    EXPECT_EQ(small["x"].toInt(), (W - 400) / 2);
    EXPECT_EQ(small["y"].toInt(), (H - (300 + c)) / 2);
    const QJsonObject& sized = flashes[2].f;
    EXPECT_EQ(sized["width"].toInt(), 320);
    EXPECT_EQ(sized["height"].toInt(), 240 + c);
    EXPECT_EQ(sized["x"].toInt(), (W - 320) / 2);
    EXPECT_EQ(sized["y"].toInt(), (H - (240 + c)) / 2);

    // The row without a file: the message, and the row passed over; the lecture goes on to its end.
    const auto messages = Only(events, "message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].f["text"].toString(), "미디어 파일이 없습니다");
    const auto passed = Only(events, "pass");
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0].f["row"].toInt(), 4);
    EXPECT_EQ(Only(events, "end").size(), 1u);
}

}  // namespace
}  // namespace halvio
