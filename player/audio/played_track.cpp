#include "player/audio/played_track.h"

#include "player/audio/sound_file.h"
#include "player/audio/sound_stream.h"

namespace halvio {

SoundResult DecodePlayedTrack(const QString& path, unsigned fromMs, int rate, QByteArray* pcm,
                              SoundFormat* format) {
    pcm->clear();
    CSoundFile file;
    SoundResult r = file.Open(path, nullptr, CSoundFile::kModeRead, rate);
    if (r != kSoundOk) return r;
    if (format) *format = file.format();
    if (file.GetSize() == 0) return kSoundOk;
    const std::uint32_t bufferBytes = kStreamBlocks * StreamBlockSize(file.format());
    if (bufferBytes == 0) return kSoundBufferTooSmall;

    QByteArray chunk(static_cast<qsizetype>(bufferBytes), '\0');
    auto* data = reinterpret_cast<std::uint8_t*>(chunk.data());
    std::uint32_t got = 0;
    // The stream's fill at creation.
    if ((r = file.ResetFile()) != kSoundOk || (r = file.Read(data, bufferBytes, &got)) != kSoundOk) return r;
    // The fill at the start position, then reads until the data runs out.
    if ((r = file.ResetFile()) != kSoundOk) return r;
    if (fromMs != 0) file.SetPendingPosition(fromMs);
    do {
        if ((r = file.Read(data, bufferBytes, &got)) != kSoundOk) return r;
        pcm->append(chunk.constData(), got);
    } while (got == bufferBytes);
    return kSoundOk;
}

}  // namespace halvio
