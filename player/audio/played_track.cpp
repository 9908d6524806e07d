#include "player/audio/played_track.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "player/audio/g729_decoder.h"
#include "player/audio/sound_device.h"
#include "player/audio/sound_file.h"
#include "player/audio/sound_stream.h"
#include "player/audio/time_stretcher.h"

namespace halvio {

SoundResult DecodePlayedTrack(const QString& path, unsigned fromMs, int rate, const PcmSink& sink,
                              SoundFormat* format, PlayedTrackOptions options) {
    CSoundFile file;
    SoundResult r = file.Open(path, nullptr, CSoundFile::kModeRead, rate);
    if (r != kSoundOk) return r;
    if (format) *format = file.format();
    if (file.GetSize() == 0) return kSoundOk;
    // The output makes no buffer for such a format, so the player plays none of it.
    if (!IsPlayableFormat(file.format())) return kSoundBadFormat;
    const std::uint32_t bufferBytes = kStreamBlocks * StreamBlockSize(file.format());
    if (bufferBytes == 0) return kSoundBufferTooSmall;

    std::vector<std::uint8_t> chunk(bufferBytes);
    std::uint32_t got = 0;
    // The stream's fill at creation.
    if ((r = file.ResetFile()) != kSoundOk || (r = file.Read(chunk.data(), bufferBytes, &got)) != kSoundOk)
        return r;
    // The fill at the start position, then reads until the data runs out.
    if ((r = file.ResetFile()) != kSoundOk) return r;
    if (fromMs != 0) file.SetPendingPosition(fromMs);
    const bool byFrame = options.framesInFileOnly && !file.isWave();
    // Frame by frame where the file's end decides, so that nothing past it is decoded.
    const std::uint32_t request = byFrame ? std::uint32_t(kBytesPerFrame) : bufferBytes;
    const int speed = std::clamp(options.speedQuarters, kSpeedQuartersMin, kSpeedQuartersMax);
    if (speed != kSpeedQuartersNormal && CanStretch(file.format())) {
        // As the stream does: the stretcher reads the file, the sink gets its output.
        CTimeStretcher stretcher(file.format(), speed);
        std::vector<std::uint8_t> out(bufferBytes);
        bool more = true;
        while (more) {
            if ((r = stretcher.Read(&file, out.data(), bufferBytes, &got)) != kSoundOk) return r;
            more = got == bufferBytes;
            if (got && !sink(out.data(), got)) break;
        }
        return kSoundOk;
    }
    do {
        if (byFrame && !file.NextFrameInFile()) break;
        if ((r = file.Read(chunk.data(), request, &got)) != kSoundOk) return r;
        if (got && !sink(chunk.data(), got)) break;
    } while (got == request);
    return kSoundOk;
}

SoundResult DecodePlayedTrack(const QString& path, unsigned fromMs, int rate, QByteArray* pcm,
                              SoundFormat* format, PlayedTrackOptions options) {
    pcm->clear();
    return DecodePlayedTrack(
        path, fromMs, rate,
        [pcm](const std::uint8_t* data, std::uint32_t bytes) {
            pcm->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(bytes));
            return true;
        },
        format, options);
}

}  // namespace halvio
