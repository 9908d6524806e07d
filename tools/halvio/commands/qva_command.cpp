// halvio qva: looks inside speech tracks, decodes them as the player plays them, encodes WAV
// speech into QVA, and plays a track through the sound output.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "command.h"
#include "platform/message_sink.h"
#include "platform/messages.h"
#include "player/audio/g729_decoder.h"
#include "player/audio/g729_encoder.h"
#include "player/audio/played_track.h"
#include "player/audio/qva_player.h"
#include "player/audio/qva_writer.h"
#include "player/audio/riff_reader.h"
#include "player/audio/time_stretcher.h"

namespace halvio::tool {
namespace {

// Each operation takes its options out of the argument list first and then checks that exactly its
// file names are left. Info walks the stored frames without decoding, decode pushes the player's
// samples through a callback into a WAV file, and encode turns WAV samples into frames one at a
// time. Play runs the Qt event loop until the player reports the end or a timer fires. Decode and
// play count the messages the player code shows and treat any of them as a failure.
const char kUsage[] =
    "halvio qva info FILE\n"
    "       halvio qva decode IN OUT.wav [--from MS] [--speed S]\n"
    "       halvio qva encode IN.wav OUT.qva [--no-vad]\n"
    "       halvio qva play FILE [--from MS] [--seconds N] [--verbose]\n\n"
    "info     frame count, duration and the counts of speech, SID and untransmitted frames\n"
    "decode   the samples the player plays from MS (default 0), as a WAV file; frames a track's header\n"
    "         counts beyond the end of its file are not written; at speed S (0.5 to 2.0 in steps of 0.25)\n"
    "         the samples are those played at that speed, at their own pitch\n"
    "encode   8000 Hz mono 16-bit PCM WAV to QVA with G.729 (voice activity detection unless --no-vad)\n"
    "play     plays FILE through the sound output until it ends or N seconds have passed";

// Declared early because the operations need it for their usage text, while the definition relies
// on the registration at the end.
const Command& Self();

// The tool has no windows: what the player would show in message boxes is printed.
class PrintedMessages : public MessageSink {
public:
    // The sink is process-wide, and the destructor clears it instead of restoring an earlier one,
    // so two of these must not be alive at once.
    PrintedMessages() { SetProcessMessageSink(this); }
    ~PrintedMessages() override { SetProcessMessageSink(nullptr); }
    void Show(const QString& text) override {
        std::fprintf(stderr, "halvio: message: %s\n", text.toUtf8().constData());
        ++count_;
    }
    int count() const { return count_; }

private:
    // Atomic so that a message shown from another thread is counted correctly.
    std::atomic<int> count_{0};
};

// Takes "--name VALUE" out of args; false on a missing or bad value.
bool TakeNumber(QStringList* args, const QString& name, unsigned* value) {
    const qsizetype i = args->indexOf(name);
    // An absent option is no error and leaves the caller's default in place.
    if (i < 0) return true;
    if (i + 1 >= args->size()) return false;
    bool ok = false;
    *value = args->at(i + 1).toUInt(&ok);
    // Name and value are removed even when the number is bad, as the caller stops on false anyway.
    // Only the first occurrence is taken; a repeated option stays in the list and fails the
    // caller's argument count.
    args->remove(i, 2);
    return ok;
}

// Takes "--speed S" out of args: 0.5 to 2.0 in steps of 0.25, as quarters; false otherwise.
bool TakeSpeed(QStringList* args, int* quarters) {
    const qsizetype i = args->indexOf(QStringLiteral("--speed"));
    if (i < 0) return true;
    if (i + 1 >= args->size()) return false;
    bool ok = false;
    const double speed = args->at(i + 1).toDouble(&ok);
    args->remove(i, 2);
    *quarters = SpeedQuarters(speed);
    // Converting back and comparing rejects speeds between the steps: 1.25 is 5 quarters and
    // returns as 1.25, while 0.6 equals no number of quarters. The exact comparison works because
    // quarters have exact binary values.
    return ok && SpeedFromQuarters(*quarters) == speed;
}

// Removes every occurrence, so giving a flag twice is the same as giving it once.
bool TakeFlag(QStringList* args, const QString& name) { return args->removeAll(name) > 0; }

// Fixes the byte order whatever the host uses. The length is passed explicitly because the bytes
// may be zero.
QByteArray Le16(std::uint16_t v) {
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}
QByteArray Le32(std::uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

// The 44-byte header of a PCM WAV file whose data chunk holds dataBytes.
QByteArray WavHeader(const SoundFormat& f, std::uint32_t dataBytes) {
    const QByteArray fmt = Le16(f.formatTag) + Le16(f.channels) + Le32(f.samplesPerSecond) +
                           Le32(f.avgBytesPerSecond) + Le16(f.blockAlign) + Le16(f.bitsPerSample);
    // RIFF chunks are padded to an even length, and the pad byte counts in the RIFF size but not
    // in the data size. With 5 data bytes, padded is 6 and the RIFF size is 4 + 8 + 16 + 8 + 6 =
    // 42, while the data chunk still says 5.
    const std::uint32_t padded = dataBytes + (dataBytes & 1);
    return "RIFF" + Le32(4 + 8 + std::uint32_t(fmt.size()) + 8 + padded) + "WAVE" + "fmt " +
           Le32(std::uint32_t(fmt.size())) + fmt + "data" + Le32(dataBytes);
}
// 12 bytes for RIFF and WAVE, 24 for the format chunk and 8 for the data chunk's head. Decode
// reserves this much and later overwrites it, so it must match what WavHeader returns.
constexpr std::uint32_t kWavHeaderBytes = 44;
// The most data whose RIFF size (header and pad byte included) a 32-bit field holds.
constexpr std::uint32_t kMaxWavData = 0xFFFFFFFFu - (kWavHeaderBytes - 8) - 1;

int Info(const QStringList& args) {
    if (args.size() != 1) return Usage(Self());
    QFile file(args[0]);
    if (!file.open(QIODevice::ReadOnly)) return Fail(args[0] + ": cannot read: " + file.errorString());
    std::uint32_t frames = 0;
    char count[4];
    // A file too short to hold the count leaves frames at 0, and the report then consists of
    // zeros.
    if (file.seek(kQvaFrameCountOffset) && file.read(count, 4) == 4)
        frames = qFromLittleEndian<std::uint32_t>(count);
    // A walk over the bit counts through a small window; frames past the end of the file play as
    // untransmitted frames and are counted without a walk.
    std::uint64_t kinds[3] = {};
    std::uint64_t walked = 0;
    std::vector<char> window(1 << 16);
    qint64 windowStart = 0;
    qint64 windowBytes = 0;
    qint64 at = kQvaHeaderBytes;
    for (; walked < frames; ++walked) {
        // Only the bit-count byte has to be inside the window. Payloads are stepped over unread,
        // so a frame that crosses the window's end needs no special care.
        if (at < windowStart || at >= windowStart + windowBytes) {
            windowStart = at;
            windowBytes = file.seek(at) ? file.read(window.data(), qint64(window.size())) : 0;
            if (windowBytes <= 0) break;
        }
        // The payload length follows from the bit count: 80 bits are 10 bytes, so the walk moves
        // 11. A count of 0 still moves 1, so the position grows with each frame.
        const unsigned bitCount = static_cast<unsigned char>(window[std::size_t(at - windowStart)]);
        ++kinds[static_cast<int>(FrameKindOf(bitCount / 8))];
        at += 1 + bitCount / 8;
    }
    kinds[static_cast<int>(FrameKind::Untransmitted)] += frames - walked;
    // A frame lasts 10 ms. The product is taken in 64 bits because more than 429,496,729 frames
    // would overflow 32.
    Out(QString("frames: %1\nduration_ms: %2\nspeech: %3\nsid: %4\nuntransmitted: %5\n")
            .arg(frames)
            .arg(std::uint64_t(frames) * 10)
            .arg(kinds[static_cast<int>(FrameKind::Speech)])
            .arg(kinds[static_cast<int>(FrameKind::Sid)])
            .arg(kinds[static_cast<int>(FrameKind::Untransmitted)]));
    return kExitOk;
}

// Streams the decoded samples into the output behind a header that is written last, so that it
// tells what was written; a failed decode leaves no output (nor changes an earlier one).
int Decode(QStringList args) {
    unsigned from = 0;
    int speed = kSpeedQuartersNormal;
    if (!TakeNumber(&args, "--from", &from) || !TakeSpeed(&args, &speed) || args.size() != 2)
        return Usage(Self());
    if (!QFileInfo(args[0]).isFile()) return Fail(args[0] + ": no such file");
    PrintedMessages messages;
    // QSaveFile writes to a temporary file and replaces the target only in commit; every return
    // before that discards what was written.
    QSaveFile out(args[1]);
    // Zeros hold the header's place, since neither the sound format nor the data size is known
    // yet.
    if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(kWavHeaderBytes, '\0')) != kWavHeaderBytes)
        return Fail(args[1] + ": cannot write: " + out.errorString());
    std::uint32_t written = 0;
    bool writeFailed = false;
    auto sink = [&](const std::uint8_t* data, std::uint32_t bytes) {
        // written never exceeds kMaxWavData, so the subtraction cannot wrap. A block that no
        // longer fits is cut, and the false result tells the decoder to stop. A failed write
        // returns false as well; writeFailed tells the two apart.
        const std::uint32_t n = std::min(bytes, kMaxWavData - written);
        if (out.write(reinterpret_cast<const char*>(data), n) != qint64(n)) {
            writeFailed = true;
            return false;
        }
        written += n;
        return n == bytes;
    };
    SoundFormat format;
    PlayedTrackOptions options;
    options.framesInFileOnly = true;
    options.speedQuarters = speed;
    // A shown message counts as failure even when the call itself reports success.
    if (DecodePlayedTrack(args[0], from, 1, sink, &format, options) != kSoundOk || messages.count()) {
        out.cancelWriting();
        return Fail(args[0] + ": cannot be decoded");
    }
    // The pad byte is not added to written, so the header gives the true data size.
    if (written & 1) writeFailed |= !out.putChar('\0');
    const QByteArray header = WavHeader(format, written);
    // The order matters: the header goes over the placeholder at offset 0, and commit runs only if
    // every earlier step succeeded.
    if (writeFailed || !out.seek(0) || out.write(header) != header.size() || !out.commit())
        return Fail(args[1] + ": cannot write: " + out.errorString());
    return kExitOk;
}

int Encode(QStringList args) {
    const bool vad = !TakeFlag(&args, "--no-vad");
    if (args.size() != 2) return Usage(Self());
    const QString expected = QStringLiteral("expected a WAV file of 8000 Hz mono 16-bit PCM");
    CRiffReader riff;
    if (!riff.Open(args[0])) return Fail(args[0] + ": cannot read");
    RiffChunk form, fmt, data;
    if (!riff.FindList(&form, nullptr, FourCC("RIFF"), FourCC("WAVE")) ||
        !riff.FindChunk(&fmt, &form, FourCC("fmt ")))
        return Fail(args[0] + ": not a WAV file; " + expected);
    // Only the 16 bytes common to all format chunks are read; longer chunks are accepted.
    unsigned char f[16];
    if (fmt.size < 16 || riff.Read(f, 16) != 16) return Fail(args[0] + ": bad format chunk; " + expected);
    const auto tag = qFromLittleEndian<std::uint16_t>(f);
    const auto channels = qFromLittleEndian<std::uint16_t>(f + 2);
    const auto rate = qFromLittleEndian<std::uint32_t>(f + 4);
    const auto bits = qFromLittleEndian<std::uint16_t>(f + 14);
    if (tag != kWaveFormatPcm || channels != 1 || rate != 8000 || bits != 16)
        return Fail(QString("%1: %2, found format %3, %4 Hz, %5 channel(s), %6-bit")
                        .arg(args[0], expected)
                        .arg(tag)
                        .arg(rate)
                        .arg(channels)
                        .arg(bits));
    // Leaves the format chunk, including any part not read, before the search for the next one.
    riff.Ascend(fmt);
    if (!riff.FindChunk(&data, &form, FourCC("data"))) return Fail(args[0] + ": no \"data\" chunk");
    // The size is checked against the file before anything is written; the samples are then read a
    // frame at a time, never held whole.
    const QString cutShort = args[0] + ": the \"data\" chunk is cut short";
    // Rounds down to whole 16-bit samples: 5 bytes count as 4. The sum below is taken in 64 bits
    // so that a large size in the header cannot wrap and pass the test.
    const std::uint64_t sampleBytes = data.size / 2 * 2;
    if (std::uint64_t(data.dataOffset) + sampleBytes > std::uint64_t(QFileInfo(args[0]).size()))
        return Fail(cutShort);

    // One encoder serves the whole track, because G.729 carries state from frame to frame.
    CG729Encoder encoder(vad);
    CQVAWriter writer;
    if (!writer.Open(args[1])) return Fail(args[1] + ": cannot write: " + writer.errorString());
    // From here on the output exists, so errors must leave through this function: it closes the
    // writer first and then removes the incomplete file.
    auto failed = [&](const QString& message) {
        writer.Finish();
        QFile::remove(args[1]);
        return Fail(message);
    };
    std::uint64_t counts[3] = {};
    // left counts samples, not bytes. A G.729 frame holds 80 samples, so 200 samples give frames
    // of 80, 80 and 40.
    for (std::uint64_t left = sampleBytes / 2; left > 0;) {
        // A last partial frame is padded with silence.
        std::int16_t frame[kSamplesPerFrame] = {};
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kSamplesPerFrame));
        if (riff.Read(frame, n * 2) != n * 2) return failed(cutShort);
        // WAV samples are little-endian; on a little-endian host this changes nothing.
        for (std::size_t j = 0; j < n; ++j) frame[j] = qFromLittleEndian(frame[j]);
        left -= n;
        const std::vector<std::uint8_t> payload = encoder.EncodeFrame(frame);
        ++counts[static_cast<int>(FrameKindOf(payload.size()))];
        if (!writer.AddFrame(payload.data(), payload.size()))
            return failed(args[1] + ": cannot write: " + writer.errorString());
    }
    if (!writer.Finish()) return failed(args[1] + ": cannot write: " + writer.errorString());
    Out(QString("frames: %1\nspeech: %2\nsid: %3\nuntransmitted: %4\n")
            .arg(writer.frameCount())
            .arg(counts[static_cast<int>(FrameKind::Speech)])
            .arg(counts[static_cast<int>(FrameKind::Sid)])
            .arg(counts[static_cast<int>(FrameKind::Untransmitted)]));
    return kExitOk;
}

// Receives the player's messages and stops the loop at the end.
class PlayWindow : public QObject {
public:
    explicit PlayWindow(bool verbose) : verbose_(verbose) {}
    // Every window message is taken as handled, including those that print nothing; other events
    // go to QObject. The end message leaves the event loop, which lets Play continue after exec.
    bool event(QEvent* e) override {
        auto* m = WindowMessageEvent::Cast(e);
        if (!m) return QObject::event(e);
        if (m->message() == WM_SOUND_POSITION && verbose_) Out(QString("position %1\n").arg(m->wParam()));
        if (m->message() == WM_SOUND_END) {
            Out(QString("end %1\n").arg(m->wParam()));
            ended = true;
            QCoreApplication::exit(0);
        }
        return true;
    }
    bool ended = false;

private:
    bool verbose_;
};

int Play(QStringList args) {
    unsigned from = 0, seconds = 0;
    const bool verbose = TakeFlag(&args, "--verbose");
    if (!TakeNumber(&args, "--from", &from) || !TakeNumber(&args, "--seconds", &seconds) || args.size() != 1)
        return Usage(Self());
    PrintedMessages messages;
    // Declared before the player, which keeps a pointer to it, so the player is destroyed first.
    PlayWindow window(verbose);
    CQVAPlayer player;
    player.QVASetNotifyWindow(&window);
    player.QVASetRate(1);
    if (!player.QVAPlayInit()) return Fail("no sound output could be opened");
    player.QVAOpen(args[0]);
    // Success of the opening is judged by whether a stream exists, as QVAOpen's result is not
    // looked at.
    if (!player.hasStream()) return Fail(args[0] + ": cannot be played");
    player.QVAPlayFrom(from);
    // Started after playback, so the limit counts from there. With 0 seconds there is no timer and
    // only the track's end stops the loop.
    if (seconds) QTimer::singleShot(std::chrono::seconds(seconds), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    // After a timeout the track is still playing, so it is paused before it is closed.
    player.QVAPause();
    player.QVAClose();
    return messages.count() ? kExitFailed : kExitOk;
}

int Run(const QStringList& args) {
    if (args.isEmpty()) return Usage(Self());
    const QString sub = args[0];
    const QStringList rest = args.mid(1);
    if (sub == "info") return Info(rest);
    if (sub == "decode") return Decode(rest);
    if (sub == "encode") return Encode(rest);
    if (sub == "play") return Play(rest);
    return Usage(Self());
}

// The name is used in two more places: Self looks it up for the usage text, and the build command
// finds the encoder by it.
const CommandRegistrar registrar{
    {"qva", "inspects, decodes, encodes and plays QVA speech tracks", kUsage, Run}};

const Command& Self() { return Commands().at("qva"); }

}  // namespace
}  // namespace halvio::tool
