#include "player/audio/time_stretcher.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>

#include "player/audio/sound_file.h"

namespace halvio {

namespace {
// 20 ms of input per feed: the stream asks for 20 ms blocks, so the stretcher stays a block ahead.
constexpr std::uint32_t kFeedMs = 20;
// Windows tuned for speech (shorter than the defaults, which suit music): less echo on syllables.
constexpr int kSequenceMs = 40;
constexpr int kSeekWindowMs = 15;
constexpr int kOverlapMs = 8;
}  // namespace

int SpeedQuarters(double speed) {
    if (!std::isfinite(speed)) return kSpeedQuartersNormal;
    const double quarters = std::round(speed * 4.0);
    return static_cast<int>(std::clamp(quarters, double(kSpeedQuartersMin), double(kSpeedQuartersMax)));
}

bool CanStretch(const SoundFormat& format) {
    return format.formatTag == kWaveFormatPcm && (format.bitsPerSample == 8 || format.bitsPerSample == 16) &&
           format.channels >= 1 && format.blockAlign == format.channels * format.bitsPerSample / 8 &&
           format.samplesPerSecond > 0;
}

CTimeStretcher::CTimeStretcher(const SoundFormat& format, int speedQuarters)
    : format_(format), speedQuarters_(speedQuarters), bytesPerSample_(format.bitsPerSample / 8) {
    Clear();
    std::uint64_t feed = std::uint64_t(format.samplesPerSecond) * kFeedMs / 1000 * format.blockAlign;
    raw_.resize(static_cast<std::size_t>(std::max<std::uint64_t>(feed, format.blockAlign)));
    samples_.resize(raw_.size() / bytesPerSample_);
}

CTimeStretcher::~CTimeStretcher() = default;

void CTimeStretcher::Clear() {
    // A new instance rather than clear(), which keeps some of the state of the sound before it: a
    // play from a position must give the same sound as a decode from there.
    touch_ = std::make_unique<soundtouch::SoundTouch>();
    touch_->setSampleRate(format_.samplesPerSecond);
    touch_->setChannels(format_.channels);
    touch_->setTempo(SpeedFromQuarters(speedQuarters_));
    touch_->setSetting(SETTING_SEQUENCE_MS, kSequenceMs);
    touch_->setSetting(SETTING_SEEKWINDOW_MS, kSeekWindowMs);
    touch_->setSetting(SETTING_OVERLAP_MS, kOverlapMs);
    dry_ = false;
}

SoundResult CTimeStretcher::Feed(CSoundFile* file) {
    std::uint32_t got = 0;
    const SoundResult r = file->Read(raw_.data(), static_cast<std::uint32_t>(raw_.size()), &got);
    if (r != kSoundOk) return r;
    got -= got % format_.blockAlign;
    const std::size_t count = got / bytesPerSample_;
    if (bytesPerSample_ == 2) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = static_cast<std::int16_t>(raw_[2 * i] | raw_[2 * i + 1] << 8);
            samples_[i] = v / 32768.0f;
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) samples_[i] = (raw_[i] - 128) / 128.0f;
    }
    if (count) touch_->putSamples(samples_.data(), static_cast<unsigned>(count / format_.channels));
    if (got < raw_.size()) {
        // What is still inside the stretcher's windows comes out with the flush.
        touch_->flush();
        dry_ = true;
    }
    return kSoundOk;
}

SoundResult CTimeStretcher::Read(CSoundFile* file, std::uint8_t* buffer, std::uint32_t bytes,
                                 std::uint32_t* bytesRead) {
    *bytesRead = 0;
    const unsigned channels = format_.channels;
    while (*bytesRead + format_.blockAlign <= bytes) {
        const unsigned wanted = (bytes - *bytesRead) / format_.blockAlign;
        if (touch_->numSamples() == 0) {
            if (dry_) break;
            const SoundResult r = Feed(file);
            if (r != kSoundOk) return r;
            continue;
        }
        const unsigned frames = std::min<unsigned>(
            {wanted, touch_->numSamples(), static_cast<unsigned>(samples_.size() / channels)});
        const unsigned got = touch_->receiveSamples(samples_.data(), frames);
        std::uint8_t* out = buffer + *bytesRead;
        for (unsigned i = 0; i < got * channels; ++i) {
            const float s = std::clamp(samples_[i], -1.0f, 1.0f);
            if (bytesPerSample_ == 2) {
                const auto v = static_cast<std::int16_t>(std::lround(s * 32767.0f));
                out[2 * i] = static_cast<std::uint8_t>(v & 0xFF);
                out[2 * i + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
            } else {
                out[i] = static_cast<std::uint8_t>(std::lround(s * 127.0f) + 128);
            }
        }
        *bytesRead += got * format_.blockAlign;
    }
    return kSoundOk;
}

}  // namespace halvio
