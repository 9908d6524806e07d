#pragma once

// The sound device of the speech track: the default output, opened in the track's PCM format, on
// which speech streams are created. UI thread only.

#include <QString>

#include <cstdint>
#include <memory>

#include "platform/sound.h"

namespace halvio {

class CSoundStream;

class CSoundDevice {
public:
    CSoundDevice();
    ~CSoundDevice();
    CSoundDevice(const CSoundDevice&) = delete;
    CSoundDevice& operator=(const CSoundDevice&) = delete;

    // Opens the default output for PCM with these channels, rate and bits; kSoundNoDevice when
    // there is no output.
    SoundResult Initialize(int channels, std::uint32_t samplesPerSecond, int bits);
    bool isInitialised() const { return device_ != nullptr; }

    // Opens path as the stream's sound file and creates a looping buffer of numBlocks x blockSize
    // bytes in the file's format, with one notification at the last byte of each block signalling
    // event. The new stream holds a full buffer from the start of the file, not playing.
    SoundResult CreateStreaming(std::unique_ptr<CSoundStream>* stream, const QString& path,
                                std::uint32_t numBlocks, std::uint32_t blockSize, SoundEvent* event,
                                int rate);

private:
    std::unique_ptr<SoundDevice> device_;
};

}  // namespace halvio
