#include "tools/export/opus_track.h"

#include <QFile>
#include <QSaveFile>

#include <opus/opusenc.h>

#include <memory>
#include <vector>

#include "player/audio/sound_file.h"

namespace halvio::exporter {

namespace {

// Speech at 8 kHz carries nothing above 4 kHz: 24 kbit/s keeps it clear at a fraction of the size.
constexpr int kBitrate = 24000;
// Any fixed value: the Ogg stream's serial number is otherwise random.
constexpr int kSerialNumber = 0x48564c31;

struct Sink {
    QSaveFile* file = nullptr;
    bool failed = false;
};

int WritePage(void* user, const unsigned char* data, opus_int32 length) {
    auto* sink = static_cast<Sink*>(user);
    if (sink->file->write(reinterpret_cast<const char*>(data), length) != length) sink->failed = true;
    return sink->failed ? 1 : 0;
}

int ClosePages(void*) { return 0; }

struct EncoderDeleter {
    void operator()(OggOpusEnc* e) const { ope_encoder_destroy(e); }
};
struct CommentsDeleter {
    void operator()(OggOpusComments* c) const { ope_comments_destroy(c); }
};

}  // namespace

OpusTrackResult EncodeSpeechToOpus(const QString& speechPath, const QString& target,
                                   const std::function<void(double)>& progress) {
    OpusTrackResult result;
    CSoundFile sound;
    if (sound.Open(speechPath, nullptr, CSoundFile::kModeRead, 1) != kSoundOk || !sound.isOpen()) {
        result.error = QStringLiteral("cannot read the speech track %1").arg(speechPath);
        return result;
    }
    const SoundFormat& format = sound.format();
    if ((format.channels != 1 && format.channels != 2) || format.bitsPerSample != 16 ||
        format.samplesPerSecond < 1000 || format.samplesPerSecond > 192000) {
        result.error =
            QStringLiteral("the speech track %1 is not 16-bit PCM in one or two channels").arg(speechPath);
        return result;
    }
    const int rate = static_cast<int>(format.samplesPerSecond);
    const int channels = format.channels;
    const std::uint32_t total = sound.GetSize();
    result.lengthMs = static_cast<qint64>(total) * 1000 / (qint64(rate) * 2 * channels);

    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = QStringLiteral("cannot write %1").arg(target);
        return result;
    }
    Sink sink{&file};
    OpusEncCallbacks callbacks{WritePage, ClosePages};
    std::unique_ptr<OggOpusComments, CommentsDeleter> comments(ope_comments_create());
    int error = OPE_OK;
    std::unique_ptr<OggOpusEnc, EncoderDeleter> encoder(
        ope_encoder_create_callbacks(&callbacks, &sink, comments.get(), rate, channels, 0, &error));
    if (!encoder || error != OPE_OK) {
        result.error =
            QStringLiteral("cannot start the Opus encoder: %1").arg(QString::fromUtf8(ope_strerror(error)));
        return result;
    }
    ope_encoder_ctl(encoder.get(), OPE_SET_SERIALNO(kSerialNumber));
    ope_encoder_ctl(encoder.get(), OPUS_SET_BITRATE(kBitrate));
    ope_encoder_ctl(encoder.get(), OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    // The track holds nothing above half its rate: narrowband speech coding where the rate is
    // 8 kHz, at a middle complexity (an hour in a few seconds).
    if (rate <= 8000) ope_encoder_ctl(encoder.get(), OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_NARROWBAND));
    ope_encoder_ctl(encoder.get(), OPUS_SET_COMPLEXITY(5));

    // The reader hands out whole 10 ms frames of the speech: a second of them at a time.
    std::vector<std::uint8_t> buffer(160 * 100);
    std::uint64_t done = 0;
    for (;;) {
        std::uint32_t read = 0;
        if (sound.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &read) != kSoundOk) {
            result.error = QStringLiteral("cannot read the speech track %1").arg(speechPath);
            file.cancelWriting();
            return result;
        }
        if (read == 0) break;
        std::vector<opus_int16> pcm(read / 2);
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<opus_int16>(buffer[2 * i] | (buffer[2 * i + 1] << 8));
        if (ope_encoder_write(encoder.get(), pcm.data(), static_cast<int>(pcm.size()) / channels) != OPE_OK ||
            sink.failed) {
            result.error = QStringLiteral("cannot write %1").arg(target);
            file.cancelWriting();
            return result;
        }
        done += read;
        if (progress && total > 0) progress(std::min(1.0, double(done) / double(total)));
        if (done >= total) break;
    }
    if (ope_encoder_drain(encoder.get()) != OPE_OK || sink.failed || !file.commit()) {
        result.error = QStringLiteral("cannot write %1").arg(target);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace halvio::exporter
