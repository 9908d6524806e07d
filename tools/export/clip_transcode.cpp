/*
 * Decodes a clip with libav and encodes its picture as VP9 and its sound as Opus into one WebM
 * file. Run opens the input and its decoders first, because the encoders take picture size, time
 * base and channel count from them, and then writes the file header. After that the packets are
 * decoded, scaled or resampled, encoded and handed to the muxer. At the end of the input each
 * decoder is emptied before its encoder, and the trailer follows. A failing step stores a message
 * and returns false up to Run; TranscodeToWebm puts the file in place only when Run returns no
 * text.
 */
#include "tools/export/clip_transcode.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>
#include <set>

#include "tools/export/av_support.h"

namespace halvio::exporter {

namespace {

// Sound is resampled to this rate, and audio times are counted in samples of it.
constexpr int kAudioRate = 48000;
// Tested after the sides are rounded up to even numbers: 4095 becomes 4096 and passes, 4097
// becomes 4098 and is refused.
constexpr int kMaxSide = 4096;

// Serves one clip: the streams, times and error text are never reset, so a second clip needs a new
// object.
class Transcoder {
public:
    // Runs after a failure at any step, so each pointer may still be null. The output's file
    // handle is closed before the context that holds it is freed; after a full run avio_closep has
    // already set it to null.
    ~Transcoder() {
        if (fifo_) av_audio_fifo_free(fifo_);
        swr_free(&swr_);
        sws_freeContext(sws_);
        if (input_) avformat_close_input(&input_);
        if (output_) {
            if (output_->pb) avio_closep(&output_->pb);
            avformat_free_context(output_);
        }
    }

    QString Run(const QString& source, const QString& path, const std::function<void(double)>& progress);

private:
    // Keeps the first message, which is nearest the cause. The false result lets callers write
    // "return Fail(...)".
    bool Fail(const QString& what) {
        if (error_.isEmpty()) error_ = what;
        return false;
    }
    bool OpenInput(const QString& source);
    bool OpenOutput(const QString& path);
    bool Write(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    bool VideoFrame(AVFrame* frame);
    bool AudioFrame(AVFrame* frame, bool last);

    QString error_;
    AVFormatContext* input_ = nullptr;
    AVFormatContext* output_ = nullptr;
    // Negative while there is no such stream; a clip may have only one of the two.
    int videoIn_ = -1, audioIn_ = -1;
    Codec videoDecoder_, audioDecoder_, videoEncoder_, audioEncoder_;
    // Both streams belong to output_ and are freed with it.
    AVStream* videoOut_ = nullptr;
    AVStream* audioOut_ = nullptr;
    SwsContext* sws_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    // One picture buffer in the encoder's size and format, filled again for each frame.
    Frame scaled_;
    // Shared by both directions: Run reads input packets into it and Write receives encoded ones
    // in it. So an input packet must be released before anything is encoded.
    Packet packet_{av_packet_alloc()};
    // Samples handed to the Opus encoder so far, which is also the time of the next audio frame.
    int64_t audioPts_ = 0;
    int64_t lastVideoPts_ = AV_NOPTS_VALUE;
};

bool Transcoder::OpenInput(const QString& source) {
    const QByteArray name = QFile::encodeName(source);
    int r = avformat_open_input(&input_, name.constData(), nullptr, nullptr);
    if (r < 0) return Fail(QStringLiteral("cannot read %1: %2").arg(source, AvError(r)));
    r = avformat_find_stream_info(input_, nullptr);
    if (r < 0) return Fail(QStringLiteral("cannot read %1: %2").arg(source, AvError(r)));
    videoIn_ = av_find_best_stream(input_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audioIn_ = av_find_best_stream(input_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (videoIn_ < 0 && audioIn_ < 0)
        return Fail(QStringLiteral("%1 holds neither picture nor sound").arg(source));
    // A missing stream counts as success and leaves its decoder empty; later steps test the
    // decoder pointer to learn whether there is a picture or sound. A stream that is present but
    // cannot be decoded fails the whole clip.
    const auto open = [&](int index, Codec* decoder) {
        if (index < 0) return true;
        const AVCodecParameters* par = input_->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return Fail(QStringLiteral("no decoder for %1").arg(source));
        decoder->reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(decoder->get(), par);
        (*decoder)->pkt_timebase = input_->streams[index]->time_base;
        const int e = avcodec_open2(decoder->get(), codec, nullptr);
        return e >= 0 || Fail(QStringLiteral("cannot decode %1: %2").arg(source, AvError(e)));
    };
    return open(videoIn_, &videoDecoder_) && open(audioIn_, &audioDecoder_);
}

// Sets up the encoders before the header is written, because the header holds the codec parameters
// copied from the opened encoders.
bool Transcoder::OpenOutput(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    int r = avformat_alloc_output_context2(&output_, nullptr, "webm", name.constData());
    if (r < 0) return Fail(QStringLiteral("cannot write WebM: %1").arg(AvError(r)));
    // The same clip gives the same bytes: no random track numbers, no writer's version.
    output_->flags |= AVFMT_FLAG_BITEXACT;
    if (videoDecoder_) {
        const AVCodec* vc = avcodec_find_encoder_by_name("libvpx-vp9");
        if (!vc) return Fail(QStringLiteral("libavcodec has no VP9 encoder"));
        // YUV 4:2:0 stores colour at half the width and height, so odd sides go up by one: 321 x
        // 240 becomes 322 x 240. The scaler stretches the picture to fit.
        const int w = videoDecoder_->width + (videoDecoder_->width & 1);
        const int h = videoDecoder_->height + (videoDecoder_->height & 1);
        if (w < 2 || h < 2 || w > kMaxSide || h > kMaxSide)
            return Fail(QStringLiteral("a clip of %1 x %2 pixels").arg(w).arg(h));
        videoEncoder_.reset(avcodec_alloc_context3(vc));
        videoEncoder_->width = w;
        videoEncoder_->height = h;
        videoEncoder_->pix_fmt = AV_PIX_FMT_YUV420P;
        // With the input stream's time base, decoded timestamps can go to the encoder unchanged.
        videoEncoder_->time_base = input_->streams[videoIn_]->time_base;
        const AVRational rate = av_guess_frame_rate(input_, input_->streams[videoIn_], nullptr);
        if (rate.num > 0 && rate.den > 0) videoEncoder_->framerate = rate;
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) videoEncoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        videoEncoder_->flags |= AV_CODEC_FLAG_BITEXACT;
        // Speed goes before size here: the realtime deadline with a high cpu-used value. A bit
        // rate of 0 beside crf makes libvpx hold a constant quality rather than aim at a rate.
        AVDictionary* o = nullptr;
        av_dict_set(&o, "deadline", "realtime", 0);
        av_dict_set(&o, "cpu-used", "8", 0);
        av_dict_set(&o, "crf", "32", 0);
        av_dict_set(&o, "b", "0", 0);
        av_dict_set(&o, "row-mt", "1", 0);
        r = avcodec_open2(videoEncoder_.get(), vc, &o);
        // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on
        // success and failure alike.
        av_dict_free(&o);
        if (r < 0) return Fail(QStringLiteral("cannot start the VP9 encoder: %1").arg(AvError(r)));
        videoOut_ = avformat_new_stream(output_, nullptr);
        avcodec_parameters_from_context(videoOut_->codecpar, videoEncoder_.get());
        videoOut_->time_base = videoEncoder_->time_base;
        scaled_.reset(av_frame_alloc());
        scaled_->format = AV_PIX_FMT_YUV420P;
        scaled_->width = w;
        scaled_->height = h;
        if (av_frame_get_buffer(scaled_.get(), 0) < 0) return Fail(QStringLiteral("no memory for a frame"));
    }
    if (audioDecoder_) {
        const AVCodec* ac = avcodec_find_encoder_by_name("libopus");
        if (!ac) return Fail(QStringLiteral("libavcodec has no Opus encoder"));
        audioEncoder_.reset(avcodec_alloc_context3(ac));
        audioEncoder_->sample_rate = kAudioRate;
        // Mono stays mono, and more than two channels are mixed down: 6 becomes 2. A count of 0
        // becomes 1.
        av_channel_layout_default(&audioEncoder_->ch_layout,
                                  std::clamp(audioDecoder_->ch_layout.nb_channels, 1, 2));
        audioEncoder_->sample_fmt = ac->sample_fmts ? ac->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        audioEncoder_->bit_rate = 64000;
        audioEncoder_->time_base = AVRational{1, kAudioRate};
        if (output_->oformat->flags & AVFMT_GLOBALHEADER) audioEncoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        audioEncoder_->flags |= AV_CODEC_FLAG_BITEXACT;
        r = avcodec_open2(audioEncoder_.get(), ac, nullptr);
        if (r < 0) return Fail(QStringLiteral("cannot start the Opus encoder: %1").arg(AvError(r)));
        audioOut_ = avformat_new_stream(output_, nullptr);
        avcodec_parameters_from_context(audioOut_->codecpar, audioEncoder_.get());
        audioOut_->time_base = audioEncoder_->time_base;
        r = swr_alloc_set_opts2(&swr_, &audioEncoder_->ch_layout, audioEncoder_->sample_fmt, kAudioRate,
                                &audioDecoder_->ch_layout, audioDecoder_->sample_fmt,
                                audioDecoder_->sample_rate, 0, nullptr);
        if (r < 0 || swr_init(swr_) < 0) return Fail(QStringLiteral("cannot resample the clip's sound"));
        // The size is one second of sound to begin with; the queue grows by itself when a write
        // needs more room.
        fifo_ =
            av_audio_fifo_alloc(audioEncoder_->sample_fmt, audioEncoder_->ch_layout.nb_channels, kAudioRate);
    }
    r = avio_open(&output_->pb, name.constData(), AVIO_FLAG_WRITE);
    if (r < 0) return Fail(QStringLiteral("cannot write %1: %2").arg(path, AvError(r)));
    r = avformat_write_header(output_, nullptr);
    return r >= 0 || Fail(QStringLiteral("cannot write %1: %2").arg(path, AvError(r)));
}

// Sends one frame and writes out whatever packets the encoder has ready, which may be none or
// several. A null frame tells the encoder that the input is over, and the loop then runs until its
// last packet is out.
bool Transcoder::Write(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    int r = avcodec_send_frame(codec, frame);
    if (r < 0 && r != AVERROR_EOF) return Fail(QStringLiteral("cannot encode: %1").arg(AvError(r)));
    for (;;) {
        r = avcodec_receive_packet(codec, packet_.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return Fail(QStringLiteral("cannot encode: %1").arg(AvError(r)));
        // The muxer may have changed the stream's time base when the header was written. With a
        // stream base of 1/1000, audio time 960 in 1/48000 becomes 20.
        av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        // Takes over the packet's data and leaves packet_ blank, ready for the next receive.
        r = av_interleaved_write_frame(output_, packet_.get());
        if (r < 0) return Fail(QStringLiteral("cannot write: %1").arg(AvError(r)));
    }
}

bool Transcoder::VideoFrame(AVFrame* frame) {
    int64_t pts = frame->best_effort_timestamp;
    // A frame without a time gets 0 at the start, else one tick after the last: after 40 it
    // becomes 41.
    if (pts == AV_NOPTS_VALUE) pts = lastVideoPts_ == AV_NOPTS_VALUE ? 0 : lastVideoPts_ + 1;
    // The encoder needs rising times; a repeated one is dropped.
    if (lastVideoPts_ != AV_NOPTS_VALUE && pts <= lastVideoPts_) return true;
    lastVideoPts_ = pts;
    // The scaler is kept from frame to frame and rebuilt only when the frame size or pixel format
    // changes within the clip. The output size stays fixed.
    sws_ = sws_getCachedContext(sws_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                scaled_->width, scaled_->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                nullptr, nullptr);
    // The encoder may still hold the previous picture's buffer, in which case this gives scaled_ a
    // buffer of its own before it is overwritten.
    if (!sws_ || av_frame_make_writable(scaled_.get()) < 0)
        return Fail(QStringLiteral("cannot convert the clip's frames"));
    sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, scaled_->data, scaled_->linesize);
    scaled_->pts = pts;
    return Write(videoEncoder_.get(), videoOut_, scaled_.get());
}

// Resamples a decoded frame into the queue, then cuts the queue into frames of the encoder's fixed
// size. At 48 kHz, two frames of 1152 samples with a size of 960 leave 192 and then 384 samples
// waiting. With last set, the remainder goes out as a short frame.
bool Transcoder::AudioFrame(AVFrame* frame, bool last) {
    if (frame) {
        const int outMax = swr_get_out_samples(swr_, frame->nb_samples);
        Frame converted(av_frame_alloc());
        converted->format = audioEncoder_->sample_fmt;
        converted->sample_rate = kAudioRate;
        av_channel_layout_copy(&converted->ch_layout, &audioEncoder_->ch_layout);
        // A frame buffer cannot be allocated for zero samples, hence at least 1.
        converted->nb_samples = std::max(outMax, 1);
        if (av_frame_get_buffer(converted.get(), 0) < 0)
            return Fail(QStringLiteral("no memory for the sound"));
        const int n = swr_convert(swr_, converted->data, outMax,
                                  const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (n < 0) return Fail(QStringLiteral("cannot resample the clip's sound"));
        av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted->data), n);
    }
    const int size = audioEncoder_->frame_size > 0 ? audioEncoder_->frame_size : 960;
    while (av_audio_fifo_size(fifo_) >= size || (last && av_audio_fifo_size(fifo_) > 0)) {
        Frame out(av_frame_alloc());
        out->format = audioEncoder_->sample_fmt;
        out->sample_rate = kAudioRate;
        av_channel_layout_copy(&out->ch_layout, &audioEncoder_->ch_layout);
        out->nb_samples = size;
        if (av_frame_get_buffer(out.get(), 0) < 0) return Fail(QStringLiteral("no memory for the sound"));
        // The buffer was allocated for a full frame; the count is then lowered to what was read,
        // so that audioPts_ advances by real samples only.
        out->nb_samples = av_audio_fifo_read(fifo_, reinterpret_cast<void**>(out->data), size);
        out->pts = audioPts_;
        audioPts_ += out->nb_samples;
        if (!Write(audioEncoder_.get(), audioOut_, out.get())) return false;
    }
    return true;
}

QString Transcoder::Run(const QString& source, const QString& path,
                        const std::function<void(double)>& progress) {
    // This level holds for the whole process, not just for this clip.
    av_log_set_level(AV_LOG_ERROR);
    if (!OpenInput(source) || !OpenOutput(path)) return error_;
    // The container gives its length in microseconds. When it is unknown this is 0, and progress
    // is called only once, at the end.
    const double duration = input_->duration > 0 ? double(input_->duration) / AV_TIME_BASE : 0;
    Frame frame(av_frame_alloc());
    // Takes every frame the decoder has ready and passes it on. Needing more input and having
    // reached the end both count as success.
    const auto drain = [&](AVCodecContext* decoder, bool video) {
        for (;;) {
            const int r = avcodec_receive_frame(decoder, frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return Fail(QStringLiteral("cannot decode %1: %2").arg(source, AvError(r)));
            const bool ok = video ? VideoFrame(frame.get()) : AudioFrame(frame.get(), false);
            av_frame_unref(frame.get());
            if (!ok) return false;
        }
    };
    while (av_read_frame(input_, packet_.get()) >= 0) {
        // Packets of streams that were not chosen get no decoder and are only released, though
        // their times still move the progress. Time 6000 in 1/1000 of a 12 second clip gives 0.5.
        const int index = packet_->stream_index;
        AVCodecContext* decoder = index == videoIn_   ? videoDecoder_.get()
                                  : index == audioIn_ ? audioDecoder_.get()
                                                      : nullptr;
        if (progress && duration > 0 && packet_->pts != AV_NOPTS_VALUE)
            progress(
                std::clamp(packet_->pts * av_q2d(input_->streams[index]->time_base) / duration, 0.0, 1.0));
        const int sent = decoder ? avcodec_send_packet(decoder, packet_.get()) : 0;
        // Must come before drain, which reuses packet_ for encoded data; the decoder keeps its own
        // reference to what it needs.
        av_packet_unref(packet_.get());
        // A damaged packet is skipped, as players skip it.
        if (decoder && sent >= 0 && !drain(decoder, decoder == videoDecoder_.get())) return error_;
    }
    if (videoDecoder_) {
        // A null packet makes the decoder give up the frames it held back. Only after those are
        // encoded may the encoder itself be flushed, since it takes no frames afterwards.
        avcodec_send_packet(videoDecoder_.get(), nullptr);
        if (!drain(videoDecoder_.get(), true) || !Write(videoEncoder_.get(), videoOut_, nullptr))
            return error_;
    }
    if (audioDecoder_) {
        avcodec_send_packet(audioDecoder_.get(), nullptr);
        if (!drain(audioDecoder_.get(), false) || !AudioFrame(nullptr, true) ||
            !Write(audioEncoder_.get(), audioOut_, nullptr))
            return error_;
    }
    const int r = av_write_trailer(output_);
    if (r < 0) return QStringLiteral("cannot write %1: %2").arg(path, AvError(r));
    // Closes the file here, so that its buffered bytes are written before it is renamed into
    // place.
    avio_closep(&output_->pb);
    if (progress) progress(1.0);
    return {};
}

}  // namespace

bool BrowserPlaysClip(const QString& path) {
    // Compared in lower case and by the last suffix only: "a.b.MP4" counts as mp4, and a name
    // without a suffix is converted.
    static const std::set<QString> suffixes{"mp4", "m4v", "webm", "ogv",  "ogg",
                                            "mp3", "m4a", "oga",  "opus", "wav"};
    return suffixes.count(QFileInfo(path).suffix().toLower()) > 0;
}

QString TranscodeToWebm(const QString& source, const QString& target,
                        const std::function<void(double)>& progress) {
    return WriteInPlace(target, QStringLiteral(".clip-XXXXXX.webm"), [&](const QString& partial) {
        // Lives inside the callback, so its destructor has closed the partial file before
        // WriteInPlace renames or removes it.
        Transcoder transcoder;
        return transcoder.Run(source, partial, progress);
    });
}

}  // namespace halvio::exporter
