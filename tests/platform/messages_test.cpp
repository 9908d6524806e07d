/*
 * Checks window-style messages carried as Qt events to an object's own thread. PostWindowMessage
 * queues and returns, while SendWindowMessage brings back what WindowProc returned, blocking when
 * called from another thread. The receiver records what arrives and on which thread, so its list
 * can show order, values and thread together.
 */
#include "platform/messages.h"

#include <gtest/gtest.h>

#include <QThread>

#include <thread>
#include <vector>

#include "test_support.h"

namespace halvio {
namespace {

class Receiver : public QObject, public WindowMessageReceiver {
public:
    struct Got {
        unsigned message;
        WPARAM w;
        LPARAM l;
        QThread* thread;
    };
    std::vector<Got> got;

    LRESULT WindowProc(unsigned message, WPARAM w, LPARAM l) override {
        // The thread is stored with the message, and the doubled w is a reply that can only come
        // from here: 21 sent gives 42 back.
        got.push_back({message, w, l, QThread::currentThread()});
        return static_cast<LRESULT>(w * 2);
    }
    // Window messages are taken first; other events must still reach QObject.
    bool event(QEvent* e) override { return DispatchWindowMessage(*this, e) || QObject::event(e); }
};

TEST(Messages, PostedFromAnotherThreadArriveInOrderOnTheReceiversThread) {
    Receiver r;
    std::thread worker([&] {
        for (WPARAM i = 0; i < 50; ++i) PostWindowMessage(&r, WM_SOUND_POSITION, i * 100, 0);
        PostWindowMessage(&r, WM_SOUND_END, 4900, 7);
    });
    worker.join();
    ASSERT_TRUE(test::WaitUntil([&] { return r.got.size() == 51; }, std::chrono::seconds(5)));
    for (WPARAM i = 0; i < 50; ++i) {
        EXPECT_EQ(r.got[i].message, WM_SOUND_POSITION);
        EXPECT_EQ(r.got[i].w, i * 100);
        EXPECT_EQ(r.got[i].thread, r.thread());
    }
    EXPECT_EQ(r.got.back().message, WM_SOUND_END);
    EXPECT_EQ(r.got.back().l, 7);
}

TEST(Messages, SendWaitsForTheResult) {
    Receiver r;
    // Same thread: handled at once.
    EXPECT_EQ(SendWindowMessage(&r, WM_KOB_STEP, 21, 0), 42);
    ASSERT_EQ(r.got.size(), 1u);

    // Another thread: the sender blocks until the receiver's thread has run WindowProc.
    LRESULT result = -1;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = SendWindowMessage(&r, WM_KOB_RANGE, 5, 0);
        done = true;
    });
    // The worker is blocked until this thread runs WindowProc, so a join placed before this wait
    // would deadlock.
    ASSERT_TRUE(test::WaitUntil([&] { return done.load(); }, std::chrono::seconds(5)));
    worker.join();
    EXPECT_EQ(result, 10);
    ASSERT_EQ(r.got.size(), 2u);
    EXPECT_EQ(r.got[1].thread, r.thread());
}

TEST(Messages, NullTargetIsDropped) {
    EXPECT_FALSE(PostWindowMessage(nullptr, WM_SOUND_END));
    // The 0 for a missing target looks the same as a WindowProc that returned 0.
    EXPECT_EQ(SendWindowMessage(nullptr, WM_SOUND_END), 0);
}

TEST(Messages, NumbersAreTheFixedOnes) {
    // WM_COLOR_CHOSEN and WM_REPLAY share 2024, so one switch cannot hold both as cases.
    const std::pair<unsigned, unsigned> table[] = {
        {WM_KOB_RANGE, 1925},         {WM_KOB_STEP, 1926},        {WM_KOB_DONE, 1927},
        {WM_KOB_CANCELLED, 1928},     {WM_COLOR_CHOSEN, 2024},    {WM_DOWNLOAD_DONE, 1025},
        {WM_DOWNLOAD_PROGRESS, 1026}, {WM_SOUND_POSITION, 1725},  {WM_SOUND_RESET, 1726},
        {WM_SOUND_END, 1727},         {WM_REPLAY, 2024},          {WM_MEDIA_TICK, 2026},
        {WM_MEDIA_END, 2027},         {WM_PLAYER_HANDOVER, 2031}, {WM_UPDATE_PROBE, 2032}};
    for (auto [got, want] : table) EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace halvio
