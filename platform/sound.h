#pragma once

// Sound output over SDL2 in the streaming model the audio code is written against: a device opened
// on the default output for one PCM format, and a looping ring buffer whose play cursor advances
// as SDL's audio thread consumes it, with notification positions that signal a SoundEvent.
//
// Contract:
// - SoundDevice::Open, CreateBuffer and the destructors run on the thread that owns the player
//   (the UI thread). Every SoundBuffer operation may be called from any thread; the caller keeps
//   its own operations apart (one Lock at a time). SoundEvent may be used from any thread.
// - SDL's audio thread only copies from the ring, advances the cursor and schedules the event's
//   signals for the times the bytes at the notification positions are heard; it never blocks on
//   the caller.
// - Opening fails cleanly (kSoundNoDevice) when there is no output device or no audio driver.
// - Headless runs set SDL_AUDIODRIVER=disk: that driver keeps real time and writes everything it
//   plays (silence while no buffer plays) to SDL_DISKAUDIOFILE. SDL's dummy driver does not keep
//   real time; never time anything with it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace halvio {

// Result codes: 0 is success, failures are negative.
using SoundResult = int;
constexpr SoundResult kSoundOk = 0;
constexpr SoundResult kSoundFailed = -1;
constexpr SoundResult kSoundInvalidArg = -2;
constexpr SoundResult kSoundNotInitialised = -3;
constexpr SoundResult kSoundBufferTooSmall = -4;
constexpr SoundResult kSoundBufferLost = -5;
constexpr SoundResult kSoundNoDevice = -6;
constexpr SoundResult kSoundBadFormat = -7;

constexpr std::uint16_t kWaveFormatPcm = 1;
constexpr std::uint16_t kWaveFormatIeeeFloat = 3;

// A wave format record as RIFF files store it; extra holds the bytes after the 18-byte record.
struct SoundFormat {
    std::uint16_t formatTag = kWaveFormatPcm;
    std::uint16_t channels = 1;
    std::uint32_t samplesPerSecond = 8000;
    std::uint32_t avgBytesPerSecond = 16000;
    std::uint16_t blockAlign = 2;
    std::uint16_t bitsPerSample = 16;
    std::vector<std::uint8_t> extra;

    static SoundFormat Pcm(std::uint32_t samplesPerSecond, std::uint16_t channels, std::uint16_t bits);
    bool operator==(const SoundFormat&) const = default;
};

// A counting notification. Every Signal adds to the pending count and the waiter takes signals
// one at a time, so a waiter that wakes late still sees each notification position that was
// crossed. A signal may also be scheduled for a later time (sound handed to the device ahead of
// being heard): it counts as pending from then on. Interrupt is the waiter's quit request; it is
// sticky.
class SoundEvent {
public:
    using Clock = std::chrono::steady_clock;
    enum class Wake { Signalled, Interrupted, TimedOut };

    void Signal(unsigned count = 1);
    // Schedules count signals at due[0..count), which are in ascending order and not before earlier
    // scheduled ones.
    void SignalAt(const Clock::time_point* due, unsigned count);
    // Returns when at least `count` signals are pending, Clear was called during the wait, or
    // Interrupt was called (interrupt first); it does not take the signals, so that the waiter can
    // take them under its own lock (TryTake). After a Clear fewer than count may be pending.
    Wake Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt, unsigned count = 1);
    bool TryTake();
    // Drops pending and scheduled signals (a stopped buffer's notifications are stale).
    void Clear();
    // Drops only the scheduled signals: the sound they stand for will not be heard.
    void DropScheduled();
    void Interrupt();
    // Signals that are due now; scheduled ones that are not yet due do not count.
    unsigned pending() const;

private:
    void PromoteDue(Clock::time_point now) const;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    mutable unsigned pending_ = 0;
    mutable std::vector<Clock::time_point> scheduled_;  // ascending
    unsigned clears_ = 0;
    bool interrupted_ = false;
};

class SoundBuffer;

// A device is closed in the background once it and its buffers are gone (SDL's close waits for
// its output to drain). Returns when every such close has ended, for callers that need the output
// finished, such as a reader of the disk driver's file.
void WaitForSoundDevicesClosed();

class SoundDevice {
public:
    SoundDevice();
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Opens the default output in format (PCM 8/16/32 bits or float 32, 1 to 8 channels); SDL
    // converts to what the hardware takes. It plays silence until a buffer plays.
    SoundResult Open(const SoundFormat& format);
    bool isOpen() const;
    // SDL's text for the last failure, for diagnostics.
    const std::string& lastError() const { return lastError_; }

    // Creates a looping ring of bytes bytes (at least 4) in format. The device plays one buffer at
    // a time (a second one while the first exists fails); a buffer in another format than the
    // device's reopens the device in that format. A buffer keeps what it needs of the device
    // alive, so either may be destroyed first.
    SoundResult CreateBuffer(const SoundFormat& format, std::uint32_t bytes,
                             std::unique_ptr<SoundBuffer>* buffer);

    struct Core;

private:
    std::shared_ptr<Core> core_;
    std::string lastError_;
};

class SoundBuffer {
public:
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    std::uint32_t size() const;
    const SoundFormat& format() const;

    // Each offset (below size) signals event once as the play cursor passes it. Replaces earlier
    // positions; the event must outlive the buffer or the next call.
    SoundResult SetNotificationPositions(const std::vector<std::uint32_t>& offsets, SoundEvent* event);

    // Hands out the region [offset, offset + bytes) of the ring, split in two where it wraps
    // (second is then non-null); entire locks the whole ring. The bytes shown are the ring's
    // current contents; Unlock stores the first written1 and written2 bytes of each part. One lock
    // at a time.
    SoundResult Lock(std::uint32_t offset, std::uint32_t bytes, std::uint8_t** first, std::uint32_t* bytes1,
                     std::uint8_t** second, std::uint32_t* bytes2, bool entire = false);
    SoundResult Unlock(std::uint8_t* first, std::uint32_t written1, std::uint8_t* second,
                       std::uint32_t written2);

    SoundResult Play(bool looping);
    // After Stop returns the audio thread neither reads the ring nor signals any more.
    SoundResult Stop();
    bool IsPlaying() const;

    // The play cursor is the offset of the next byte to be heard: SDL takes a whole device period
    // at once, and of the period taken last only the part whose time has passed counts as played
    // (after what a hardware driver still held ahead of it).
    // The write cursor is where writing is safe again, one device period past what SDL has taken.
    SoundResult GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) const;
    SoundResult SetCurrentPosition(std::uint32_t play);

    // A buffer is lost when its device went away (unplugged, server gone). Restore reopens the
    // device; kSoundBufferLost means try again later. The ring's contents must be refilled after.
    bool IsLost() const;
    SoundResult Restore();

    struct Ring;

private:
    friend class SoundDevice;
    SoundBuffer(std::shared_ptr<SoundDevice::Core> core, std::unique_ptr<Ring> ring);

    std::shared_ptr<SoundDevice::Core> core_;
    std::unique_ptr<Ring> ring_;
};

}  // namespace halvio
