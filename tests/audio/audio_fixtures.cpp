/*
 * Turns generated or spoken sound into 8000 Hz samples, cuts these into blocks of 80 and encodes
 * them into G.729 payloads, which WriteQva stores through the player's own writer. DecodeDirect
 * runs the same payloads through bcg729 alone, giving a result that does not depend on the
 * player's code. The WAV and raw QVA helpers put bytes together without checking them, so tests
 * can also build broken files.
 */
#include "audio_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

extern "C" {
#include <bcg729/decoder.h>
}

#include "player/audio/g729_encoder.h"
#include "player/audio/qva_writer.h"

namespace halvio::test {

// The seed fixes the noise, so repeated calls give the same signal.
std::vector<std::int16_t> SynthSpeech(int ms, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    const int n = ms * 8;
    std::vector<std::int16_t> pcm(static_cast<std::size_t>(n));
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / 8000.0;
        // 1.2 s cycles: 0.7 s voiced, 0.5 s background.
        const double cycle = std::fmod(t, 1.2);
        double v = 40.0 * noise(rng);
        if (cycle < 0.7) {
            // The half sine is zero at both ends of the 0.7 s burst, so the voice fades in and out
            // without a click.
            const double env = std::sin(M_PI * cycle / 0.7);
            const double pitch = 120.0 + 40.0 * std::sin(2 * M_PI * 1.3 * t);
            // Adding up the phase step by step keeps the wave unbroken while the pitch moves
            // between 80 and 160 Hz.
            phase += 2 * M_PI * pitch / 8000.0;
            double s = 0;
            for (int h = 1; h <= 12; ++h) s += std::sin(h * phase) / h;
            v += 6000.0 * env * s + 300.0 * env * noise(rng);
        }
        // Clamped before the cast, because converting a double outside the 16-bit range is
        // undefined.
        pcm[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    return pcm;
}

namespace {
bool RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // waitForFinished is also false when the program could not be started, so a missing tool is
    // reported here too.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}
}  // namespace

std::vector<std::int16_t> SpokenSpeech(const QString& text) {
    QTemporaryDir dir;
    const QString spoken = dir.filePath("spoken.wav");
    const QString raw = dir.filePath("speech.raw");
    if (!RunTool("espeak-ng", {"-v", "ko", "-s", "150", "-w", spoken, text}) ||
        !RunTool("sox", {spoken, "-r", "8000", "-c", "1", "-b", "16", "-e", "signed-integer", "-L", "-t",
                         "raw", raw}))
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no speech from sox";
        return {};
    }
    std::vector<std::int16_t> pcm = ToSamples(file.readAll());
    // sox was told to write little-endian (-L), while ToSamples copies bytes in the machine's
    // order.
    for (std::int16_t& s : pcm) s = qFromLittleEndian(s);
    return pcm;
}

std::vector<Payload> EncodeFrames(const std::vector<std::int16_t>& pcm, bool vad) {
    CG729Encoder encoder(vad);
    std::vector<Payload> frames;
    for (std::size_t i = 0; i < pcm.size(); i += 80) {
        // A fresh zeroed block each time: 100 samples give two frames, the second with 20 samples
        // and 60 zeros.
        std::int16_t frame[80] = {};
        for (std::size_t j = 0; j < 80 && i + j < pcm.size(); ++j) frame[j] = pcm[i + j];
        frames.push_back(encoder.EncodeFrame(frame));
    }
    return frames;
}

void WriteQva(const QString& path, const std::vector<Payload>& frames) {
    CQVAWriter writer;
    // A failed ASSERT leaves only this function; the caller goes on with the test.
    ASSERT_TRUE(writer.Open(path)) << path.toStdString();
    for (const Payload& p : frames) ASSERT_TRUE(writer.AddFrame(p.data(), p.size()));
    ASSERT_TRUE(writer.Finish());
}

QByteArray QvaHeader(std::uint32_t frameCount, const char magic[4]) {
    QByteArray h = CQVAWriter::Header(frameCount);
    h.replace(0, 4, QByteArray(magic, 4));
    return h;
}

QByteArray RawFrame(std::uint8_t bitCount, const Payload& payload) {
    // bitCount is written as given and not compared with the payload, so the two may disagree.
    QByteArray f(1, static_cast<char>(bitCount));
    f.append(reinterpret_cast<const char*>(payload.data()), static_cast<qsizetype>(payload.size()));
    return f;
}

std::vector<std::int16_t> DecodeDirect(const std::vector<Payload>& frames) {
    // One decoder serves all frames, as each frame builds on the history of those before it.
    bcg729DecoderChannelContextStruct* ctx = initBcg729DecoderChannel();
    std::vector<std::int16_t> out;
    std::int16_t pcm[80];
    for (const Payload& p : frames) {
        if (p.size() == 10)
            bcg729Decoder(ctx, p.data(), 10, 0, 0, 0, pcm);
        else if (p.size() == 2)
            bcg729Decoder(ctx, p.data(), 2, 0, 1, 0, pcm);
        else
            bcg729Decoder(ctx, nullptr, 0, 0, 1, 0, pcm);
        out.insert(out.end(), pcm, pcm + 80);
    }
    closeBcg729DecoderChannel(ctx);
    return out;
}

namespace {
void Le16(QByteArray* b, std::uint16_t v) {
    char c[2];
    qToLittleEndian(v, c);
    b->append(c, 2);
}
void Le32(QByteArray* b, std::uint32_t v) {
    char c[4];
    qToLittleEndian(v, c);
    b->append(c, 4);
}
}  // namespace

QByteArray WavFile(const std::vector<WavChunk>& chunks) {
    QByteArray body("WAVE");
    for (const WavChunk& c : chunks) {
        body.append(c.id, 4);
        // The size leaves out the padding byte: 12345 bytes of data are stored as 12346, but the
        // field says 12345.
        Le32(&body, static_cast<std::uint32_t>(c.data.size()));
        body.append(c.data);
        if (c.data.size() % 2) body.append('\0');
    }
    QByteArray file("RIFF");
    // Counts "WAVE" and all chunks, but not the 8 bytes of "RIFF" and this field.
    Le32(&file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

QByteArray FmtChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                    const QByteArray& extra, bool withExtraCount, int blockAlign) {
    QByteArray f;
    // Stereo at 16 bits gives 2 x 16 / 8 = 4. Mono at 4 bits would round down to 0, so such
    // formats pass their own value.
    const auto align = static_cast<std::uint16_t>(blockAlign >= 0 ? blockAlign : channels * bits / 8);
    Le16(&f, tag);
    Le16(&f, channels);
    Le32(&f, rate);
    Le32(&f, rate * align);
    Le16(&f, align);
    Le16(&f, bits);
    if (withExtraCount) {
        Le16(&f, static_cast<std::uint16_t>(extra.size()));
        f.append(extra);
    }
    return f;
}

QByteArray Samples(const std::vector<std::int16_t>& pcm) {
    return QByteArray(reinterpret_cast<const char*>(pcm.data()), static_cast<qsizetype>(pcm.size() * 2));
}

std::vector<std::int16_t> ToSamples(const QByteArray& bytes) {
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<std::int16_t> s(static_cast<std::size_t>(bytes.size() / 2));
    std::memcpy(s.data(), bytes.constData(), s.size() * 2);
    return s;
}

}  // namespace halvio::test
