// Resuming across runs of the real player: a player killed outright while it plays offers, when
// started again, the point its last periodic write kept.
#include <QElapsedTimer>
#include <QThread>

#include <csignal>

#include "player_run.h"

namespace halvio::e2e {
namespace {

TEST_F(PlayerRun, AKilledPlayerOffersWhereItsPlaybackWasKept) {
    const QJsonObject lecture{{"folder", "죽어도 이어 보기"},
                              {"pages", QJsonArray{Page("00:00:00.0", {Rect("00:00:01.0")}),
                                                   Page("00:00:06.0", {Rect("00:00:06.5")}),
                                                   Page("00:00:12.0", {Rect("00:00:12.5")})}}};
    const QString archive = Build("resume.KOB", lecture, 30000);
    const QString trace = root + "/killed.jsonl";

    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    p.start(test::BuiltProgram("HalvioPlayer"), {"--trace", trace, archive});
    ASSERT_TRUE(p.waitForStarted(30000));
    // Past two periodic writes, on the second page.
    QElapsedTimer waited;
    waited.start();
    auto positions = [&] { return Only(ReadEvents(trace), "position"); };
    while ((positions().empty() || positions().back().f["ms"].toInt() < 11000) && waited.elapsed() < 90000)
        QThread::msleep(50);
    ASSERT_GE(positions().back().f["ms"].toInt(), 11000);
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitStatus(), QProcess::CrashExit);

    // The points the player meant to keep: the first report, then each 5 s of lecture time on. The
    // kill may fall between a report's trace line and its write, so the last two are possible.
    std::vector<int> kept;
    for (const Event& e : positions()) {
        const int ms = e.f["ms"].toInt();
        if (kept.empty() || std::abs(ms - kept.back()) >= 5000) kept.push_back(ms);
    }
    ASSERT_GE(kept.size(), 2u);
    const std::vector<int> possible(kept.end() - 2, kept.end());

    const auto events = Run(root + "/resume.KOB", 3000);
    const auto offers = Only(events, "resumeOffer");
    ASSERT_EQ(offers.size(), 1u);
    const int offered = offers[0].f["position"].toInt();
    EXPECT_TRUE(offered == possible[0] || offered == possible[1])
        << offered << " not " << possible[0] << " or " << possible[1];
    EXPECT_EQ(offers[0].f["page"].toInt(), offered >= 6000 ? 2 : 1);
    // Asked, not done: this run plays from the start.
    EXPECT_TRUE(Only(events, "resume").empty());
    ASSERT_FALSE(Only(events, "play").empty());
    EXPECT_EQ(Only(events, "play")[0].f["position"].toInt(), 0);
}

}  // namespace
}  // namespace halvio::e2e
