#pragma once

// The reader that hands out a speech track as PCM: QVA files (G.729 frames, decoded on demand, as
// 16-bit mono) and RIFF WAV files (their PCM as stored; 24-bit samples widened to 32 bits, since
// the output has no 24-bit format). IsWaveTrack decides the kind, for opening and for the length
// alike.
//
// QVA layout: an 18-byte header (frame count at offset 10, nothing else read), then frames of one
// bit-count byte and bit count / 8 payload bytes, back to the end of the file. Every frame is 10
// ms, 160 decoded bytes; a time of t ms lies t x 16 bytes into the decoded stream. Frames past the
// physical end of the file read as untransmitted frames. Nothing in the header is validated.
// The first read after opening, a rewind or a pending position decodes with a fresh decoder, so
// what is read from a frame never depends on what was read before.
//
// Results are kSoundOk or a negative SoundResult (platform/sound.h). Failed WAV steps show a
// message box naming the step (ReportStep). A WAV file whose rate or block size (channels, bits,
// block align) the output cannot play (HasPlayableBlocks) fails to open at the format record
// ("m_pwfx", then "ReadMMIO"). Positions in a WAV file go by its own byte rate. One thread at a
// time.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/sound.h"
#include "player/audio/g729_decoder.h"
#include "player/audio/riff_reader.h"

namespace halvio {

// 8000 x factor samples per second, the rate of a speech track at a rate factor; a factor that
// gives no rate a 32-bit field holds gives the largest, which no output plays.
std::uint32_t SpeechRate(int factor);

// A WAV track: a file whose content is a RIFF WAVE form, or else one whose name ends in ".wav"
// in any letter case. Folders play no part: a lecture unpacked under "j.wavell" is still QVA.
bool IsWaveTrack(const QString& path);

class CSoundFile {
public:
    static constexpr int kModeRead = 1;

    CSoundFile();
    ~CSoundFile();
    CSoundFile(const CSoundFile&) = delete;
    CSoundFile& operator=(const CSoundFile&) = delete;

    // Opens for reading (mode 1; format is unused and passed as null). The rate factor sets the
    // sample rate handed out for QVA files: 8000 x rate. A QVA file that cannot be opened still
    // opens, with size 0.
    SoundResult Open(const QString& path, const SoundFormat* format, int mode, int rate);
    // Decoded size in bytes: frame count x 160 for QVA, the "data" chunk's size for WAV.
    std::uint32_t GetSize() const;
    // Back to the start: QVA next frame at offset 18; data left = size.
    SoundResult ResetFile();
    // Hands out the next bytes (a multiple of 160). A pending position is applied first.
    SoundResult Read(std::uint8_t* buffer, std::uint32_t bytes, std::uint32_t* bytesRead);
    // QVA: the same as ResetFile (the file stays open). WAV: closes the file.
    SoundResult Close();
    // QVA: closes the file; later reads hand out nothing, rewinds do nothing. WAV: nothing.
    void FileClose();

    // The next Read starts at ms (0: none): QVA at the first frame that starts at or after ms,
    // WAV at the block that holds ms at the file's byte rate; data left counts from ms either way.
    void SetPendingPosition(unsigned ms) { pendingMs_ = ms; }

    // QVA: one index entry per this many frames, so that the index stays a small fraction of the
    // file whatever the header claims.
    static constexpr std::uint32_t kFrameIndexStride = 256;
    // Entries the frame index holds (its memory is this many offsets).
    std::size_t frameIndexEntries() const { return frameIndex_.size(); }

    // QVA: whether the frame the next Read starts with (after a pending position) lies in the
    // file; frames past its physical end read as untransmitted. WAV: always true.
    bool NextFrameInFile();

    // The format handed out; for WAV, storedFormat() is the file's own.
    const SoundFormat& format() const { return format_; }
    const SoundFormat& storedFormat() const { return stored_; }
    bool isWave() const { return wave_; }
    bool isOpen() const;
    std::uint32_t dataLeft() const { return dataLeft_; }
    std::uint64_t nextFrameOffset() const { return nextFrame_; }

    // QVA: the file offset of the first frame that starts at or after ms, from the index built at
    // opening and at most one stride of frames read from the file; the same frame a walk from the
    // start finds (WalkToFrame) for every time within the frames the header counts. Times at or
    // past the last counted frame give the offset after it: nothing is read from there.
    std::uint64_t FrameOffsetForTime(unsigned ms);
    // The walk itself: from offset 18 read each bit count and skip its payload while the frame
    // time is below ms, stopping where the file ends.
    static std::uint64_t WalkToFrame(const QString& path, unsigned ms);

private:
    SoundResult OpenQva(const QString& path, int rate);
    SoundResult OpenWave(const QString& path);
    bool ReadMmio();
    SoundResult ReadQva(std::uint8_t* buffer, std::uint32_t bytes, std::uint32_t* bytesRead);
    SoundResult ReadWave(std::uint8_t* buffer, std::uint32_t bytes, std::uint32_t* bytesRead);
    // Stored bytes of the data chunk for bytes handed out, and back.
    std::uint64_t StoredBytes(std::uint64_t handedOut) const;
    std::uint64_t HandedOutBytes(std::uint64_t stored) const;
    void BuildFrameIndex(std::uint64_t frames);
    void CloseQvaFile();
    // The next frame decoded starts the decoder afresh.
    void RestartDecoding();

    bool wave_ = false;
    SoundFormat format_;
    std::uint32_t decodedSize_ = 0;
    std::uint32_t dataLeft_ = 0;
    unsigned pendingMs_ = 0;

    // QVA
    std::FILE* qva_ = nullptr;
    std::uint64_t qvaFileSize_ = 0;
    std::uint64_t nextFrame_ = 0;
    std::uint64_t filePos_ = 0;  // where qva_ stands, to skip needless seeks
    // frameIndex_[k] is the offset after k x kFrameIndexStride frames. The index covers the first
    // indexedFrames_ frames: the ones the header counts, or fewer where the file ends first;
    // indexEnd_ is the offset after them.
    std::vector<std::uint64_t> frameIndex_;
    std::uint64_t indexedFrames_ = 0;
    std::uint64_t indexEnd_ = 0;
    CG729Decoder decoder_;
    bool decoderFresh_ = true;  // false once it holds the history of the frames just decoded

    // WAV
    CRiffReader riff_;
    RiffChunk riffChunk_;
    RiffChunk dataChunk_;
    SoundFormat stored_;
    bool widen24_ = false;  // 24-bit samples handed out as 32-bit
    std::vector<std::uint8_t> packed_;
};

}  // namespace halvio
