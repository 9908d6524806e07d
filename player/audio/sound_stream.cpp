/*
 * Moves speech data from a sound file into a looping sound buffer, through a time stretcher when
 * the speed is not 1.0x, and keeps count of how much of the track has been heard. Bulk fills and
 * single-block refills both get their data from ReadTrack and both restore a lost buffer first. A
 * refill writes at nextWrite_, while progress is worked out separately from how far the play
 * cursor has moved since the last refill. A fill leaves those counters alone; Reset zeroes them.
 */
#include "player/audio/sound_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "player/audio/deferred_reports.h"

namespace halvio {

namespace {
// A device that stays away this long is given up; trying for ever would hang the thread.
constexpr int kRestoreAttempts = 100;
constexpr auto kRestoreRetry = std::chrono::milliseconds(10);
}  // namespace

// Multiplying before dividing, in 64 bits, keeps the fraction and cannot overflow. At 11025 Hz,
// 16-bit mono, 11025 x 2 x 2 / 100 gives 441, which is cut to 440 so that no sample is split
// between blocks. A block align of 0 gives 0 and never reaches the modulo.
std::uint32_t StreamBlockSize(const SoundFormat& format) {
    if (format.blockAlign == 0) return 0;
    std::uint64_t block = std::uint64_t(format.samplesPerSecond) * format.blockAlign * 2 / 100;
    // The buffer of kStreamBlocks blocks must stay addressable with 32 bits; capped or not, a block
    // is whole sample frames.
    block = std::min<std::uint64_t>(block, 0x7FFFFFFFu / kStreamBlocks);
    block -= block % format.blockAlign;
    return static_cast<std::uint32_t>(block);
}

// The sizes and the silence byte are read through buffer_ and file_, as the parameters are already
// moved from; this relies on those two members being declared first. 8-bit PCM is unsigned, so its
// silence is the midpoint 0x80.
CSoundStream::CSoundStream(std::unique_ptr<SoundBuffer> buffer, std::unique_ptr<CSoundFile> file,
                           std::uint32_t blockSize, SoundEvent* event)
    : buffer_(std::move(buffer)),
      file_(std::move(file)),
      event_(event),
      bufferSize_(buffer_->size()),
      blockSize_(blockSize),
      trackSize_(file_->GetSize()),
      silenceByte_(file_->format().formatTag == kWaveFormatPcm && file_->format().bitsPerSample == 8 ? 0x80
                                                                                                     : 0) {
    FillBufferWithSound(0);
    buffer_->SetCurrentPosition(0);
}

// Stops the buffer directly rather than through Stop(), so event_ is not touched during
// destruction.
CSoundStream::~CSoundStream() {
    if (buffer_) buffer_->Stop();
}

SoundResult CSoundStream::RestoreBuffer(bool* restored) {
    *restored = false;
    if (!buffer_->IsLost()) return kSoundOk;
    // Only kSoundBufferLost is worth another try; other errors return at once. 100 tries 10 ms
    // apart block the caller for about a second at most, not counting the Restore calls
    // themselves.
    for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
        const SoundResult r = buffer_->Restore();
        if (r == kSoundOk) {
            *restored = true;
            return kSoundOk;
        }
        if (r != kSoundBufferLost) return r;
        std::this_thread::sleep_for(kRestoreRetry);
    }
    return kSoundBufferLost;
}

SoundResult CSoundStream::FillBufferWithSound(unsigned startMs) {
    bool restored = false;
    SoundResult r = RestoreBuffer(&restored);
    if (r != kSoundOk) {
        ReportStep(QStringLiteral("RestoreBuffer"));
        return r;
    }
    std::uint8_t* data = nullptr;
    std::uint32_t bytes = 0;
    r = buffer_->Lock(0, bufferSize_, &data, &bytes, nullptr, nullptr, true);
    if (r != kSoundOk) {
        ReportStep(QStringLiteral("Lock"));
        return r;
    }
    // The rewind comes first, then the pending position, which the next Read applies. The
    // stretcher is emptied as well, or sound from the old position would be heard at the start of
    // the new one.
    file_->ResetFile();
    if (startMs != 0) file_->SetPendingPosition(startMs);
    if (stretcher_) stretcher_->Clear();
    std::uint32_t got = 0;
    r = ReadTrack(data, bytes, &got);
    if (r != kSoundOk) {
        buffer_->Unlock(data, 0, nullptr, 0);
        ReportStep(QStringLiteral("Read"));
        return r;
    }
    // The file running dry here does not turn silence mode on; the next refill finds it dry.
    if (got < bytes) std::memset(data + got, silenceByte_, bytes - got);
    return buffer_->Unlock(data, bytes, nullptr, 0);
}

SoundResult CSoundStream::HandleWaveStreamNotification(bool) {
    if (!buffer_ || !file_) return kSoundNotInitialised;
    bool restored = false;
    SoundResult r = RestoreBuffer(&restored);
    if (r != kSoundOk) {
        ReportStep(QStringLiteral("RestoreBuffer"));
        return r;
    }
    if (restored) {
        r = FillBufferWithSound(0);
        if (r != kSoundOk) ReportStep(QStringLiteral("FillBufferWithSound"));
        return r;
    }

    std::uint8_t* block = nullptr;
    std::uint8_t* second = nullptr;
    std::uint32_t bytes = 0;
    std::uint32_t bytes2 = 0;
    r = buffer_->Lock(nextWrite_, blockSize_, &block, &bytes, &second, &bytes2);
    if (r != kSoundOk) {
        ReportStep(QStringLiteral("Lock"));
        return r;
    }
    // nextWrite_ advances by blockSize_ modulo bufferSize_, so in a buffer of whole blocks a
    // locked block lies in one piece. A second piece means the sizes do not fit, and nothing is
    // written.
    if (second) {
        buffer_->Unlock(block, 0, second, 0);
        ReportStep(QStringLiteral("pDSLockedBuffer2 is NULL"));
        return kSoundFailed;
    }
    if (silence_) {
        std::memset(block, silenceByte_, bytes);
    } else {
        std::uint32_t got = 0;
        r = ReadTrack(block, bytes, &got);
        if (r != kSoundOk) {
            buffer_->Unlock(block, 0, nullptr, 0);
            ReportStep(QStringLiteral("Read"));
            return r;
        }
        // A track that ends exactly on a block boundary gets here one refill later, with got at 0
        // and a whole block of silence.
        if (got < bytes) {
            std::memset(block + got, silenceByte_, bytes - got);
            silence_ = true;
        }
    }
    buffer_->Unlock(block, bytes, nullptr, 0);

    std::uint32_t cursor = 0;
    r = buffer_->GetCurrentPosition(&cursor, nullptr);
    if (r != kSoundOk) {
        ReportStep(QStringLiteral("GetCurrentPosition"));
        return r;
    }
    // The cursor wraps at the buffer's end: from 31840 to 160 in 32000 bytes is 32000 - 31840 +
    // 160 = 320 played. This holds only while less than a full buffer plays between two calls.
    const std::uint32_t played =
        cursor >= lastPlayCursor_ ? cursor - lastPlayCursor_ : bufferSize_ - lastPlayCursor_ + cursor;
    // Silence mode alone does not end the track, since the buffer still holds unheard sound when
    // the file runs dry. Progress is tested before this call's bytes are added, so the stop comes
    // one notification after the total is reached.
    if (silence_ && playProgress_ >= trackSize_) {
        Stop();
        file_->FileClose();
    }
    lastPlayCursor_ = cursor;
    // The remainder carries over so that rounding does not build up: 322 bytes at 5 quarters make
    // 1610, counted as 402 bytes with 2 quarters kept.
    const std::uint64_t quarters = std::uint64_t(played) * std::uint32_t(speedQuarters_) + progressRemainder_;
    playProgress_ += static_cast<std::uint32_t>(quarters / 4);
    progressRemainder_ = static_cast<std::uint32_t>(quarters % 4);
    nextWrite_ = (nextWrite_ + blockSize_) % bufferSize_;
    return kSoundOk;
}

// The counters are cleared before the device is touched, so they are zero even when the restore
// fails.
SoundResult CSoundStream::Reset() {
    lastPlayCursor_ = 0;
    playProgress_ = 0;
    progressRemainder_ = 0;
    nextWrite_ = 0;
    silence_ = false;
    bool restored = false;
    SoundResult r = RestoreBuffer(&restored);
    if (r != kSoundOk) return r;
    if (restored) {
        r = FillBufferWithSound(0);
        if (r != kSoundOk) return r;
    }
    file_->ResetFile();
    return buffer_->SetCurrentPosition(0);
}

void CSoundStream::SetSpeed(int speedQuarters) {
    speedQuarters = std::clamp(speedQuarters, kSpeedQuartersMin, kSpeedQuartersMax);
    // A format the stretcher cannot take plays as it is, and its clock then runs at 1.0x too.
    if (!CanStretch(file_->format())) speedQuarters = kSpeedQuartersNormal;
    // An unchanged speed keeps the present stretcher and the samples inside it, which a new one
    // would drop.
    if (speedQuarters == speedQuarters_) return;
    speedQuarters_ = speedQuarters;
    stretcher_.reset();
    if (speedQuarters_ != kSpeedQuartersNormal)
        stretcher_ = std::make_unique<CTimeStretcher>(file_->format(), speedQuarters_);
}

// With a stretcher, the bytes taken from the file differ from those handed out: at 2.0x, about 640
// for 320.
SoundResult CSoundStream::ReadTrack(std::uint8_t* data, std::uint32_t bytes, std::uint32_t* got) {
    if (!stretcher_) return file_->Read(data, bytes, got);
    return stretcher_->Read(file_.get(), data, bytes, got);
}

SoundResult CSoundStream::Play(bool looping) { return buffer_->Play(looping); }

// The event is cleared after the buffer has stopped, as a buffer still playing could signal it
// again.
SoundResult CSoundStream::Stop() {
    const SoundResult r = buffer_->Stop();
    // Notifications not yet handled belong to blocks that the next fill rewrites.
    if (event_) event_->Clear();
    return r;
}

bool CSoundStream::IsSoundPlaying() const { return buffer_->IsPlaying(); }

}  // namespace halvio
