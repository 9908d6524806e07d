/*
 * Hands out the sound of a QVA or WAV track as one run of bytes: QVA frames are decoded one by
 * one, WAV data is passed on as stored, except that 24-bit samples are widened. Open picks the
 * kind and sets wave_, by which the later calls choose their path. Both kinds share decodedSize_
 * (the whole track), dataLeft_ (what Read may still hand out) and pendingMs_ (a start position
 * that the next Read applies and clears). ResetFile rewinds but leaves pendingMs_ set, so the
 * order for a start at a position is rewind, then read.
 */
#include "player/audio/sound_file.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

#include "player/audio/deferred_reports.h"
#include "player/audio/qva_writer.h"
#include "player/audio/sound_device.h"

namespace halvio {

namespace {

constexpr unsigned kMsPerFrame = 10;
// 8000 samples per second of two bytes each. It holds whatever rate factor Open is given, because
// the factor changes only the rate declared in format_, not the samples decoded.
constexpr std::uint32_t kBytesPerMs = 16;

// The largest decoded size a 32-bit size can hold in whole frames; a wrong frame count then only
// makes the track long, never a size that is not a whole number of frames.
std::uint32_t DecodedSizeOf(std::uint32_t frameCount) {
    const std::uint64_t size = std::uint64_t(frameCount) * kBytesPerFrame;
    constexpr std::uint64_t kMax =
        std::numeric_limits<std::uint32_t>::max() / kBytesPerFrame * kBytesPerFrame;
    return static_cast<std::uint32_t>(std::min(size, kMax));
}

// A position at or past the end leaves 0 instead of wrapping below zero: of 32000 bytes, 500 ms
// leaves 24000 and 3000 ms leaves none.
std::uint32_t DataLeftFrom(std::uint32_t size, unsigned ms) {
    const std::uint64_t skip = std::uint64_t(ms) * kBytesPerMs;
    return skip >= size ? 0 : static_cast<std::uint32_t>(size - skip);
}

// Byte offset of the block playing at ms, rounded down so that reading never starts inside a
// block. At 44100 Hz with 4-byte blocks, 15 ms is 176400 * 15 / 1000 = 2646 bytes, which becomes
// 2644.
std::uint64_t WaveBlockAt(const SoundFormat& f, unsigned ms) {
    // PCM's rate is exact in its samples; a coded format only says its average.
    const std::uint64_t perSecond = f.formatTag == kWaveFormatPcm || f.formatTag == kWaveFormatIeeeFloat
                                        ? std::uint64_t(f.samplesPerSecond) * f.blockAlign
                                        : f.avgBytesPerSecond;
    const std::uint64_t bytes = perSecond * ms / 1000;
    return f.blockAlign ? bytes - bytes % f.blockAlign : bytes;
}

std::FILE* OpenForReading(const QString& path) {
    return std::fopen(QFile::encodeName(path).constData(), "rb");
}

}  // namespace

// A negative factor gives 0. The product is taken in 64 bits and capped, as a factor of 600000
// would already pass the 32-bit limit.
std::uint32_t SpeechRate(int factor) {
    const std::uint64_t rate = 8000u * std::uint64_t(std::max(factor, 0));
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(rate, std::numeric_limits<std::uint32_t>::max()));
}

// The content decides first, so a RIFF/WAVE file under another name is still a WAV track. The name
// decides for the rest: a missing or damaged .wav then fails as a WAV instead of having its bytes
// taken for QVA frames.
bool IsWaveTrack(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(12);
        if (head.size() == 12 && head.startsWith("RIFF") && head.mid(8) == "WAVE") return true;
    }
    const QString name = path.mid(path.lastIndexOf('/') + 1);
    return name.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive);
}

CSoundFile::CSoundFile() = default;

// Only the QVA handle is a bare FILE that must be closed by hand; riff_ is a member with its own
// destructor.
CSoundFile::~CSoundFile() { CloseQvaFile(); }

bool CSoundFile::isOpen() const { return wave_ ? riff_.isOpen() : qva_ != nullptr; }

SoundResult CSoundFile::Open(const QString& path, const SoundFormat*, int mode, int rate) {
    if (mode != kModeRead) return kSoundInvalidArg;
    wave_ = IsWaveTrack(path);
    return wave_ ? OpenWave(path) : OpenQva(path, rate);
}

// --- QVA ------------------------------------------------------------------------------------------

SoundResult CSoundFile::OpenQva(const QString& path, int rate) {
    // A handle still open from an earlier Open is used again, since Close only rewinds a QVA
    // track. A file that cannot be opened is no error here: the count stays 0, Open succeeds, and
    // the caller learns of it from GetSize() being 0.
    if (!qva_) {
        qva_ = OpenForReading(path);
        filePos_ = 0;
    }
    std::uint32_t frameCount = 0;
    qvaFileSize_ = 0;
    frameIndex_.clear();
    frameIndex_.shrink_to_fit();
    indexedFrames_ = 0;
    indexEnd_ = kQvaHeaderBytes;
    if (qva_) {
        unsigned char count[4];
        if (std::fseek(qva_, kQvaFrameCountOffset, SEEK_SET) == 0 && std::fread(count, 1, 4, qva_) == 4)
            frameCount = std::uint32_t(count[0]) | std::uint32_t(count[1]) << 8 |
                         std::uint32_t(count[2]) << 16 | std::uint32_t(count[3]) << 24;
    }
    decodedSize_ = dataLeft_ = DecodedSizeOf(frameCount);
    // The limit comes from the capped size, not the raw count, so that the index and decodedSize_
    // agree on how many frames there are.
    if (qva_) BuildFrameIndex(decodedSize_ / kBytesPerFrame);
    format_ = SoundFormat::Pcm(SpeechRate(rate), 1, 16);
    nextFrame_ = kQvaHeaderBytes;
    RestartDecoding();
    return kSoundOk;
}

// The decoder carries state from frame to frame, so each jump needs a reset. decoderFresh_ saves
// repeating it when nothing has been decoded since the last one, as when a rewind is followed by a
// seek.
void CSoundFile::RestartDecoding() {
    if (decoderFresh_) return;
    decoder_.Reset();
    decoderFresh_ = true;
}

// One pass over the frames the track is taken to hold, at opening, so that a seek anywhere costs a
// lookup and one short read. It grows only with frames found in the file, never with the count.
void CSoundFile::BuildFrameIndex(std::uint64_t frames) {
    std::vector<unsigned char> chunk(1 << 16);
    std::uint64_t chunkStart = 0;
    std::size_t chunkBytes = 0;
    std::uint64_t offset = kQvaHeaderBytes;
    std::uint64_t walked = 0;
    for (; walked < frames; ++walked) {
        // The window is reloaded starting at the frame's own bit count, so only that byte has to
        // lie inside it; a payload may run past its end. With chunkBytes at 0 the first pass
        // always loads.
        if (offset < chunkStart || offset >= chunkStart + chunkBytes) {
            if (offset > static_cast<std::uint64_t>(LONG_MAX) ||
                std::fseek(qva_, static_cast<long>(offset), SEEK_SET) != 0)
                break;
            chunkStart = offset;
            chunkBytes = std::fread(chunk.data(), 1, chunk.size(), qva_);
            if (chunkBytes == 0) break;
        }
        // Only the first frame of each stride is stored; FrameOffsetForTime walks the rest. This
        // comes after the end-of-file check, so each entry points at a bit count that is really in
        // the file.
        if (walked % kFrameIndexStride == 0) frameIndex_.push_back(offset);
        const unsigned bitCount = chunk[offset - chunkStart];
        // One byte of bit count plus the payload: 80 bits advance by 11 bytes, 16 by 3, and 0 by
        // 1.
        offset += 1 + bitCount / 8;
    }
    // Fewer than frames when the file is short of its count. indexEnd_ is where the next frame
    // would start, which can lie past the end of the file if the last payload is cut off.
    indexedFrames_ = walked;
    indexEnd_ = offset;
    std::fseek(qva_, 0, SEEK_END);
    const long size = std::ftell(qva_);
    qvaFileSize_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    // No frame can start at this value, so it marks the position as unknown and makes the next
    // ReadQva seek.
    filePos_ = std::numeric_limits<std::uint64_t>::max();
}

// Offset of the first frame starting at or after ms: 25 ms gives (25 + 9) / 10 = 3, the frame at
// 30 ms. The index gives the start of the stride, and one read covers the frames walked from
// there. Positions past the indexed frames give indexEnd_.
std::uint64_t CSoundFile::FrameOffsetForTime(unsigned ms) {
    const std::uint64_t frames = (std::uint64_t(ms) + kMsPerFrame - 1) / kMsPerFrame;
    if (frames >= indexedFrames_) return indexEnd_;
    std::uint64_t offset = frameIndex_[frames / kFrameIndexStride];
    const auto within = static_cast<unsigned>(frames % kFrameIndexStride);
    if (within == 0 || !qva_) return offset;
    // The frames before the one sought all lie in the file (they were indexed): their bit counts
    // are within the largest size those frames can take.
    unsigned char bytes[kFrameIndexStride * (1 + 255 / 8)];
    // The read below moves the file away from where ReadQva left it, so its record is dropped
    // first, whichever way this returns.
    filePos_ = std::numeric_limits<std::uint64_t>::max();
    if (std::fseek(qva_, static_cast<long>(offset), SEEK_SET) != 0) return offset;
    const std::size_t got = std::fread(bytes, 1, std::size_t(within) * (1 + 255 / 8), qva_);
    std::size_t at = 0;
    for (unsigned i = 0; i < within && at < got; ++i) at += 1 + bytes[at] / 8;
    return offset + at;
}

// Looks a pending position up without using it up, so the Read that follows still starts there. A
// WAV track always answers true.
bool CSoundFile::NextFrameInFile() {
    if (wave_) return true;
    if (!qva_) return false;
    return (pendingMs_ != 0 ? FrameOffsetForTime(pendingMs_) : nextFrame_) < qvaFileSize_;
}

// The same rounding as FrameOffsetForTime, but walked from the header through a handle of its own,
// without the index or the header's frame count. It stops at the end of the file, and gives the
// first frame's offset if the file cannot be opened.
std::uint64_t CSoundFile::WalkToFrame(const QString& path, unsigned ms) {
    std::uint64_t offset = kQvaHeaderBytes;
    std::FILE* f = OpenForReading(path);
    if (!f) return offset;
    for (unsigned t = 0; t < ms; t += kMsPerFrame) {
        if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) break;
        const int bitCount = std::fgetc(f);
        if (bitCount == EOF) break;
        offset += 1 + static_cast<unsigned>(bitCount) / 8;
    }
    std::fclose(f);
    return offset;
}

// Decodes whole frames until amount is reached. Ask for multiples of kBytesPerFrame: nextFrame_
// moves past a frame even when only part of it fits the buffer, and the part left out is not
// handed out later.
SoundResult CSoundFile::ReadQva(std::uint8_t* buffer, std::uint32_t bytes, std::uint32_t* bytesRead) {
    if (!qva_) {
        *bytesRead = 0;
        return kSoundOk;
    }
    if (pendingMs_ != 0) {
        nextFrame_ = FrameOffsetForTime(pendingMs_);
        dataLeft_ = DataLeftFrom(decodedSize_, pendingMs_);
        pendingMs_ = 0;
        // Even onto the frame that was next anyway: a start at a position plays what a fresh
        // decode from there gives.
        RestartDecoding();
    }
    const std::uint32_t amount = std::min(bytes, dataLeft_);
    dataLeft_ -= amount;
    if (amount) decoderFresh_ = false;

    std::int16_t pcm[kSamplesPerFrame];
    // The bit count is one byte, so a payload is at most 255 / 8 = 31 bytes and fits.
    std::uint8_t payload[32];
    for (std::uint32_t done = 0; done < amount;) {
        unsigned bitCount = 0;
        // Past the end of the file bitCount stays 0 and the decoder is given an empty payload, as
        // for an untransmitted frame. A file short of its count therefore still yields its full
        // decoded size.
        if (nextFrame_ < qvaFileSize_) {
            // Frames read in sequence follow on directly, so the seek is made only after a jump or
            // when the position is unknown.
            if (filePos_ != nextFrame_ && std::fseek(qva_, static_cast<long>(nextFrame_), SEEK_SET) != 0) {
                filePos_ = std::numeric_limits<std::uint64_t>::max();
            } else {
                const int c = std::getc(qva_);
                bitCount = c == EOF ? 0 : static_cast<unsigned>(c);
                filePos_ = nextFrame_ + 1;
            }
        }
        const std::size_t payloadBytes = bitCount / 8;
        if (payloadBytes) {
            const std::size_t got = std::fread(payload, 1, payloadBytes, qva_);
            if (got < payloadBytes) {
                // A payload cut off by the end of the file.
                std::memset(payload + got, 0, payloadBytes - got);
                filePos_ = std::numeric_limits<std::uint64_t>::max();
            } else {
                filePos_ += payloadBytes;
            }
        }
        decoder_.DecodeFrame(payload, payloadBytes, pcm);
        nextFrame_ += 1 + payloadBytes;
        // Bounded by the caller's buffer, not by amount: where the data left ends inside a frame,
        // the whole frame is still written if there is room, while bytesRead counts only amount.
        const std::uint32_t n = std::min<std::uint32_t>(kBytesPerFrame, bytes - done);
        std::memcpy(buffer + done, pcm, n);
        done += n;
        if (n < kBytesPerFrame) break;
    }
    *bytesRead = amount;
    return kSoundOk;
}

void CSoundFile::CloseQvaFile() {
    if (!qva_) return;
    std::fclose(qva_);
    qva_ = nullptr;
}

// --- WAV ------------------------------------------------------------------------------------------

// The data's size is taken by ResetFile, which finds the chunk.
SoundResult CSoundFile::OpenWave(const QString& path) {
    format_ = stored_ = SoundFormat{};
    // ReadMmio only ever sets this to true, so it must be cleared before each open.
    widen24_ = false;
    if (!riff_.Open(path)) {
        // Where the file is missing the reader would look among the program's own WAVE resources;
        // this program carries none.
        ReportStep(QStringLiteral("FindResource"));
        return kSoundFailed;
    }
    if (!ReadMmio()) {
        riff_.Close();
        ReportStep(QStringLiteral("ReadMMIO"));
        return kSoundFailed;
    }
    if (ResetFile() != kSoundOk) {
        ReportStep(QStringLiteral("ResetFile"));
        return kSoundFailed;
    }
    return kSoundOk;
}

// From bytes handed out to bytes in the file, 4 to 3 when widening. Dividing first drops a partial
// sample: 10 bytes count as two samples, 6 in the file.
std::uint64_t CSoundFile::StoredBytes(std::uint64_t handedOut) const {
    return widen24_ ? handedOut / 4 * 3 : handedOut;
}

std::uint64_t CSoundFile::HandedOutBytes(std::uint64_t stored) const {
    return widen24_ ? stored / 3 * 4 : stored;
}

bool CSoundFile::ReadMmio() {
    if (!riff_.DescendHere(&riffChunk_)) {
        ReportStep(QStringLiteral("mmioDescend"));
        return false;
    }
    if (riffChunk_.id != FourCC("RIFF") || riffChunk_.formType != FourCC("WAVE")) {
        ReportStep(QStringLiteral("mmioFOURCC"));
        return false;
    }
    RiffChunk fmt;
    if (!riff_.FindChunk(&fmt, &riffChunk_, FourCC("fmt "))) {
        ReportStep(QStringLiteral("mmioDescend"));
        return false;
    }
    // The 16 bytes read next are the fields common to all format tags; a shorter chunk would have
    // them run into the chunk behind it.
    if (fmt.size < 16) {
        ReportStep(QStringLiteral("sizeof(PCMWAVEFORMAT)"));
        return false;
    }
    unsigned char pcm[16];
    if (riff_.Read(pcm, 16) != 16) {
        ReportStep(QStringLiteral("mmioRead"));
        return false;
    }
    auto le16 = [](const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); };
    auto le32 = [](const unsigned char* p) {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    };
    format_.formatTag = le16(pcm);
    format_.channels = le16(pcm + 2);
    format_.samplesPerSecond = le32(pcm + 4);
    format_.avgBytesPerSecond = le32(pcm + 8);
    format_.blockAlign = le16(pcm + 12);
    format_.bitsPerSample = le16(pcm + 14);
    format_.extra.clear();
    if (format_.formatTag != kWaveFormatPcm) {
        unsigned char count[2];
        if (riff_.Read(count, 2) != 2) {
            ReportStep(QStringLiteral("mmioRead"));
            return false;
        }
        // The record grows with the bytes read, not with the count the header claims.
        for (std::size_t left = le16(count); left > 0;) {
            unsigned char part[512];
            const std::size_t want = std::min(left, sizeof part);
            if (riff_.Read(part, want) != want) {
                format_.extra.clear();
                ReportStep(QStringLiteral("mmioRead"));
                return false;
            }
            format_.extra.insert(format_.extra.end(), part, part + want);
            left -= want;
        }
    }
    // stored_ keeps the file's own format for finding positions, while format_ may change below to
    // describe the bytes handed out.
    stored_ = format_;
    // The output has no 24-bit samples: they are handed out as 32-bit ones, the low byte zero.
    if (format_.formatTag == kWaveFormatPcm && format_.bitsPerSample == 24 && format_.channels >= 1 &&
        format_.blockAlign == format_.channels * 3) {
        widen24_ = true;
        format_ = SoundFormat::Pcm(format_.samplesPerSecond, format_.channels, 32);
    }
    // A rate or block the output cannot play makes no format record: the stream's buffer and the
    // output would be sized from it.
    if (!HasPlayableBlocks(format_)) {
        ReportStep(QStringLiteral("m_pwfx"));
        return false;
    }
    if (!riff_.Ascend(fmt)) {
        ReportStep(QStringLiteral("mmioAscend"));
        return false;
    }
    return true;
}

SoundResult CSoundFile::ReadWave(std::uint8_t* buffer, std::uint32_t bytes, std::uint32_t* bytesRead) {
    *bytesRead = 0;
    if (!riff_.isOpen()) {
        ReportStep(QStringLiteral("mmioGetInfo"));
        return kSoundFailed;
    }
    if (pendingMs_ != 0) {
        // The block that holds the position, at the file's own rate.
        const std::uint64_t skip = WaveBlockAt(stored_, pendingMs_);
        // skip counts bytes in the file and dataLeft_ counts bytes handed out. For 24-bit mono at
        // 8000 Hz, 1000 ms skips 24000 stored bytes and takes 32000 off what is left.
        const std::uint64_t handedOut = HandedOutBytes(skip);
        dataLeft_ = handedOut >= decodedSize_ ? 0 : static_cast<std::uint32_t>(decodedSize_ - handedOut);
        pendingMs_ = 0;
        // The skip is relative to the current position, so the reader must stand at the start of
        // the data, where ResetFile leaves it.
        if (!riff_.Seek(riff_.Tell() + skip)) {
            ReportStep(QStringLiteral("mmioAdvance"));
            return kSoundFailed;
        }
    }
    std::uint32_t amount = std::min(bytes, dataLeft_);
    // Widened samples are handed out whole; the remainder stays in dataLeft_.
    if (widen24_) amount -= amount % 4;
    dataLeft_ -= amount;
    std::uint8_t* into = buffer;
    const auto stored = static_cast<std::size_t>(StoredBytes(amount));
    if (widen24_) {
        packed_.resize(stored);
        into = packed_.data();
    }
    const std::size_t got = riff_.Read(into, stored);
    // A data chunk that claims more than the file holds fails the whole read, with bytesRead still
    // 0, rather than handing out the part that was there.
    if (got < stored) {
        ReportStep(riff_.error() ? QStringLiteral("mmioAdvance") : QStringLiteral("mmioinfoIn.pchNext"));
        return kSoundFailed;
    }
    if (widen24_) {
        for (std::size_t i = 0, n = stored / 3; i < n; ++i) {
            // The three stored bytes become the upper three of a little-endian 32-bit sample,
            // which keeps the sign and scales the value by 256: 01 02 03 becomes 00 01 02 03.
            buffer[4 * i] = 0;
            buffer[4 * i + 1] = packed_[3 * i];
            buffer[4 * i + 2] = packed_[3 * i + 1];
            buffer[4 * i + 3] = packed_[3 * i + 2];
        }
    }
    *bytesRead = amount;
    return kSoundOk;
}

// --- both -----------------------------------------------------------------------------------------

std::uint32_t CSoundFile::GetSize() const { return decodedSize_; }

SoundResult CSoundFile::ResetFile() {
    if (!wave_) {
        if (!qva_) return kSoundOk;
        nextFrame_ = kQvaHeaderBytes;
        dataLeft_ = decodedSize_;
        RestartDecoding();
        return kSoundOk;
    }
    // For a RIFF chunk dataOffset points at the form type, so 4 more bytes lead to the first chunk
    // inside. Searching from there each time finds the data whether it comes before or after the
    // format.
    if (!riff_.Seek(std::uint64_t(riffChunk_.dataOffset) + 4)) {
        ReportStep(QStringLiteral("mmioSeek"));
        return kSoundFailed;
    }
    if (!riff_.FindChunk(&dataChunk_, &riffChunk_, FourCC("data"))) {
        ReportStep(QStringLiteral("mmioDescend"));
        return kSoundFailed;
    }
    // Widened, a size near 4 GB would not fit in 32 bits: it stops at the last whole sample.
    dataLeft_ = decodedSize_ =
        widen24_ ? static_cast<std::uint32_t>(std::min<std::uint64_t>(
                       HandedOutBytes(dataChunk_.size), std::numeric_limits<std::uint32_t>::max() / 4 * 4))
                 : dataChunk_.size;
    return kSoundOk;
}

SoundResult CSoundFile::Read(std::uint8_t* buffer, std::uint32_t bytes, std::uint32_t* bytesRead) {
    if (!buffer || !bytesRead) return kSoundInvalidArg;
    return wave_ ? ReadWave(buffer, bytes, bytesRead) : ReadQva(buffer, bytes, bytesRead);
}

// For QVA this is only a rewind and the handle stays open; FileClose is what releases the file. A
// WAV track is really closed.
SoundResult CSoundFile::Close() {
    if (!wave_) return ResetFile();
    riff_.Close();
    return kSoundOk;
}

// Does nothing for a WAV track. Afterwards ReadQva succeeds with 0 bytes until Open is called
// again.
void CSoundFile::FileClose() {
    if (wave_ || !qva_) return;
    const bool ok = std::fclose(qva_) == 0;
    qva_ = nullptr;
    if (!ok) ReportStep(QStringLiteral("FileClose()"));
}

}  // namespace halvio
