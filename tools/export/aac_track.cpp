/*
 * Turns a 16-bit PCM speech track into an MP4 file with AAC sound. EncodeSpeechToAac makes one
 * AacWriter per call, and its Run does the work: it reads the track about a second at a time,
 * converts the samples to planar float at the encoder's rate, and queues them in a FIFO. Encode
 * cuts the queue into encoder frames, and Write moves the resulting packets into the muxer. The
 * input rate and channel count must be known before Open, which builds the whole chain from them.
 * Errors travel back as text, and an empty string means success.
 */
#include "tools/export/aac_track.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <set>
#include <vector>

#include "player/audio/sound_file.h"
#include "tools/export/av_support.h"

namespace halvio::exporter {

namespace {

// The rates an AAC stream names in its header; others are resampled to 48 kHz.
bool AacTakesRate(int rate) {
    static const std::set<int> rates{96000, 88200, 64000, 48000, 44100, 32000,
                                     24000, 22050, 16000, 12000, 11025, 8000};
    return rates.count(rate) > 0;
}

// Holds the state of one encoding. A run leaves the encoder drained and pts_ advanced, so every
// file needs a new object.
class AacWriter {
public:
    ~AacWriter() {
        if (fifo_) av_audio_fifo_free(fifo_);
        swr_free(&swr_);
        if (format_) {
            // Run clears pb through avio_closep when it gets to the end, so this closes the file
            // only after an early return.
            if (format_->pb) avio_closep(&format_->pb);
            avformat_free_context(format_);
        }
    }

    QString Run(const QString& speechPath, const QString& path, const std::function<void(double)>& progress);

private:
    // Keeps the first message, the one nearest the cause, and returns false so that callers can
    // fail and return in one statement.
    bool Fail(const QString& what) {
        if (error_.isEmpty()) error_ = what;
        return false;
    }
    bool Open(const QString& path);
    bool Encode(bool last);
    bool Write(AVFrame* frame);

    QString error_;
    CSoundFile sound_;
    int inRate_ = 8000, channels_ = 1;
    AVFormatContext* format_ = nullptr;
    Codec encoder_;
    // Belongs to format_ and is freed with it.
    AVStream* stream_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    Packet packet_{av_packet_alloc()};
    // Counts the samples per channel handed to the encoder so far, in units of its 1/rate time
    // base.
    int64_t pts_ = 0;
};

// Builds encoder, stream, resampler and FIFO before touching the disk, so a failure in any of
// those leaves no file opened.
bool AacWriter::Open(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    int r = avformat_alloc_output_context2(&format_, nullptr, "mp4", name.constData());
    if (r < 0 || !format_) return Fail(QStringLiteral("cannot write MP4: %1").arg(AvError(r)));
    // The same track gives the same bytes: no writer's version, no times of writing.
    format_->flags |= AVFMT_FLAG_BITEXACT;
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) return Fail(QStringLiteral("libavcodec has no AAC encoder"));
    // An 11000 Hz track is encoded at 48000 Hz, while an 8000 Hz one keeps its rate.
    const int rate = AacTakesRate(inRate_) ? inRate_ : 48000;
    encoder_.reset(avcodec_alloc_context3(codec));
    encoder_->sample_rate = rate;
    av_channel_layout_default(&encoder_->ch_layout, channels_);
    encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // 10 kbit/s holds what 8 kHz speech from an 8 kbit/s recording has; wider tracks get more.
    encoder_->bit_rate = (rate <= 8000 ? 10000 : 32000) * channels_;
    encoder_->time_base = AVRational{1, rate};
    encoder_->flags |= AV_CODEC_FLAG_BITEXACT;
    // MP4 keeps the codec setup in its header instead of in the packets, and the encoder must know
    // this before it is opened.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    // The fast coder makes an hour in a few seconds; the default search takes six times longer for
    // a difference that narrowband speech does not show.
    av_dict_set(&options, "aac_coder", "fast", 0);
    r = avcodec_open2(encoder_.get(), codec, &options);
    av_dict_free(&options);
    if (r < 0) return Fail(QStringLiteral("cannot start the AAC encoder: %1").arg(AvError(r)));
    stream_ = avformat_new_stream(format_, nullptr);
    if (!stream_) return Fail(QStringLiteral("no memory for the sound"));
    // Only an opened encoder has its setup data and frame size ready to copy.
    avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
    stream_->time_base = encoder_->time_base;

    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels_);
    // Needed even when the rates are equal, since the encoder takes planar float and the track is
    // interleaved 16-bit.
    r = swr_alloc_set_opts2(&swr_, &encoder_->ch_layout, AV_SAMPLE_FMT_FLTP, rate, &layout, AV_SAMPLE_FMT_S16,
                            inRate_, 0, nullptr);
    if (r < 0 || swr_init(swr_) < 0) return Fail(QStringLiteral("cannot resample the speech"));
    // One second is just the starting size; av_audio_fifo_write enlarges the queue when needed.
    fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, channels_, rate);
    if (!fifo_) return Fail(QStringLiteral("no memory for the sound"));

    r = avio_open(&format_->pb, name.constData(), AVIO_FLAG_WRITE);
    if (r < 0) return Fail(QStringLiteral("cannot write %1: %2").arg(path, AvError(r)));
    // The index first, so that a browser plays from a web server before the whole file is there.
    AVDictionary* muxing = nullptr;
    av_dict_set(&muxing, "movflags", "+faststart", 0);
    r = avformat_write_header(format_, &muxing);
    av_dict_free(&muxing);
    return r >= 0 || Fail(QStringLiteral("cannot write %1: %2").arg(path, AvError(r)));
}

// Sends one frame, then takes out every packet that is ready. EAGAIN means the encoder wants more
// input, EOF that it is drained; both are normal ends. A null frame starts the draining.
bool AacWriter::Write(AVFrame* frame) {
    int r = avcodec_send_frame(encoder_.get(), frame);
    if (r < 0) return Fail(QStringLiteral("cannot encode: %1").arg(AvError(r)));
    for (;;) {
        r = avcodec_receive_packet(encoder_.get(), packet_.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return Fail(QStringLiteral("cannot encode: %1").arg(AvError(r)));
        // avformat_write_header may have replaced the stream's time base, so the encoder's units
        // can't be assumed here.
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        r = av_interleaved_write_frame(format_, packet_.get());
        if (r < 0) return Fail(QStringLiteral("cannot write: %1").arg(AvError(r)));
    }
}

// Encodes whole frames from the FIFO; the last, shorter one once the track has ended.
bool AacWriter::Encode(bool last) {
    const int size = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
    // With frames of 1024, 8000 queued samples give seven frames and leave 832 for the next call.
    while (av_audio_fifo_size(fifo_) >= size || (last && av_audio_fifo_size(fifo_) > 0)) {
        Frame frame(av_frame_alloc());
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = encoder_->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
        frame->nb_samples = size;
        if (av_frame_get_buffer(frame.get(), 0) < 0) return Fail(QStringLiteral("no memory for the sound"));
        // The buffer was allocated for a full frame; the count now drops to what was really read,
        // which matters for the last frame.
        frame->nb_samples = av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame->data), size);
        frame->pts = pts_;
        pts_ += frame->nb_samples;
        if (!Write(frame.get())) return false;
    }
    // The encoder holds back some sound, which comes out only on this null frame. It accepts no
    // more input afterwards.
    return !last || Write(nullptr);
}

QString AacWriter::Run(const QString& speechPath, const QString& path,
                       const std::function<void(double)>& progress) {
    if (sound_.Open(speechPath, nullptr, CSoundFile::kModeRead, 1) != kSoundOk || !sound_.isOpen())
        return QStringLiteral("cannot read the speech track %1").arg(speechPath);
    const SoundFormat& f = sound_.format();
    // The byte arithmetic below relies on two bytes per sample, and the buffer size on a bounded
    // rate.
    if ((f.channels != 1 && f.channels != 2) || f.bitsPerSample != 16 || f.samplesPerSecond < 1000 ||
        f.samplesPerSecond > 192000)
        return QStringLiteral("the speech track %1 is not 16-bit PCM in one or two channels").arg(speechPath);
    inRate_ = static_cast<int>(f.samplesPerSecond);
    channels_ = f.channels;
    if (!Open(path)) return error_;
    const std::uint32_t total = sound_.GetSize();
    std::uint32_t done = 0;
    // A second of the reader's whole 10 ms frames at a time.
    std::vector<std::uint8_t> buffer(std::size_t(inRate_) * 2 * channels_);
    for (bool last = false; !last;) {
        std::uint32_t read = 0;
        if (done < total &&
            sound_.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &read) != kSoundOk)
            return QStringLiteral("cannot read the speech track %1").arg(speechPath);
        done += read;
        // A read of nothing also ends the loop, in case the track holds less than its stated size.
        last = read == 0 || done >= total;
        // Samples per channel: 16000 bytes of mono give 8000, and of stereo 4000.
        const int samples = static_cast<int>(read / (2 * channels_));
        // An upper bound that includes what the resampler still holds from earlier calls.
        const int room = swr_get_out_samples(swr_, samples) + 64;
        Frame converted(av_frame_alloc());
        converted->format = AV_SAMPLE_FMT_FLTP;
        converted->sample_rate = encoder_->sample_rate;
        av_channel_layout_copy(&converted->ch_layout, &encoder_->ch_layout);
        converted->nb_samples = room;
        if (av_frame_get_buffer(converted.get(), 0) < 0) return QStringLiteral("no memory for the sound");
        const std::uint8_t* from = buffer.data();
        int made = swr_convert(swr_, converted->data, room, samples > 0 ? &from : nullptr, samples);
        if (made < 0) return QStringLiteral("cannot resample the speech");
        av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted->data), made);
        if (last) {
            // Fetches the resampler's tail, which must be queued before Encode(true) closes the
            // encoder's input.
            made = swr_convert(swr_, converted->data, room, nullptr, 0);
            if (made > 0) av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted->data), made);
        }
        if (!Encode(last)) return error_;
        if (progress && total > 0) progress(std::min(1.0, double(done) / double(total)));
    }
    // The trailer writes the index and moves it to the front, so the file must still be open.
    const int r = av_write_trailer(format_);
    avio_closep(&format_->pb);
    if (r < 0) return QStringLiteral("cannot write %1: %2").arg(path, AvError(r));
    return {};
}

}  // namespace

QString EncodeSpeechToAac(const QString& speechPath, const QString& target,
                          const std::function<void(double)>& progress) {
    // The encoders' own reports are for their developers; failures come back as errors.
    av_log_set_level(AV_LOG_ERROR);
    return WriteInPlace(target, QStringLiteral(".speech-XXXXXX.m4a"), [&](const QString& partial) {
        // The writer is destroyed before the lambda returns, so the partial file is closed by
        // then, on failure too.
        AacWriter writer;
        return writer.Run(speechPath, partial, progress);
    });
}

}  // namespace halvio::exporter
