#pragma once

// The sound device of the speech track: the default output, opened in the track's PCM format, on
// which speech streams are created. UI thread only.

#include <QString>

#include <cstdint>
#include <memory>

#include "platform/sound.h"

namespace halvio {

class CSoundStream;

// The rates the output plays. A track outside them is refused before anything is made for it:
// the stream's buffer grows with the rate, and the output cannot be opened at such a rate.
inline constexpr std::uint32_t kMinPlayableRate = 1000;
inline constexpr std::uint32_t kMaxPlayableRate = 384000;

// Whether the output can play blocks of this format: 1 to 8 channels, a rate within the bounds
// above and a block align of at least one byte; for PCM (8, 16 or 32 bits) and 32-bit float, a
// block of exactly channels x bits / 8 bytes. Other format tags pass on these fields alone (the
// output refuses the tag itself when the buffer is made).
bool HasPlayableBlocks(const SoundFormat& format);
// HasPlayableBlocks, and a tag the output plays (PCM or float).
bool IsPlayableFormat(const SoundFormat& format);

class CSoundDevice {
public:
    CSoundDevice();
    ~CSoundDevice();
    CSoundDevice(const CSoundDevice&) = delete;
    CSoundDevice& operator=(const CSoundDevice&) = delete;

    // Opens the default output for PCM with these channels, rate and bits; kSoundNoDevice when
    // there is no output, kSoundBadFormat when the output cannot play the format.
    SoundResult Initialize(int channels, std::uint32_t samplesPerSecond, int bits);
    bool isInitialised() const { return device_ != nullptr; }

    // Opens path as the stream's sound file and creates a looping buffer of numBlocks x blockSize
    // bytes in the file's format, with one notification at the last byte of each block signalling
    // event. The new stream holds a full buffer from the start of the file, not playing. A file in
    // a format the output cannot play fails with kSoundBadFormat ("CreateSoundBuffer") before any
    // buffer is made.
    SoundResult CreateStreaming(std::unique_ptr<CSoundStream>* stream, const QString& path,
                                std::uint32_t numBlocks, std::uint32_t blockSize, SoundEvent* event,
                                int rate);

private:
    std::unique_ptr<SoundDevice> device_;
};

}  // namespace halvio
