#pragma once

// Fixtures for the audio tests, made in the test: a synthetic speech-like signal, its G.729
// frames from bcg729's encoder, QVA and WAV files, and bcg729 driven directly as the reference.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace halvio::test {

using Payload = std::vector<std::uint8_t>;

// 8000 Hz mono: voiced bursts (harmonics with a moving pitch and envelope) separated by quiet
// noise, so that the encoder with VAD produces speech, SID and untransmitted frames.
std::vector<std::int16_t> SynthSpeech(int ms, std::uint32_t seed = 1);

// Real speech: text spoken by espeak-ng's Korean voice and brought to 8000 Hz mono 16-bit by sox.
// The pauses between sentences give SID and untransmitted frames under VAD. Adds a test failure
// and returns nothing when either tool fails.
std::vector<std::int16_t> SpokenSpeech(const QString& text);

// One payload per 80 samples (a short tail is padded with zeros).
std::vector<Payload> EncodeFrames(const std::vector<std::int16_t>& pcm, bool vad = true);

// A QVA file as a writer makes it (CQVAWriter); fails the test when it cannot be written.
void WriteQva(const QString& path, const std::vector<Payload>& frames);

// Raw QVA bytes: header with frameCount, then the given frame bytes as they are.
QByteArray QvaHeader(std::uint32_t frameCount, const char magic[4] = "QVA0");
QByteArray RawFrame(std::uint8_t bitCount, const Payload& payload);

// Decodes payloads with a fresh bcg729 decoder called directly (speech 10 bytes, SID 2 bytes,
// anything else untransmitted with a null bit stream).
std::vector<std::int16_t> DecodeDirect(const std::vector<Payload>& frames);

struct WavChunk {
    const char* id;
    QByteArray data;
};
// A RIFF WAVE file with the given chunks in order.
QByteArray WavFile(const std::vector<WavChunk>& chunks);
// A negative blockAlign stands for channels x bits / 8.
QByteArray FmtChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                    const QByteArray& extra = {}, bool withExtraCount = false, int blockAlign = -1);
QByteArray Samples(const std::vector<std::int16_t>& pcm);
std::vector<std::int16_t> ToSamples(const QByteArray& bytes);

}  // namespace halvio::test
