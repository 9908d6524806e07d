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

}  // namespace
}  // namespace halvio
