// Whole-program runs around unpacking: a close while an archive unpacks, a lecture beyond the disk
// budget, and hand-overs of paths that param.dat cannot hold.
#include <QSettings>

#include <chrono>

#include "kob_test_util.h"
#include "platform/codepage.h"
#include "platform/instance.h"
#include "player_run.h"

namespace halvio {
namespace {

using namespace e2e;
using namespace std::chrono_literals;

const QString kInstanceName = QStringLiteral("Halvio 재생기");

class UnpackRun : public PlayerRun {
protected:
    QString UnpackFolder() const { return root + "/data/HalvioPlayer/Lecture"; }

    void SetSetting(const QString& key, const QVariant& value) {
        QSettings ini(root + "/settings.ini", QSettings::IniFormat);
        ini.setValue(key, value);
    }

    QProcess* Start(const QStringList& args) {
        players.push_back(std::make_unique<QProcess>());
        QProcess* p = players.back().get();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(test::BuiltProgram("HalvioPlayer"), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    static bool WaitFor(const QString& trace, const QString& event, size_t count) {
        return test::WaitUntil([&] { return Only(ReadEvents(trace), event).size() >= count; }, 60s);
    }

    // The lock of the single player: free once it has ended.
    bool LockIsFree() const {
        const QByteArray own = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", (root + "/run").toUtf8());
        InstanceLock lock(kInstanceName);
        const bool free = !QFileInfo::exists(InstanceLock::LockPath(kInstanceName)) && lock.TryAcquire();
        qputenv("XDG_RUNTIME_DIR", own);
        return free;
    }

    void TearDown() override {
        for (auto& p : players) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(10000);
        }
    }

    std::vector<std::unique_ptr<QProcess>> players;
};

// An archive that takes seconds to unpack: a small first member, so that its folder appears at
// once, then web pages of zeros that pack into little and expand to 3 GiB.
QString SlowArchive(const QString& path, const QString& folder) {
    const QByteArray zeros = test::Gzip(QByteArray(64 << 20, '\0'));
    std::vector<test::RawMember> members{{"first.txt", "first", {}}};
    for (int i = 1; i <= 48; ++i)
        members.push_back({QByteArray("page") + QByteArray::number(i) + ".htz", zeros, {}});
    test::WriteFile(path, test::RawArchive(QByteArray::fromStdString(QStringToCp949(folder)), members));
    return path;
}

// However the player is told to end while an archive unpacks, the unpack stops, the process ends
// normally without a lecture, the lock is free and nothing of the lecture is left.
TEST_F(UnpackRun, ClosingWhileAnArchiveUnpacksEndsThePlayerAndLeavesNothing) {
    SetSetting("unpack/maxBytes", qint64(8) << 30);
    const QString archive = SlowArchive(root + "/slow.KOB", "느린 강의");
    const QString folder = UnpackFolder() + "/느린 강의";
    const struct Case {
        const char* how;
        bool bySignal;  // else the window closes, as --exit-after-ms closes it
    } cases[] = {{"termination signal", true}, {"window close", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const QString trace = root + "/close-" + QString::number(c.bySignal) + ".jsonl";
        QStringList args{"--trace", trace, "--exit-after-ms", c.bySignal ? "120000" : "500", archive};
        QProcess* player = Start(args);
        if (c.bySignal) {
            ASSERT_TRUE(test::WaitUntil([&] { return QFileInfo::exists(folder + "/first.txt"); }, 60s));
            player->terminate();
        }
        ASSERT_TRUE(player->waitForFinished(60000)) << "the player kept running";
        EXPECT_EQ(player->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(player->exitCode(), 0);

        const auto events = ReadEvents(trace);
        EXPECT_EQ(Only(events, "openLecture").size(), 1u);
        EXPECT_TRUE(Only(events, "open").empty()) << "the unpack ended before the close came";
        const auto cancelled = Only(events, "openCancelled");
        ASSERT_EQ(cancelled.size(), 1u);
        EXPECT_TRUE(Only(events, "message").empty());
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_TRUE(LockIsFree());
    }
}

// A lecture that expands beyond unpack/maxBytes is refused with the message naming the limit,
// and what was unpacked of it is gone; the player goes on.
TEST_F(UnpackRun, ALectureBeyondTheBudgetIsRefusedAndRemoved) {
    QJsonObject lecture{{"folder", "큰 강의"},
                        {"pages", QJsonArray{Page("00:00:00.0", {Rect("00:00:00.5")})}}};
    const QString archive = Build("big.KOB", lecture, 3000);
    SetSetting("unpack/maxBytes", 1024);
    const auto events = Run(archive, 3000);
    // As after any unpack that fails: the library's reason, then the player's refusal.
    const auto messages = Only(events, "message");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].f["text"].toString(), UnpackTooLargeMessage(1024));
    EXPECT_EQ(messages[1].f["text"].toString(), "파일 경로가 잘못되었습니다");
    EXPECT_TRUE(Only(events, "open").empty());
    EXPECT_FALSE(Only(events, "close").empty());  // still running until told to end
    EXPECT_TRUE(QDir(UnpackFolder()).isEmpty());
}

// A second start hands its path to the running player whole, through the instance socket: a path
// with a character CP949 lacks and one of over 400 bytes open as any other. param.dat keeps its
// layout with the last path it could hold.
TEST_F(UnpackRun, AnyPathIsHandedOverToTheRunningPlayerAndOpens) {
    QJsonObject lecture{{"folder", "넘겨받은 강의"}, {"pages", QJsonArray{Page("00:00:00.0", {})}}};
    const QString built = Build("handed.KOB", lecture, 1000);
    const QString plain = root + "/강의/경제 1강.KOB";
    const QString emoji = root + "/강의 \U0001F600/웃는 강의 \U0001F600.KOB";
    const QString longPath =
        root + "/" + QString(140, 'd') + "/" + QString(140, 'e') + "/" + QString(140, 'f') + "/lecture.KOB";
    ASSERT_GT(longPath.toUtf8().size(), 400);
    for (const QString& p : {plain, emoji, longPath}) {
        QDir().mkpath(QFileInfo(p).absolutePath());
        ASSERT_TRUE(QFile::copy(built, p));
    }

    const QString trace = root + "/first.jsonl";
    QProcess* player = Start({"--trace", trace, "--exit-after-ms", "120000"});
    ASSERT_TRUE(WaitFor(trace, "show", 1));
    const QString paramDat = root + "/data/HalvioPlayer/param.dat";
    size_t opened = 0;
    QByteArray heldPlain;
    for (const QString& path : {plain, emoji, longPath}) {
        SCOPED_TRACE(path.toStdString());
        const QString second = root + "/second.jsonl";
        QFile::remove(second);
        const test::ToolRun run = test::RunTool("HalvioPlayer", {"--trace", second, path}, env);
        EXPECT_EQ(run.exitCode, 0);
        const auto start = Only(ReadEvents(second), "secondInstance");
        ASSERT_EQ(start.size(), 1u);
        EXPECT_TRUE(start[0].f["handedOver"].toBool());
        ASSERT_TRUE(WaitFor(trace, "open", ++opened));
        EXPECT_EQ(Only(ReadEvents(trace), "open").back().f["path"].toString(), path);
        if (path == plain) {
            const QByteArray cp949 = QByteArray::fromStdString(QStringToCp949(plain));
            QByteArray length(4, '\0');
            qToLittleEndian<qint32>(static_cast<qint32>(cp949.size()), length.data());
            heldPlain = length + cp949;
        }
        EXPECT_EQ(test::ReadFile(paramDat), heldPlain);
    }
    EXPECT_TRUE(Only(ReadEvents(trace), "message").empty());
    player->terminate();
    ASSERT_TRUE(player->waitForFinished(60000));
    EXPECT_EQ(player->exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(QDir(UnpackFolder()).isEmpty());  // the signal closed the lecture as the window does
}

}  // namespace
}  // namespace halvio
