#include "platform/sound.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <thread>

namespace halvio {

SoundFormat SoundFormat::Pcm(std::uint32_t samplesPerSecond, std::uint16_t channels, std::uint16_t bits) {
    SoundFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = channels;
    f.samplesPerSecond = samplesPerSecond;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.avgBytesPerSecond = samplesPerSecond * f.blockAlign;
    return f;
}

// --- SoundEvent -----------------------------------------------------------------------------------

void SoundEvent::Signal(unsigned count) {
    if (count == 0) return;
    {
        std::lock_guard lock(mutex_);
        pending_ += count;
    }
    cv_.notify_all();
}

void SoundEvent::SignalAt(const Clock::time_point* due, unsigned count) {
    if (count == 0) return;
    {
        std::lock_guard lock(mutex_);
        scheduled_.insert(scheduled_.end(), due, due + count);
    }
    // A waiter sleeping without a deadline learns of the first due time.
    cv_.notify_all();
}

void SoundEvent::PromoteDue(Clock::time_point now) const {
    auto firstLater = std::upper_bound(scheduled_.begin(), scheduled_.end(), now);
    pending_ += static_cast<unsigned>(firstLater - scheduled_.begin());
    scheduled_.erase(scheduled_.begin(), firstLater);
}

SoundEvent::Wake SoundEvent::Wait(std::optional<std::chrono::milliseconds> timeout, unsigned count) {
    count = std::max(count, 1u);
    std::unique_lock lock(mutex_);
    const unsigned clears = clears_;
    const std::optional<Clock::time_point> deadline =
        timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
    for (;;) {
        const Clock::time_point now = Clock::now();
        PromoteDue(now);
        if (interrupted_) return Wake::Interrupted;
        if (pending_ >= count || clears_ != clears) return Wake::Signalled;
        if (deadline && now >= *deadline) return Wake::TimedOut;
        // Sleep until the signal that completes the count is due, or the caller's deadline.
        std::optional<Clock::time_point> until = deadline;
        const unsigned missing = count - pending_;
        if (scheduled_.size() >= missing && (!until || scheduled_[missing - 1] < *until))
            until = scheduled_[missing - 1];
        if (until)
            cv_.wait_until(lock, *until);
        else
            cv_.wait(lock);
    }
}

bool SoundEvent::TryTake() {
    std::lock_guard lock(mutex_);
    PromoteDue(Clock::now());
    if (pending_ == 0) return false;
    --pending_;
    return true;
}

void SoundEvent::Clear() {
    {
        std::lock_guard lock(mutex_);
        pending_ = 0;
        scheduled_.clear();
        ++clears_;
    }
    cv_.notify_all();
}

void SoundEvent::DropScheduled() {
    std::lock_guard lock(mutex_);
    PromoteDue(Clock::now());
    scheduled_.clear();
}

void SoundEvent::Interrupt() {
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    cv_.notify_all();
}

unsigned SoundEvent::pending() const {
    std::lock_guard lock(mutex_);
    PromoteDue(Clock::now());
    return pending_;
}

// --- device core ----------------------------------------------------------------------------------

struct SoundBuffer::Ring {
    SoundFormat format;
    std::vector<std::uint8_t> data;
    std::uint8_t silence = 0;
    std::uint32_t cursor = 0;  // next byte SDL takes
    // Ring bytes SDL took in its last callback and when: they are heard from then on, in real time.
    std::uint32_t lastTaken = 0;
    SoundEvent::Clock::time_point takenAt;
    bool playing = false;
    bool looping = false;
    std::vector<std::uint32_t> notify;  // sorted offsets
    SoundEvent* event = nullptr;
    // The locked region: the caller writes into staging, Unlock copies it into the ring.
    bool locked = false;
    std::uint32_t lockOffset = 0;
    std::uint32_t lockBytes1 = 0;
    std::uint32_t lockBytes2 = 0;
    std::vector<std::uint8_t> staging;
};

namespace {

// SDL's sample format for a wave format, or 0 when SDL cannot play it.
SDL_AudioFormat SdlFormat(const SoundFormat& f) {
    if (f.channels < 1 || f.channels > 8) return 0;
    if (f.blockAlign != f.channels * f.bitsPerSample / 8 || f.samplesPerSecond == 0) return 0;
    if (f.formatTag == kWaveFormatPcm) {
        switch (f.bitsPerSample) {
            case 8:
                return AUDIO_U8;
            case 16:
                return AUDIO_S16LSB;
            case 32:
                return AUDIO_S32LSB;
            default:
                return 0;
        }
    }
    if (f.formatTag == kWaveFormatIeeeFloat && f.bitsPerSample == 32) return AUDIO_F32LSB;
    return 0;
}

std::uint8_t SilenceOf(const SoundFormat& f) {
    return f.formatTag == kWaveFormatPcm && f.bitsPerSample == 8 ? 0x80 : 0;
}

// Opening, closing and the audio subsystem's start and end are kept to one thread at a time.
std::mutex& SdlAudioMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

struct SoundDevice::Core {
    // Guards id, format, ring and everything in the attached ring. The audio callback takes it
    // only for the copy; SDL_CloseAudioDevice is never called with it held.
    std::mutex mutex;
    SDL_AudioDeviceID id = 0;
    SoundFormat format;
    std::uint32_t periodBytes = 0;
    // Bytes a driver that feeds hardware still holds ahead of a period when SDL takes it: about
    // one more period. The disk and dummy drivers hold none (the disk driver writes each period
    // out as it is taken).
    std::uint32_t queuedBytes = 0;
    SoundBuffer::Ring* ring = nullptr;
    // Due times of the notifications crossed in one callback; kept to spare the audio thread an
    // allocation per period.
    std::vector<SoundEvent::Clock::time_point> dues;
    bool subsystem = false;

    ~Core() {
        CloseDevice();
        std::lock_guard sdl(SdlAudioMutex());
        if (subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool InitSubsystem(std::string* error);
    bool InitSubsystemNow(std::string* error) {
        if (subsystem) return true;
        std::lock_guard sdl(SdlAudioMutex());
        // The player's own signal handling stays in charge.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *error = SDL_GetError();
            return false;
        }
        subsystem = true;
        return true;
    }

    SoundResult OpenDevice(const SoundFormat& f, std::string* error) {
        const SDL_AudioFormat sdlFormat = SdlFormat(f);
        if (!sdlFormat) return kSoundBadFormat;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(f.samplesPerSecond);
        want.format = sdlFormat;
        want.channels = static_cast<Uint8>(f.channels);
        // A 100 ms period: five notification blocks of the speech stream per callback, a tenth of
        // the wake-ups of one block per callback. The notifications are scheduled for the time
        // their bytes are heard, so the larger period moves no report ahead of the sound.
        want.samples = static_cast<Uint16>(std::clamp<std::uint32_t>(f.samplesPerSecond / 10, 16, 8192));
        want.callback = &Core::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        std::unique_lock sdl(SdlAudioMutex());
        // No allowed changes: SDL converts to whatever the hardware takes, the callback sees f.
        const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        sdl.unlock();
        if (dev == 0) {
            *error = SDL_GetError();
            return kSoundNoDevice;
        }
        {
            std::lock_guard lock(mutex);
            id = dev;
            format = f;
            periodBytes = static_cast<std::uint32_t>(have.samples) * f.blockAlign;
            const char* driver = SDL_GetCurrentAudioDriver();
            const bool direct =
                driver && (std::strcmp(driver, "disk") == 0 || std::strcmp(driver, "dummy") == 0);
            queuedBytes = direct ? 0 : periodBytes;
        }
        SDL_PauseAudioDevice(dev, 0);
        return kSoundOk;
    }

    void CloseDevice() {
        SDL_AudioDeviceID dev;
        {
            std::lock_guard lock(mutex);
            dev = id;
            id = 0;
        }
        if (!dev) return;
        std::lock_guard sdl(SdlAudioMutex());
        SDL_CloseAudioDevice(dev);
    }

    static void SDLCALL Callback(void* user, Uint8* out, int len) {
        const SoundEvent::Clock::time_point now = SoundEvent::Clock::now();
        auto* core = static_cast<Core*>(user);
        std::lock_guard lock(core->mutex);
        SoundBuffer::Ring* r = core->ring;
        auto total = static_cast<std::uint32_t>(len);
        if (!r || !r->playing || r->data.empty()) {
            std::memset(out, SilenceOf(core->format), total);
            return;
        }
        const auto size = static_cast<std::uint32_t>(r->data.size());
        const double nsPerByte = 1e9 / std::max<std::uint32_t>(r->format.avgBytesPerSecond, 1);
        core->dues.clear();
        std::uint32_t done = 0;
        while (done < total) {
            if (!r->playing) {
                std::memset(out + done, r->silence, total - done);
                break;
            }
            const std::uint32_t piece = std::min(total - done, size - r->cursor);
            std::memcpy(out + done, r->data.data() + r->cursor, piece);
            auto lo = std::lower_bound(r->notify.begin(), r->notify.end(), r->cursor);
            auto hi = std::lower_bound(lo, r->notify.end(), r->cursor + piece);
            // A position is passed once the byte at it has been heard.
            for (auto it = lo; it != hi; ++it) {
                const double heardBytes = double(core->queuedBytes + done + (*it - r->cursor) + 1);
                core->dues.push_back(now + std::chrono::nanoseconds(std::int64_t(heardBytes * nsPerByte)));
            }
            r->cursor += piece;
            done += piece;
            if (r->cursor == size) {
                r->cursor = 0;
                if (!r->looping) r->playing = false;
            }
        }
        r->lastTaken = done;
        r->takenAt = now;
        // Signalled under the lock: a buffer's owner may give up the event right after the buffer.
        if (!core->dues.empty() && r->event)
            r->event->SignalAt(core->dues.data(), static_cast<unsigned>(core->dues.size()));
    }
};

namespace {

// SDL's close waits for the audio thread to end its period and then drain two more: the device
// is closed on a thread of its own, so that the owner does not wait for the drain. The core goes
// with it, since the audio thread calls back into it until the close returns.
class DeviceCloser {
public:
    static DeviceCloser& Instance() {
        static DeviceCloser closer;
        return closer;
    }

    void Release(SoundDevice::Core* core) {
        std::lock_guard lock(mutex_);
        queue_.push_back(core);
        if (!thread_.joinable()) thread_ = std::thread(&DeviceCloser::Run, this);
        cv_.notify_all();
    }

    void WaitUntilIdle() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

    ~DeviceCloser() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (queue_.empty()) return;
            SoundDevice::Core* core = queue_.front();
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            delete core;
            lock.lock();
            busy_ = false;
            cv_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<SoundDevice::Core*> queue_;
    std::thread thread_;
    bool busy_ = false;
    bool quit_ = false;
};

}  // namespace

void WaitForSoundDevicesClosed() { DeviceCloser::Instance().WaitUntilIdle(); }

bool SoundDevice::Core::InitSubsystem(std::string* error) {
    // A device given up a moment ago may still hold the subsystem: a fresh start must see the
    // drivers as they are now.
    WaitForSoundDevicesClosed();
    return InitSubsystemNow(error);
}

// --- SoundDevice ----------------------------------------------------------------------------------

SoundDevice::SoundDevice() = default;

SoundDevice::~SoundDevice() = default;

SoundResult SoundDevice::Open(const SoundFormat& format) {
    core_.reset();
    std::shared_ptr<Core> core(new Core, [](Core* c) { DeviceCloser::Instance().Release(c); });
    if (!core->InitSubsystem(&lastError_)) return kSoundNoDevice;
    const SoundResult r = core->OpenDevice(format, &lastError_);
    if (r != kSoundOk) return r;
    core_ = std::move(core);
    return kSoundOk;
}

bool SoundDevice::isOpen() const {
    if (!core_) return false;
    std::lock_guard lock(core_->mutex);
    return core_->id != 0;
}

SoundResult SoundDevice::CreateBuffer(const SoundFormat& format, std::uint32_t bytes,
                                      std::unique_ptr<SoundBuffer>* buffer) {
    if (!buffer) return kSoundInvalidArg;
    buffer->reset();
    if (!core_) return kSoundNotInitialised;
    if (!SdlFormat(format)) return kSoundBadFormat;
    if (bytes < 4) return kSoundBufferTooSmall;
    if (bytes % format.blockAlign != 0) return kSoundInvalidArg;
    bool reopen;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->ring) return kSoundFailed;
        reopen = core_->id == 0 || !(core_->format == format);
    }
    if (reopen) {
        core_->CloseDevice();
        const SoundResult r = core_->OpenDevice(format, &lastError_);
        if (r != kSoundOk) return r;
    }
    auto ring = std::make_unique<SoundBuffer::Ring>();
    ring->format = format;
    ring->silence = SilenceOf(format);
    ring->data.assign(bytes, ring->silence);
    {
        std::lock_guard lock(core_->mutex);
        core_->ring = ring.get();
    }
    buffer->reset(new SoundBuffer(core_, std::move(ring)));
    return kSoundOk;
}

// --- SoundBuffer ----------------------------------------------------------------------------------

SoundBuffer::SoundBuffer(std::shared_ptr<SoundDevice::Core> core, std::unique_ptr<Ring> ring)
    : core_(std::move(core)), ring_(std::move(ring)) {}

SoundBuffer::~SoundBuffer() {
    std::lock_guard lock(core_->mutex);
    if (core_->ring == ring_.get()) core_->ring = nullptr;
}

std::uint32_t SoundBuffer::size() const { return static_cast<std::uint32_t>(ring_->data.size()); }

const SoundFormat& SoundBuffer::format() const { return ring_->format; }

SoundResult SoundBuffer::SetNotificationPositions(const std::vector<std::uint32_t>& offsets,
                                                  SoundEvent* event) {
    if (!event && !offsets.empty()) return kSoundInvalidArg;
    for (std::uint32_t o : offsets)
        if (o >= size()) return kSoundInvalidArg;
    std::vector<std::uint32_t> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    std::lock_guard lock(core_->mutex);
    if (ring_->playing) return kSoundFailed;
    ring_->notify = std::move(sorted);
    ring_->event = event;
    return kSoundOk;
}

SoundResult SoundBuffer::Lock(std::uint32_t offset, std::uint32_t bytes, std::uint8_t** first,
                              std::uint32_t* bytes1, std::uint8_t** second, std::uint32_t* bytes2,
                              bool entire) {
    if (!first || !bytes1) return kSoundInvalidArg;
    const std::uint32_t n = size();
    if (entire) {
        offset = 0;
        bytes = n;
    }
    if (offset >= n || bytes == 0 || bytes > n) return kSoundInvalidArg;
    std::lock_guard lock(core_->mutex);
    Ring& r = *ring_;
    if (r.locked) return kSoundFailed;
    const std::uint32_t part1 = std::min(bytes, n - offset);
    const std::uint32_t part2 = bytes - part1;
    if (part2 && (!second || !bytes2)) return kSoundInvalidArg;
    r.staging.resize(bytes);
    std::memcpy(r.staging.data(), r.data.data() + offset, part1);
    if (part2) std::memcpy(r.staging.data() + part1, r.data.data(), part2);
    r.locked = true;
    r.lockOffset = offset;
    r.lockBytes1 = part1;
    r.lockBytes2 = part2;
    *first = r.staging.data();
    *bytes1 = part1;
    if (second) *second = part2 ? r.staging.data() + part1 : nullptr;
    if (bytes2) *bytes2 = part2;
    return kSoundOk;
}

SoundResult SoundBuffer::Unlock(std::uint8_t* first, std::uint32_t written1, std::uint8_t* second,
                                std::uint32_t written2) {
    std::lock_guard lock(core_->mutex);
    Ring& r = *ring_;
    if (!r.locked || first != r.staging.data()) return kSoundInvalidArg;
    if (written1 > r.lockBytes1 || written2 > r.lockBytes2) return kSoundInvalidArg;
    if (written2 && second != r.staging.data() + r.lockBytes1) return kSoundInvalidArg;
    std::memcpy(r.data.data() + r.lockOffset, r.staging.data(), written1);
    if (written2) std::memcpy(r.data.data(), r.staging.data() + r.lockBytes1, written2);
    r.locked = false;
    return kSoundOk;
}

SoundResult SoundBuffer::Play(bool looping) {
    std::lock_guard lock(core_->mutex);
    if (core_->ring != ring_.get() || core_->id == 0) return kSoundBufferLost;
    ring_->looping = looping;
    ring_->playing = true;
    return kSoundOk;
}

SoundResult SoundBuffer::Stop() {
    std::lock_guard lock(core_->mutex);
    ring_->playing = false;
    ring_->lastTaken = 0;
    // What SDL took but has not been heard yet is cut off: its positions are never passed.
    if (ring_->event) ring_->event->DropScheduled();
    return kSoundOk;
}

bool SoundBuffer::IsPlaying() const {
    std::lock_guard lock(core_->mutex);
    if (!ring_->playing || core_->id == 0) return false;
    return SDL_GetAudioDeviceStatus(core_->id) != SDL_AUDIO_STOPPED;
}

SoundResult SoundBuffer::GetCurrentPosition(std::uint32_t* play, std::uint32_t* write) const {
    std::lock_guard lock(core_->mutex);
    const Ring& r = *ring_;
    const std::uint32_t n = size();
    if (play) {
        std::uint32_t unheard = 0;
        if (r.playing && r.lastTaken) {
            const double elapsed =
                std::chrono::duration<double>(SoundEvent::Clock::now() - r.takenAt).count();
            const double heard = elapsed * r.format.avgBytesPerSecond;
            const std::uint32_t ahead = r.lastTaken + core_->queuedBytes;
            if (heard < ahead) {
                unheard = ahead - static_cast<std::uint32_t>(heard);
                unheard -= unheard % r.format.blockAlign;
            }
        }
        *play = (r.cursor + n - unheard % n) % n;
    }
    if (write) *write = (r.cursor + core_->periodBytes) % n;
    return kSoundOk;
}

SoundResult SoundBuffer::SetCurrentPosition(std::uint32_t play) {
    if (play >= size()) return kSoundInvalidArg;
    std::lock_guard lock(core_->mutex);
    ring_->cursor = play - play % ring_->format.blockAlign;
    ring_->lastTaken = 0;
    return kSoundOk;
}

bool SoundBuffer::IsLost() const {
    std::lock_guard lock(core_->mutex);
    return core_->id == 0 || SDL_GetAudioDeviceStatus(core_->id) == SDL_AUDIO_STOPPED;
}

SoundResult SoundBuffer::Restore() {
    if (!IsLost()) return kSoundOk;
    core_->CloseDevice();
    std::string error;
    if (core_->OpenDevice(ring_->format, &error) != kSoundOk) return kSoundBufferLost;
    return kSoundOk;
}

}  // namespace halvio
