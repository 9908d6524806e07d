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
    EXPECT_LT(T(messages[0]), T(messages[1]));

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

}  // namespace
}  // namespace halvio
