#pragma once

// A speech track streamed through a looping sound buffer of kStreamBlocks blocks: the whole
// buffer is filled when playing starts, and each notification (one per block played) refills the
// block just played from the sound file. Once the file runs dry the blocks are filled with silence
// and the stream stops itself when the bytes played reach the track's decoded size.
//
// Not thread-safe: the player calls it from the UI thread (fills, play, stop) and from the
// notification thread (HandleWaveStreamNotification) under one lock of its own. Failed steps
// show a message box naming the step (ReportStep) and return the step's result.

#include <cstdint>
#include <memory>

#include "platform/sound.h"
#include "player/audio/sound_file.h"
#include "player/audio/time_stretcher.h"

namespace halvio {

constexpr std::uint32_t kStreamBlocks = 100;

// 20 ms of sound, rounded down to whole sample frames: 320 bytes at 8000 Hz, 16-bit mono.
std::uint32_t StreamBlockSize(const SoundFormat& format);

class CSoundStream {
public:
    // Takes over buffer and file; fills the whole buffer from the start of the file and puts the
    // play cursor at 0. event is the buffer's notification event (its stale signals are dropped
    // whenever the stream stops).
    CSoundStream(std::unique_ptr<SoundBuffer> buffer, std::unique_ptr<CSoundFile> file,
                 std::uint32_t blockSize, SoundEvent* event);
    ~CSoundStream();
    CSoundStream(const CSoundStream&) = delete;
    CSoundStream& operator=(const CSoundStream&) = delete;

    // Refills the block after the one last refilled and accounts for the bytes played.
    SoundResult HandleWaveStreamNotification(bool looped = false);
    // Fills the whole buffer from startMs (0: the start of the file), silence after the file ends.
    SoundResult FillBufferWithSound(unsigned startMs);
    // Restores a lost buffer, trying again every 10 ms for a while; restored tells whether it was
    // lost (its contents must then be refilled).
    SoundResult RestoreBuffer(bool* restored);
    SoundResult Reset();
    SoundResult Play(bool looping = true);
    SoundResult Stop();
    bool IsSoundPlaying() const;

    // Speed in quarters (4: 1.0x, the file's sound as it is). Takes effect at the next fill.
    void SetSpeed(int speedQuarters);
    int speedQuarters() const { return speedQuarters_; }
    // Bytes of the track played, counted from its start (the position a play starts from), in
    // the track's own time: at 2.0x each byte heard counts two.
    void SetPlayProgress(std::uint32_t bytes) { playProgress_ = bytes; }
    std::uint32_t playProgress() const { return playProgress_; }
    bool silenceMode() const { return silence_; }
    CSoundFile* file() const { return file_.get(); }
    SoundBuffer* buffer() const { return buffer_.get(); }

private:
    // The file's sound, stretched when the speed is not 1.0x.
    SoundResult ReadTrack(std::uint8_t* data, std::uint32_t bytes, std::uint32_t* got);

    std::unique_ptr<SoundBuffer> buffer_;
    std::unique_ptr<CSoundFile> file_;
    SoundEvent* event_;
    std::uint32_t bufferSize_;
    std::uint32_t blockSize_;
    std::uint32_t trackSize_;
    std::uint8_t silenceByte_;
    bool silence_ = false;
    std::uint32_t playProgress_ = 0;
    // Quarter bytes of track time not yet counted in playProgress_.
    std::uint32_t progressRemainder_ = 0;
    int speedQuarters_ = kSpeedQuartersNormal;
    std::unique_ptr<CTimeStretcher> stretcher_;
    std::uint32_t lastPlayCursor_ = 0;
    std::uint32_t nextWrite_ = 0;
};

}  // namespace halvio
