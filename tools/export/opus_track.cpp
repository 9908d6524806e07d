/*
 * Turns the speech recording into an Ogg Opus file. PcmSource reads the sound file as 16-bit PCM,
 * resampling where Opus does not take its rate, and the main function cuts it into minute-long
 * stretches that worker threads encode side by side. Finished stretches are written in their
 * original order through OggPages, so the thread count does not affect the bytes. Each later
 * stretch first encodes the end of the one before and drops those packets, which hides the joins.
 * The target is replaced by the final commit, so a failed run leaves an earlier file as it was.
 */
#include "tools/export/opus_track.h"

#include <QSaveFile>

#include <opus/opus.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <deque>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "player/audio/sound_file.h"

namespace halvio::exporter {

namespace {

// Narrowband speech (the lectures' 8 kHz G.729 recordings) is clear at this rate, above what
// Opus needs for narrowband speech and twice what the recording itself holds.
constexpr int kBitrate = 16000;
// Opus accepts 0 to 10; higher values cost more processor time for the same bitrate.
constexpr int kComplexity = 5;
// Any fixed value: the Ogg stream's serial number is otherwise random.
constexpr std::uint32_t kSerialNumber = 0x48564c31;
// Opus takes a few fixed frame lengths, 20 ms among them. The constants below derive from this
// one, so a change here keeps their durations.
constexpr int kFrameMs = 20;
// One minute, 3000 frames: long enough that repeating the warm-up costs little.
constexpr int kStretchFrames = 60 * 1000 / kFrameMs;
// Two seconds, 100 frames, in which a fresh encoder settles into the state it would have had if it
// had run on from the stretch before.
constexpr int kWarmUpFrames = 2000 / kFrameMs;
// A page holds at most a second of packets, so that a browser seeks within a second.
constexpr int kPacketsPerPage = 1000 / kFrameMs;
// Room for the largest packet one 20 ms frame can give, which is under 1300 bytes.
constexpr int kMaxPacket = 1500;

// The sample rates opus_encoder_create accepts. Each divides 48000, which the granule arithmetic
// relies on.
bool OpusTakesRate(int rate) {
    return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000;
}

// Ogg's checksum works from the most significant bit, starts at 0 and has no final inversion, so
// the usual zlib crc32 gives other values and cannot replace it.
std::uint32_t OggCrc(const QByteArray& bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (const char c : bytes) crc = (crc << 8) ^ table[((crc >> 24) ^ static_cast<std::uint8_t>(c)) & 0xff];
    return crc;
}

// Appends the low bytes of value, least significant first, whatever the machine's byte order:
// 0x1234 in 2 bytes becomes 34 12.
void PutLe(QByteArray* out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->append(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Ogg pages of one logical stream; a packet never spans two pages.
class OggPages {
public:
    explicit OggPages(QSaveFile* file) : file_(file) {}

    // A page of its own (the stream's headers).
    bool Header(const QByteArray& packet, bool first) {
        packets_ = {packet};
        return Flush(0, first ? 0x02 : 0x00);
    }
    // An audio packet that ends at granule (48 kHz samples, pre-skip included).
    bool Audio(const QByteArray& packet, std::int64_t granule) {
        // Flushes before adding, not after, so the newest packet stays in hand and Finish has
        // something to put on the page marked as last. Ogg counts a page's lacing values in one
        // byte, hence the limit of 255.
        if (!packets_.empty() && (Lacing() + packet.size() / 255 + 1 > 255 ||
                                  static_cast<int>(packets_.size()) >= kPacketsPerPage)) {
            if (!Flush(granule_, 0)) return false;
        }
        packets_.push_back(packet);
        granule_ = granule;
        return true;
    }
    // The last page, its granule the stream's end (less than its packets' span where it trims).
    bool Finish(std::int64_t endGranule) { return Flush(endGranule, 0x04); }

private:
    // A packet's length is stored as a run of 255s and a final smaller value. 600 bytes take
    // three: 255, 255, 90. 255 bytes take two, 255 and 0, since the 0 is what ends the packet.
    qsizetype Lacing() const {
        qsizetype n = 0;
        for (const QByteArray& p : packets_) n += p.size() / 255 + 1;
        return n;
    }
    // Writes the held packets as one page and empties the list. Flag 0x02 marks the first page of
    // the stream and 0x04 the last; granule is the position at the end of the page's last packet.
    bool Flush(std::int64_t granule, int flags) {
        QByteArray page("OggS", 4);
        page.append('\0');
        page.append(static_cast<char>(flags));
        PutLe(&page, static_cast<std::uint64_t>(granule), 8);
        PutLe(&page, kSerialNumber, 4);
        PutLe(&page, sequence_++, 4);
        PutLe(&page, 0, 4);  // the CRC, computed over the page with this field zero
        page.append(static_cast<char>(Lacing()));
        for (const QByteArray& p : packets_) {
            page.append(QByteArray(p.size() / 255, static_cast<char>(255)));
            page.append(static_cast<char>(p.size() % 255));
        }
        for (const QByteArray& p : packets_) page.append(p);
        const std::uint32_t crc = OggCrc(page);
        // The checksum field starts at byte 22: 4 for the mark, 1 version, 1 flags, 8 granule, 4
        // serial number, 4 sequence number.
        for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
        packets_.clear();
        return file_->write(page) == page.size();
    }

    QSaveFile* file_;
    std::vector<QByteArray> packets_;
    // End position of the newest held packet, used when the page is flushed to make room for the
    // next.
    std::int64_t granule_ = 0;
    std::uint32_t sequence_ = 0;
};

struct EncoderDeleter {
    void operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }
};
using Encoder = std::unique_ptr<OpusEncoder, EncoderDeleter>;

// Used for the probe and for every stretch alike: the pre-skip written in the header comes from
// the probe, so the encoders must share its settings. Gives null on failure.
Encoder MakeEncoder(int rate, int channels) {
    int error = OPUS_OK;
    Encoder e(opus_encoder_create(rate, channels, OPUS_APPLICATION_VOIP, &error));
    if (!e || error != OPUS_OK) return {};
    opus_encoder_ctl(e.get(), OPUS_SET_BITRATE(kBitrate));
    opus_encoder_ctl(e.get(), OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
    opus_encoder_ctl(e.get(), OPUS_SET_COMPLEXITY(kComplexity));
    return e;
}

// One stretch: its warm-up frames (the end of the stretch before), then its own.
struct Stretch {
    // Interleaved samples, warm-up first, a whole number of frames.
    std::vector<opus_int16> pcm;
    int warmUpFrames = 0;
    std::vector<QByteArray> packets;
    // Set as the worker's last step, so that any early return counts as a failure.
    bool ok = false;
};

// Runs on a worker thread and touches nothing but its own stretch; the main thread reads the
// result after waiting on the future.
void EncodeStretch(Stretch* s, int rate, int channels) {
    const Encoder encoder = MakeEncoder(rate, channels);
    if (!encoder) return;
    const int frame = rate / 1000 * kFrameMs;
    const std::size_t frames = s->pcm.size() / (std::size_t(frame) * channels);
    unsigned char packet[kMaxPacket];
    for (std::size_t f = 0; f < frames; ++f) {
        const opus_int32 n =
            opus_encode(encoder.get(), s->pcm.data() + f * frame * channels, frame, packet, kMaxPacket);
        if (n < 0) return;
        // Warm-up frames are encoded for their effect on the encoder; their packets already stand
        // in the stream from the stretch before.
        if (f >= static_cast<std::size_t>(s->warmUpFrames))
            s->packets.emplace_back(reinterpret_cast<const char*>(packet), n);
    }
    s->pcm = {};
    s->ok = true;
}

// The track as 16-bit PCM at a rate Opus takes: as the reader hands it out, or resampled to 48 kHz.
class PcmSource {
public:
    ~PcmSource() { swr_free(&swr_); }

    // Must succeed before the other methods mean anything. Accepts 16-bit mono or stereo; a rate
    // Opus lacks, such as 11025 Hz, becomes 48000.
    bool Open(const QString& path) {
        if (sound_.Open(path, nullptr, CSoundFile::kModeRead, 1) != kSoundOk || !sound_.isOpen())
            return false;
        const SoundFormat& f = sound_.format();
        if ((f.channels != 1 && f.channels != 2) || f.bitsPerSample != 16 || f.samplesPerSecond < 1000 ||
            f.samplesPerSecond > 192000)
            return false;
        inRate_ = static_cast<int>(f.samplesPerSecond);
        channels_ = f.channels;
        total_ = sound_.GetSize();
        rate_ = OpusTakesRate(inRate_) ? inRate_ : 48000;
        if (rate_ != inRate_) {
            AVChannelLayout layout;
            av_channel_layout_default(&layout, channels_);
            if (swr_alloc_set_opts2(&swr_, &layout, AV_SAMPLE_FMT_S16, rate_, &layout, AV_SAMPLE_FMT_S16,
                                    inRate_, 0, nullptr) < 0 ||
                swr_init(swr_) < 0)
                return false;
        }
        return true;
    }
    int inRate() const { return inRate_; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // The size is in bytes: 160000 bytes of mono at 8000 Hz are 10000 ms. Widening first keeps the
    // multiplication by 1000 from overflowing 32 bits.
    qint64 lengthMs() const { return qint64(total_) * 1000 / (qint64(inRate_) * 2 * channels_); }
    double share() const { return total_ > 0 ? std::min(1.0, double(done_) / double(total_)) : 1.0; }

    // Appends the next samples to out; false at the end of the track or on failure (failed()).
    bool Next(std::vector<opus_int16>* out) {
        if (finished_) return false;
        // The reader hands out whole 10 ms frames of the speech: a second of them at a time.
        std::vector<std::uint8_t> buffer(std::size_t(inRate_) * 2 * channels_);
        std::uint32_t read = 0;
        if (done_ < total_ &&
            sound_.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), &read) != kSoundOk) {
            failed_ = true;
            return false;
        }
        done_ += read;
        const int samples = static_cast<int>(read / (2 * channels_));
        // A read that yields nothing also ends the track, or a file shorter than its stated size
        // would loop forever.
        if (read == 0 || done_ >= total_) finished_ = true;
        if (!swr_) {
            const std::size_t at = out->size();
            out->resize(at + std::size_t(samples) * channels_);
            for (std::size_t i = 0; i < std::size_t(samples) * channels_; ++i)
                (*out)[at + i] = static_cast<opus_int16>(buffer[2 * i] | (buffer[2 * i + 1] << 8));
            // The last samples are still reported with true; the next call then returns false
            // through finished_.
            return samples > 0 || !finished_;
        }
        // The resampler's last samples come out once the track has ended.
        const int room = swr_get_out_samples(swr_, samples) + 64;
        const std::size_t at = out->size();
        out->resize(at + std::size_t(room) * channels_);
        auto* to = reinterpret_cast<std::uint8_t*>(out->data() + at);
        const std::uint8_t* from = buffer.data();
        int made = swr_convert(swr_, &to, room, samples > 0 ? &from : nullptr, samples);
        // Null input tells the resampler to give up what it holds back for its filter. Without
        // this the end of the speech would be cut off.
        if (made >= 0 && finished_) {
            std::uint8_t* rest = to + std::size_t(made) * 2 * channels_;
            const int more = swr_convert(swr_, &rest, room - made, nullptr, 0);
            made = more < 0 ? more : made + more;
        }
        if (made < 0) {
            failed_ = true;
            return false;
        }
        out->resize(at + std::size_t(made) * channels_);
        return true;
    }
    bool failed() const { return failed_; }

private:
    CSoundFile sound_;
    SwrContext* swr_ = nullptr;
    int inRate_ = 8000, rate_ = 8000, channels_ = 1;
    // Bytes of the source, not samples.
    std::uint32_t total_ = 0, done_ = 0;
    bool finished_ = false, failed_ = false;
};

// The 19-byte identification header. preSkip is in 48 kHz samples; inputRate is the recording's
// own rate, even when it was resampled.
QByteArray OpusHead(int channels, int preSkip, int inputRate) {
    QByteArray head("OpusHead", 8);
    head.append('\1');
    head.append(static_cast<char>(channels));
    PutLe(&head, static_cast<std::uint64_t>(preSkip), 2);
    PutLe(&head, static_cast<std::uint64_t>(inputRate), 4);
    PutLe(&head, 0, 2);  // output gain
    head.append('\0');   // one stream, mono or stereo
    return head;
}

QByteArray OpusTags() {
    const QByteArray vendor(opus_get_version_string());
    QByteArray tags("OpusTags", 8);
    PutLe(&tags, static_cast<std::uint64_t>(vendor.size()), 4);
    tags.append(vendor);
    PutLe(&tags, 0, 4);
    return tags;
}

}  // namespace

// Opens the track without decoding it through; -1 when it cannot be opened.
qint64 SpeechTrackLengthMs(const QString& speechPath) {
    PcmSource source;
    return source.Open(speechPath) ? source.lengthMs() : -1;
}

OpusTrackResult EncodeSpeechToOpus(const QString& speechPath, const QString& target,
                                   const std::function<void(double)>& progress) {
    OpusTrackResult result;
    PcmSource source;
    if (!source.Open(speechPath)) {
        result.error = QStringLiteral("cannot read the speech track %1").arg(speechPath);
        return result;
    }
    result.lengthMs = source.lengthMs();
    const int rate = source.rate(), channels = source.channels();
    const int frame = rate / 1000 * kFrameMs;
    const std::size_t frameSamples = std::size_t(frame) * channels;
    const Encoder probe = MakeEncoder(rate, channels);
    opus_int32 lookahead = 0;
    // The lookahead is needed before any audio is encoded, as it goes into the first page.
    if (!probe || opus_encoder_ctl(probe.get(), OPUS_GET_LOOKAHEAD(&lookahead)) != OPUS_OK) {
        result.error = QStringLiteral("cannot start the Opus encoder");
        return result;
    }
    // Granules count at 48 kHz: at 8000 Hz the factor is 6, so a frame of 160 samples advances the
    // position by 960.
    const int toGranule = 48000 / rate;

    QSaveFile file(target);
    OggPages pages(&file);
    if (!file.open(QIODevice::WriteOnly) ||
        !pages.Header(OpusHead(channels, lookahead * toGranule, source.inRate()), true) ||
        !pages.Header(OpusTags(), false)) {
        result.error = QStringLiteral("cannot write %1").arg(target);
        return result;
    }

    // hardware_concurrency may return 0 when unknown, which becomes one thread.
    const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
    // Oldest first, which is also the order in the file. The worker keeps a bare pointer to its
    // stretch, so the stretch lives on the heap until its future is done.
    std::deque<std::pair<std::unique_ptr<Stretch>, std::future<void>>> running;
    std::int64_t granule = 0;
    bool writeFailed = false;
    // Waits for the oldest stretch and writes it. On false, writeFailed tells a failed write from
    // a failed encoding.
    const auto writeFront = [&] {
        auto& [stretch, done] = running.front();
        done.wait();
        if (!stretch->ok) return false;
        for (const QByteArray& packet : stretch->packets) {
            granule += frame * toGranule;
            if (!pages.Audio(packet, granule)) {
                writeFailed = true;
                return false;
            }
        }
        running.pop_front();
        if (progress) progress(source.share());
        return true;
    };
    std::vector<opus_int16> body, warmUp;
    std::int64_t samples = 0;  // per channel, as read
    // Moves frames from the front of body into a new stretch and starts its worker. The first
    // stretch has no warm-up, as warmUp is still empty.
    const auto start = [&](std::size_t frames) {
        auto stretch = std::make_unique<Stretch>();
        stretch->warmUpFrames = static_cast<int>(warmUp.size() / frameSamples);
        stretch->pcm = warmUp;
        stretch->pcm.insert(stretch->pcm.end(), body.begin(), body.begin() + frames * frameSamples);
        body.erase(body.begin(), body.begin() + frames * frameSamples);
        // Copied before the worker starts, since the worker clears pcm when it is done.
        const std::size_t keep = std::min<std::size_t>(stretch->pcm.size(), kWarmUpFrames * frameSamples);
        warmUp.assign(stretch->pcm.end() - keep, stretch->pcm.end());
        Stretch* s = stretch.get();
        running.emplace_back(std::move(stretch),
                             std::async(std::launch::async, EncodeStretch, s, rate, channels));
        // Once more stretches are queued than there are threads, waits for the oldest, which
        // bounds the memory in use.
        return running.size() <= static_cast<std::size_t>(threads) || writeFront();
    };
    bool ok = true;
    while (ok) {
        const std::size_t before = body.size();
        // Both the end of the track and a read error leave the loop here; failed() tells them
        // apart below.
        if (!source.Next(&body)) break;
        samples += static_cast<std::int64_t>((body.size() - before) / channels);
        if (body.size() >= kStretchFrames * frameSamples) ok = start(kStretchFrames);
    }
    if (ok && !source.failed()) {
        // Silence after the end, so that the encoder's lookahead lets the last samples out.
        const std::int64_t frames = std::max<std::int64_t>(1, (samples + lookahead + frame - 1) / frame);
        // Frames already handed to workers. With 160-sample frames, 1000 samples and a lookahead
        // of 52, frames is 7 and sent 0, so body grows to 1120 samples. An empty track still gives
        // one frame, so the last page has a packet.
        const std::int64_t sent = (samples - static_cast<std::int64_t>(body.size() / channels)) / frame;
        body.resize(static_cast<std::size_t>(frames - sent) * frameSamples, 0);
        while (ok && !body.empty())
            ok = start(std::min<std::size_t>(kStretchFrames, body.size() / frameSamples));
    }
    while (ok && !running.empty()) ok = writeFront();
    // Stretches still running finish before their buffers go.
    for (auto& r : running) r.second.wait();
    if (source.failed()) {
        result.error = QStringLiteral("cannot read the speech track %1").arg(speechPath);
        return result;
    }
    if (!ok && !writeFailed) {
        result.error = QStringLiteral("cannot encode the speech track %1").arg(speechPath);
        return result;
    }
    // The end position trims the padding: in the example above 1052 * 6 = 6312 instead of 6720.
    // Players drop the pre-skip of 312, leaving 6000, exactly the 1000 samples read. The commit
    // comes last, as it puts the file in place.
    if (!ok || !pages.Finish((samples + lookahead) * toGranule) || !file.commit()) {
        result.error = QStringLiteral("cannot write %1").arg(target);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace halvio::exporter
