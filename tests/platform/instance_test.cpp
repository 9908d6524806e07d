/*
 * Checks how a second start of the player finds the first one and talks to it. InstanceLock
 * settles by name which start came first; InstanceServer then answers for that start, giving its
 * title and passing messages and paths to callbacks. The client calls run in a second thread while
 * the test's own thread waits in test::WaitUntil, because the server answers there. The lock,
 * server and path tests use different names, so they do not meet.
 */
#include "platform/instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <thread>

#include "test_support.h"

namespace halvio {
namespace {

TEST(Instance, SecondLockFailsWhileTheFirstIsHeld) {
    const QString name = QStringLiteral("Halvio 재생기 lock-test");
    auto first = std::make_unique<InstanceLock>(name);
    ASSERT_TRUE(first->TryAcquire());
    InstanceLock second(name);
    EXPECT_FALSE(second.TryAcquire());
    first.reset();  // the first player ends
    EXPECT_TRUE(second.TryAcquire());
}

TEST(Instance, AnotherStartReadsTheTitleAndPostsAMessage) {
    const QString name = QStringLiteral("Halvio 재생기 server-test");
    std::vector<std::tuple<unsigned, WPARAM, LPARAM>> posted;
    InstanceServer server(
        name, [] { return QStringLiteral("강의 - Halvio 재생기"); },
        [&](unsigned m, WPARAM w, LPARAM l) { posted.emplace_back(m, w, l); });
    ASSERT_TRUE(server.listening());

    // The second start runs in its own thread here, as it would in its own process.
    std::optional<QString> title;
    bool postOk = false;
    std::atomic<bool> done{false};
    std::thread client([&] {
        title = QueryInstanceTitle(name);
        postOk = PostInstanceMessage(name, WM_PLAYER_HANDOVER, 1, 0);
        done = true;
    });
    // Waiting comes before the join: the client needs answers that the server gives on this
    // thread, so joining first would stall both.
    ASSERT_TRUE(test::WaitUntil([&] { return done.load() && !posted.empty(); }, std::chrono::seconds(10)));
    client.join();
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(*title, "강의 - Halvio 재생기");
    EXPECT_TRUE(postOk);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(std::get<0>(posted[0]), WM_PLAYER_HANDOVER);
    EXPECT_EQ(std::get<1>(posted[0]), 1u);
}

TEST(Instance, NoRunningPlayerMeansNoAnswer) {
    EXPECT_FALSE(QueryInstanceTitle("Halvio 재생기 nobody", 300).has_value());
    EXPECT_FALSE(PostInstanceMessage("Halvio 재생기 nobody", WM_PLAYER_HANDOVER, 0, 0, 300));
}

// A path reaches the running player whole, whatever its characters or length, and the second start
// hears whether it was taken.
TEST(Instance, APathIsHandedOverWholeAndTheAnswerSaysWhetherItWasTaken) {
    const QString name = QStringLiteral("Halvio 재생기 path-test");
    InstanceServer server(
        name, [] { return QStringLiteral("Halvio 재생기"); }, [](unsigned, WPARAM, LPARAM) {});
    ASSERT_TRUE(server.listening());
    std::vector<QString> received;
    // The handler captures this by reference, so changing it later changes the answer of the
    // handler already installed.
    bool take = true;
    server.SetOpenHandler([&](const QString& path) {
        received.push_back(path);
        return take;
    });
    // From another thread, as another process would; the server answers on this one.
    const auto handOver = [&](const QString& path) {
        std::atomic<bool> done{false};
        bool taken = false;
        std::thread client([&] {
            taken = HandInstancePath(name, path);
            done = true;
        });
        // A non-fatal check, since a fatal one returns without a value, which a lambda returning
        // bool cannot do.
        EXPECT_TRUE(test::WaitUntil([&] { return done.load(); }, std::chrono::seconds(10)));
        client.join();
        return taken;
    };
    const QString paths[] = {
        QStringLiteral("/강의/경제 1강.KOB"),
        QStringLiteral("/lectures/\U0001F600 웃는 강의.KOB"),  // not in CP949
        "/" + QString(400, 'a') + ".KOB",                      // longer than param.dat holds
        QStringLiteral("/odd/line\nbreak and\ttab.KOB"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(handOver(path));
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back(), path);
    }
    // Four paths sent, four received: the line break in the last one neither splits it nor starts
    // a second request.
    EXPECT_EQ(received.size(), std::size(paths));

    take = false;
    EXPECT_FALSE(handOver("/refused.KOB"));
    // A running server without a handler gives the same false answer as a handler that refuses or
    // a name nobody serves.
    server.SetOpenHandler(nullptr);
    EXPECT_FALSE(handOver("/nobody takes it.KOB"));
    EXPECT_FALSE(HandInstancePath("Halvio 재생기 nobody", "/a.KOB", 300));
}

}  // namespace
}  // namespace halvio
