#pragma once

// Plays a speech track faster or slower with its pitch kept: reads the decoded sound from a
// CSoundFile, time-stretches it by the speed and hands out the stretched sound in the same format.
// Speeds are quarters: 2 (0.5x) to 8 (2.0x); 4 (1.0x) is never stretched, the stream then reads the
// file itself. Handles 8- and 16-bit PCM of any channel count. One thread at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound.h"

namespace soundtouch {
class SoundTouch;
}

namespace halvio {

class CSoundFile;

constexpr int kSpeedQuartersMin = 2;
constexpr int kSpeedQuartersMax = 8;
constexpr int kSpeedQuartersNormal = 4;

// The nearest step of 0.25 within 0.5..2.0, in quarters (a speed that is not a number gives 1.0).
int SpeedQuarters(double speed);
inline double SpeedFromQuarters(int quarters) { return quarters / 4.0; }
// Whether the stretcher can take sound of this format.
bool CanStretch(const SoundFormat& format);

class CTimeStretcher {
public:
    CTimeStretcher(const SoundFormat& format, int speedQuarters);
    ~CTimeStretcher();
    CTimeStretcher(const CTimeStretcher&) = delete;
    CTimeStretcher& operator=(const CTimeStretcher&) = delete;

    // Fills buffer with stretched sound read from file; *bytesRead falls short of bytes only once
    // the file has run dry and the stretcher has been drained. Errors are the file's.
    SoundResult Read(CSoundFile* file, std::uint8_t* buffer, std::uint32_t bytes, std::uint32_t* bytesRead);
    // Drops what is buffered, for a read from a new position.
    void Clear();
    int speedQuarters() const { return speedQuarters_; }

private:
    // Reads one chunk from the file into the stretcher; flushes it once the file is dry.
    SoundResult Feed(CSoundFile* file);

    std::unique_ptr<soundtouch::SoundTouch> touch_;
    SoundFormat format_;
    int speedQuarters_;
    int bytesPerSample_;
    bool dry_ = false;
    std::vector<std::uint8_t> raw_;
    std::vector<float> samples_;
};

}  // namespace halvio
