// platform/sound over SDL2's disk driver: real time, and a capture of what was played.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/sound.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;

class SoundBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        capture_ = dir_.filePath("capture.raw");
        // SDL's disk driver writes the played bytes to the file named here instead of to a sound
        // card. The name has to be set before the device opens, and the final 1 replaces the value
        // left by the previous test.
        setenv("SDL_DISKAUDIOFILE", capture_.toUtf8().constData(), 1);
    }
    QTemporaryDir dir_;
    QString capture_;
};

// The check is non-fatal because a fatal one cannot be used in a function that returns a value.
// After a failure the result may be null, so callers test it before use.
std::unique_ptr<SoundBuffer> MakeBuffer(SoundDevice *device, std::uint32_t bytes) {
    std::unique_ptr<SoundBuffer> buffer;
    EXPECT_EQ(device->CreateBuffer(SoundFormat::Pcm(8000, 1, 16), bytes, &buffer), kSoundOk);
    return buffer;
}

TEST_F(SoundBufferTest, PlaysTheRingOnceAndTheCaptureHoldsIt) {
    const std::uint32_t bytes = 8000;  // 250 ms
    QByteArray ramp(bytes, '\0');
    // The samples run from 1 to 4000. None is zero, so the start of the ramp stands out from the
    // silence around it.
    for (std::uint32_t i = 0; i < bytes / 2; ++i)
        reinterpret_cast<std::int16_t *>(ramp.data())[i] = std::int16_t(i + 1);
    {
        SoundDevice device;
        ASSERT_EQ(device.Open(SoundFormat::Pcm(8000, 1, 16)), kSoundOk) << device.lastError();
        auto buffer = MakeBuffer(&device, bytes);
        ASSERT_TRUE(buffer);
        std::uint8_t *p1 = nullptr, *p2 = nullptr;
        std::uint32_t n1 = 0, n2 = 0;
        // With the last argument true the lock covers the whole ring in one part, although offset
        // and size are given as 0.
        ASSERT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, true), kSoundOk);
        ASSERT_EQ(n1, bytes);
        std::memcpy(p1, ramp.constData(), bytes);
        ASSERT_EQ(buffer->Unlock(p1, n1, p2, 0), kSoundOk);

        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(buffer->Play(false), kSoundOk);
        EXPECT_TRUE(buffer->IsPlaying());
        while (buffer->IsPlaying() && clock.elapsed() < 3000) std::this_thread::sleep_for(5ms);
        EXPECT_FALSE(buffer->IsPlaying());
        // The disk driver keeps real time.
        EXPECT_GE(clock.elapsed(), 200);
        EXPECT_LE(clock.elapsed(), 600);
        // Starts at 1 so that the 0 expected below must have been written by the call: a finished
        // single play leaves the position at the start.
        std::uint32_t play = 1;
        buffer->GetCurrentPosition(&play, nullptr);
        EXPECT_EQ(play, 0u);
    }
    // The scope above destroys the buffer before its device. The capture is read after the wait,
    // when the device has closed and the file is complete.
    WaitForSoundDevicesClosed();
    const QByteArray captured = test::ReadFile(capture_);
    // The first 32 samples are enough to find the ramp, as its values do not repeat; the whole
    // ring is then compared from there.
    const qsizetype at = captured.indexOf(ramp.left(64));
    ASSERT_GE(at, 0);
    EXPECT_EQ(captured.mid(at, bytes), ramp);
    // Silence before and after.
    EXPECT_EQ(captured.left(at), QByteArray(at, '\0'));
    // With the check before it, this allows the ramp once and zeros elsewhere, so a block played
    // twice would fail here.
    EXPECT_EQ(captured.mid(at + bytes), QByteArray(captured.size() - at - bytes, '\0'));
}

TEST_F(SoundBufferTest, SignalsEachNotificationPositionAndNothingAfterStop) {
    // Held by pointer so that the test can end the buffer, then the device, and read the capture
    // while still running.
    auto device = std::make_unique<SoundDevice>();
    ASSERT_EQ(device->Open(SoundFormat::Pcm(8000, 1, 16)), kSoundOk);
    const std::uint32_t block = 320, blocks = 10;
    auto buffer = MakeBuffer(device.get(), block * blocks);
    ASSERT_TRUE(buffer);
    std::vector<std::uint32_t> positions;
    // A position is the last byte of its block: 319, 639 and so on up to 3199, the last byte of
    // the ring.
    for (std::uint32_t i = 0; i < blocks; ++i) positions.push_back((i + 1) * block - 1);
    SoundEvent event;
    ASSERT_EQ(buffer->SetNotificationPositions(positions, &event), kSoundOk);
    // Samples that are never silence, so that the capture shows how much of the ring was taken.
    std::uint8_t *first = nullptr, *second = nullptr;
    std::uint32_t bytes1 = 0, bytes2 = 0;
    ASSERT_EQ(buffer->Lock(0, 0, &first, &bytes1, &second, &bytes2, true), kSoundOk);
    // Both bytes of 257 are 1, so the sample reads the same in either byte order.
    for (std::uint32_t i = 0; i < bytes1 / 2; ++i) reinterpret_cast<std::int16_t *>(first)[i] = 257;
    ASSERT_EQ(buffer->Unlock(first, bytes1, second, 0), kSoundOk);

    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(buffer->Play(true), kSoundOk);
    // Taken late on purpose: the count keeps every crossing.
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(buffer->Stop(), kSoundOk);
    const qint64 elapsed = clock.elapsed();
    const unsigned crossings = event.pending();
    // One block is 20 ms: never more crossings than time allows.
    EXPECT_LE(double(crossings), double(elapsed) / 20.0 + 2.0);
    event.Clear();
    std::this_thread::sleep_for(100ms);
    // Nothing may be counted after Stop, not even a crossing that was already scheduled when the
    // sound was cut off.
    EXPECT_EQ(event.pending(), 0u);
    EXPECT_EQ(event.Wait(10ms), SoundEvent::Wake::TimedOut);
    event.Interrupt();
    EXPECT_EQ(event.Wait(), SoundEvent::Wake::Interrupted);
    buffer.reset();
    device.reset();
    WaitForSoundDevicesClosed();

    // Every block the device took was counted, however late the audio thread ran on a loaded
    // machine: only the last period (100 ms, five blocks) may be taken and not yet heard.
    const QByteArray captured = test::ReadFile(capture_);
    // Counts the bytes of the ring that reached the capture, in steps of one sample.
    qsizetype taken = 0;
    for (qsizetype i = 0; i + 1 < captured.size(); i += 2)
        if (*reinterpret_cast<const std::int16_t *>(captured.constData() + i) == 257) taken += 2;
    const double takenBlocks = double(taken) / block;
    EXPECT_GT(takenBlocks, 0.0);
    // With 24 blocks taken, between 18 and 25 crossings are accepted: five blocks may be waiting
    // in the last period, and one is left for rounding at either end.
    EXPECT_LE(double(crossings), takenBlocks + 1.0);
    EXPECT_GE(double(crossings), takenBlocks - 6.0);
}

TEST(SoundEventTest, ScheduledSignalsCountFromTheirTimeAndClearWakesACountingWaiter) {
    using Clock = SoundEvent::Clock;
    SoundEvent event;
    const Clock::time_point past = Clock::now() - 1ms;
    const Clock::time_point later = Clock::now() + 1h;
    const Clock::time_point dues[] = {past, later};
    event.SignalAt(dues, 2);
    // Only the one whose time has come is pending; waiting for both runs into the time-out.
    EXPECT_EQ(event.pending(), 1u);
    // The second argument is how many signals must be due. Wait does not use them up, which is why
    // TryTake still finds one after the successful wait below.
    EXPECT_EQ(event.Wait(10ms, 2), SoundEvent::Wake::TimedOut);
    EXPECT_EQ(event.Wait(10ms, 1), SoundEvent::Wake::Signalled);
    EXPECT_TRUE(event.TryTake());
    EXPECT_FALSE(event.TryTake());

    // Cut-off sound: the due signal stays, the later one goes.
    event.Clear();
    event.SignalAt(dues, 2);
    event.DropScheduled();
    event.Signal();
    // One signal that was already due and one given by Signal; the entry an hour ahead is gone.
    EXPECT_EQ(event.pending(), 2u);

    // A waiter for more signals than are due would sleep until the later one; a stop (Clear)
    // wakes it to count again.
    event.Clear();
    // Passes just the second time, an hour ahead, so the waiter has nothing due.
    event.SignalAt(dues + 1, 1);
    auto waiter = std::async(std::launch::async, [&] { return event.Wait(std::nullopt, 1); });
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    event.Clear();
    ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
    // Signalled comes back although nothing is pending. A caller must therefore look at the count
    // after waking and not assume that a signal is there to take.
    EXPECT_EQ(waiter.get(), SoundEvent::Wake::Signalled);
    EXPECT_EQ(event.pending(), 0u);
    event.Interrupt();
    // An interrupt ends the wait even though the three signals asked for never came.
    EXPECT_EQ(event.Wait(std::nullopt, 3), SoundEvent::Wake::Interrupted);
}

TEST_F(SoundBufferTest, LockSplitsAtTheWrapAndUnlockStoresBothParts) {
    SoundDevice device;
    ASSERT_EQ(device.Open(SoundFormat::Pcm(8000, 1, 16)), kSoundOk);
    auto buffer = MakeBuffer(&device, 100);
    ASSERT_TRUE(buffer);
    std::uint8_t *p1 = nullptr, *p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    // From offset 80 in a ring of 100 there are 20 bytes up to the end; the other 20 of the 40
    // asked for continue at the start, in the second part.
    ASSERT_EQ(buffer->Lock(80, 40, &p1, &n1, &p2, &n2), kSoundOk);
    EXPECT_EQ(n1, 20u);
    EXPECT_EQ(n2, 20u);
    ASSERT_NE(p2, nullptr);
    std::memset(p1, 1, n1);
    std::memset(p2, 2, n2);
    // One lock at a time.
    std::uint8_t *q = nullptr;
    std::uint32_t m = 0;
    // The first lock is still held, so this must fail; which error code it gives is left open.
    EXPECT_NE(buffer->Lock(0, 10, &q, &m, nullptr, nullptr), kSoundOk);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), kSoundOk);

    ASSERT_EQ(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, true), kSoundOk);
    ASSERT_EQ(n1, 100u);
    EXPECT_EQ(p2, nullptr);
    // The second part landed at bytes 0 to 19 and the first at 80 to 99. The 60 bytes between were
    // not locked and still hold the zeros of a new buffer.
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(p1), 100),
              QByteArray(20, 2) + QByteArray(60, 0) + QByteArray(20, 1));
    // Zero bytes written still releases the lock.
    EXPECT_EQ(buffer->Unlock(p1, 0, nullptr, 0), kSoundOk);
}

TEST_F(SoundBufferTest, RefusesWhatItCannotPlay) {
    SoundDevice device;
    ASSERT_EQ(device.Open(SoundFormat::Pcm(8000, 1, 16)), kSoundOk);
    std::unique_ptr<SoundBuffer> buffer;
    // Two bytes are a single sample, too little for a ring.
    EXPECT_EQ(device.CreateBuffer(SoundFormat::Pcm(8000, 1, 16), 2, &buffer), kSoundBufferTooSmall);
    SoundFormat adpcm = SoundFormat::Pcm(8000, 1, 4);
    adpcm.formatTag = 2;
    // The size would do, so the refusal concerns the format; the output pointer stays null.
    EXPECT_EQ(device.CreateBuffer(adpcm, 3200, &buffer), kSoundBadFormat);
    EXPECT_EQ(buffer, nullptr);
    // One buffer at a time.
    auto first = MakeBuffer(&device, 320);
    EXPECT_EQ(device.CreateBuffer(SoundFormat::Pcm(8000, 1, 16), 320, &buffer), kSoundFailed);
    // Destroying the buffer frees its place on the device, so the same request now succeeds.
    first.reset();
    EXPECT_EQ(device.CreateBuffer(SoundFormat::Pcm(8000, 1, 16), 320, &buffer), kSoundOk);
}

TEST_F(SoundBufferTest, OpeningWithoutAnOutputFailsCleanly) {
    const QByteArray saved = qgetenv("SDL_AUDIODRIVER");
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        SoundDevice device;
        EXPECT_EQ(device.Open(SoundFormat::Pcm(8000, 1, 16)), kSoundNoDevice);
        EXPECT_FALSE(device.isOpen());
        EXPECT_FALSE(device.lastError().empty());
        std::unique_ptr<SoundBuffer> buffer;
        // A device that failed to open can still be called and reports that it is not initialised.
        EXPECT_EQ(device.CreateBuffer(SoundFormat::Pcm(8000, 1, 16), 320, &buffer), kSoundNotInitialised);
    }
    // The driver name must be back before the next Open, which shows that an earlier failure does
    // not keep later devices from opening.
    setenv("SDL_AUDIODRIVER", saved.constData(), 1);
    SoundDevice device;
    EXPECT_EQ(device.Open(SoundFormat::Pcm(8000, 1, 16)), kSoundOk) << device.lastError();
}

}  // namespace
}  // namespace halvio
