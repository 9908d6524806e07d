// DeferredReports: reports held back per thread until the outermost scope ends, then shown in
// order, so that a thread holding the output's lock never waits on the UI thread for a message.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "platform/message_sink.h"
#include "player/audio/deferred_reports.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;

// What the sink was shown, and on which thread.
class RecordingSink : public MessageSink {
public:
    void Show(const QString& text) override {
        std::lock_guard lock(mutex_);
        texts_.append(text);
        threads_.push_back(std::this_thread::get_id());
    }
    QStringList texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    QStringList texts_;
    std::vector<std::thread::id> threads_;
};

class DeferredReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = &ProcessMessageSink();
        SetProcessMessageSink(&sink_);
    }
    void TearDown() override { SetProcessMessageSink(previous_); }

    RecordingSink sink_;
    MessageSink* previous_ = nullptr;
};

TEST_F(DeferredReportsTest, AScopeHoldsItsThreadsReportsUntilTheOutermostEndsThenShowsThemInOrder) {
    ReportStep("before");
    EXPECT_EQ(sink_.texts(), QStringList{"before"});
    {
        DeferredReports outer;
        ReportStep("Lock");
        {
            DeferredReports inner;
            ReportStep("Read");
        }
        // The inner scope adds to the outer one.
        EXPECT_EQ(sink_.texts(), QStringList{"before"});
        ReportStep("Play");
    }
    EXPECT_EQ(sink_.texts(), (QStringList{"before", "Lock", "Read", "Play"}));

    // The thread has no scope left: reports show at once again, and a new scope holds them again.
    ReportStep("after");
    EXPECT_EQ(sink_.texts().size(), 5);
    {
        DeferredReports again;
        ReportStep("held");
        EXPECT_EQ(sink_.texts().size(), 5);
    }
    EXPECT_EQ(sink_.texts().last(), "held");
    // A scope with nothing in it shows nothing.
    { DeferredReports quiet; }
    EXPECT_EQ(sink_.texts().size(), 6);
}

TEST_F(DeferredReportsTest, AScopeOnOneThreadLeavesAnotherThreadsReportsAlone) {
    std::promise<void> reported, release;
    std::thread audio([&] {
        DeferredReports reports;
        ReportStep("audio");
        reported.set_value();
        release.get_future().wait();
    });
    reported.get_future().wait();
    // The audio thread's scope holds its own report, not this thread's.
    ReportStep("ui");
    EXPECT_EQ(sink_.texts(), QStringList{"ui"});
    {
        DeferredReports reports;
        release.set_value();
        audio.join();
    }
    // The audio thread's report came out when its scope ended, on that thread; this thread's scope
    // held nothing of it.
    EXPECT_EQ(sink_.texts(), (QStringList{"ui", "audio"}));
    ASSERT_EQ(sink_.threads().size(), 2u);
    EXPECT_EQ(sink_.threads()[0], std::this_thread::get_id());
    EXPECT_NE(sink_.threads()[1], std::this_thread::get_id());
}

// The case the scopes are for: a message box waits for the UI thread, and the UI thread waits for
// the output's lock, which the reporting thread holds. With the reports held back the lock is
// released first and the reports reach the UI thread through its event loop.
TEST_F(DeferredReportsTest, ReportsRaisedUnderALockReachAUiThreadWaitingForThatLock) {
    std::timed_mutex outputLock;
    struct Shown {
        QString text;
        bool lockFree;
    };
    std::vector<Shown> shown;  // UI thread only
    FunctionMessageSink onUi([&](const QString& text) {
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                const bool free = outputLock.try_lock();
                if (free) outputLock.unlock();
                shown.push_back({text, free});
            },
            Qt::BlockingQueuedConnection);
    });
    SetProcessMessageSink(&onUi);

    std::atomic<bool> locked{false};
    std::thread audio([&] {
        DeferredReports reports;
        std::lock_guard lock(outputLock);
        locked = true;
        ReportStep("Lock");
        ReportStep("Read");
        // Long enough for the UI thread to be waiting for the lock.
        std::this_thread::sleep_for(50ms);
    });
    while (!locked) std::this_thread::yield();
    // The UI thread waits for the lock and serves no events meanwhile.
    const bool gotLock = outputLock.try_lock_for(5s);
    EXPECT_TRUE(gotLock) << "the reporting thread kept the lock while it waited for the UI thread";
    if (gotLock) outputLock.unlock();
    EXPECT_TRUE(test::WaitUntil([&] { return shown.size() == 2; }, 5s));
    audio.join();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Lock");
    EXPECT_EQ(shown[1].text, "Read");
    EXPECT_TRUE(shown[0].lockFree && shown[1].lockFree);
}

}  // namespace
}  // namespace halvio
