// `halvio qva`: the tool runs the player's code; these run the built program.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <utility>

#include "audio_fixtures.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::ToolRun;

ToolRun Halvio(const QStringList& args) { return test::RunTool("halvio", QStringList{"qva"} + args); }

// The tool with its heap limited to 256 MiB: what a lying header makes it allocate fails the run.
// Sanitizers reserve their own memory beyond any such limit, so their runs go without it.
// The tool is built as this test is.
ToolRun LimitedHalvio(const QStringList& args) {
#if defined(__SANITIZE_ADDRESS__)
    return Halvio(args);
#else
    return test::RunProgram("prlimit",
                            QStringList{"--data=268435456", test::BuiltProgram("halvio"), "qva"} + args);
#endif
}

class QvaCommandTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(QvaCommandTest, EncodeWritesWhatTheEncoderGivesAndInfoCountsIt) {
    const std::vector<std::int16_t> pcm = test::SynthSpeech(3000, 5);
    const QString wav = Path("speech.wav");
    test::WriteFile(wav,
                    test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)}, {"data", test::Samples(pcm)}}));

    for (const bool vad : {true, false}) {
        SCOPED_TRACE(vad);
        const QString qva = Path(vad ? "vad.qva" : "novad.qva");
        const ToolRun enc =
            Halvio(vad ? QStringList{"encode", wav, qva} : QStringList{"encode", wav, qva, "--no-vad"});
        ASSERT_EQ(enc.exitCode, 0) << enc.errText().toStdString();

        const std::vector<test::Payload> frames = test::EncodeFrames(pcm, vad);
        QByteArray expected = test::QvaHeader(static_cast<std::uint32_t>(frames.size()));
        int counts[3] = {};
        for (const auto& f : frames) {
            expected += test::RawFrame(static_cast<std::uint8_t>(f.size() * 8), f);
            ++counts[f.size() == 10 ? 0 : f.size() == 2 ? 1 : 2];
        }
        const QByteArray written = test::ReadFile(qva);
        // "QVA0", 1, 0, count, 0xFFFFFFFF; SID frames with bit count 16.
        EXPECT_EQ(written.left(18).toHex(), expected.left(18).toHex());
        EXPECT_EQ(qFromLittleEndian<std::uint16_t>(written.constData() + 4), 1);
        EXPECT_EQ(qFromLittleEndian<std::uint32_t>(written.constData() + 14), 0xFFFFFFFFu);
        EXPECT_EQ(written, expected);
        EXPECT_EQ(counts[1] > 0, vad);
        EXPECT_EQ(counts[2] > 0, vad);

        const ToolRun info = Halvio({"info", qva});
        ASSERT_EQ(info.exitCode, 0) << info.errText().toStdString();
        EXPECT_EQ(info.outText(),
                  QString("frames: %1\nduration_ms: %2\nspeech: %3\nsid: %4\nuntransmitted: %5\n")
                      .arg(frames.size())
                      .arg(frames.size() * 10)
                      .arg(counts[0])
                      .arg(counts[1])
                      .arg(counts[2]));
    }
}

TEST_F(QvaCommandTest, EncodeRefusesAnythingButNarrowbandMonoPcm) {
    struct Case {
        const char* name;
        QByteArray fmt;
    };
    const std::vector<Case> cases = {
        {"cd.wav", test::FmtChunk(1, 2, 44100, 16)},   {"stereo.wav", test::FmtChunk(1, 2, 8000, 16)},
        {"eight.wav", test::FmtChunk(1, 1, 8000, 8)},  {"wide.wav", test::FmtChunk(1, 1, 16000, 16)},
        {"float.wav", test::FmtChunk(3, 1, 8000, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(Path(c.name), test::WavFile({{"fmt ", c.fmt}, {"data", QByteArray(1600, 0)}}));
        const ToolRun r = Halvio({"encode", Path(c.name), Path("out.qva")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.errText().contains("8000 Hz mono 16-bit PCM")) << r.errText().toStdString();
    }
    test::WriteFile(Path("text.wav"), "not a wave file at all");
    const ToolRun r = Halvio({"encode", Path("text.wav"), Path("out.qva")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errText().contains("8000 Hz mono 16-bit PCM")) << r.errText().toStdString();
}

// From any position the tool gives a fresh bcg729 decode of the frames from the first frame at or
// after it, cut to the data left counted from the position itself.
TEST_F(QvaCommandTest, DecodeFromAPositionIsAFreshDecodeOfTheFramesFromThere) {
    const std::vector<test::Payload> frames = test::EncodeFrames(test::SpokenSpeech(
        "태양은 태양계의 중심에 있는 별입니다. 스스로 빛을 내며, 지구에 빛과 열을 줍니다."));
    ASSERT_GT(frames.size(), 400u);
    const QString qva = Path("track.qva");
    test::WriteQva(qva, frames);
    const qsizetype size = qsizetype(frames.size()) * 160;
    for (const unsigned from : {0u, 500u, 1235u, 3000u}) {
        SCOPED_TRACE(from);
        const QString out = Path(QString("out%1.wav").arg(from));
        const ToolRun r = Halvio({"decode", qva, out, "--from", QString::number(from)});
        ASSERT_EQ(r.exitCode, 0) << r.errText().toStdString();

        // A position inside a frame starts at the next frame; the data left, counted from the
        // position itself, ends with the file's last frame.
        const std::vector<test::Payload> tail(frames.begin() + (from + 9) / 10, frames.end());
        const qsizetype bytes = std::min(size - qsizetype(from) * 16, qsizetype(tail.size()) * 160);
        const QByteArray expected = test::Samples(test::DecodeDirect(tail)).left(bytes);
        const QByteArray wav = test::ReadFile(out);
        const QByteArray header =
            test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)}, {"data", expected}}).left(44);
        ASSERT_EQ(wav.left(44).toHex(), header.toHex());
        const std::vector<std::int16_t> got = test::ToSamples(wav.mid(44));
        const std::vector<std::int16_t> want = test::ToSamples(expected);
        ASSERT_EQ(got.size(), want.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < got.size(); ++i) differing += got[i] != want[i];
        EXPECT_EQ(differing, 0u) << "of " << got.size() << " samples";
    }
    EXPECT_EQ(Halvio({"decode", Path("missing.qva"), Path("x.wav")}).exitCode, 1);
    EXPECT_EQ(Halvio({"decode", qva}).exitCode, 2);
}

// --speed writes what plays at that speed: the same track in a share of the time (1.0 the plain
// decode); anything off the 0.25 steps or outside 0.5..2.0 is a usage error.
TEST_F(QvaCommandTest, DecodeAtASpeedWritesTheStretchedTrack) {
    const std::vector<test::Payload> frames = test::EncodeFrames(test::SpokenSpeech("빠르게 들어 봅니다."));
    const QString qva = Path("track.qva");
    test::WriteQva(qva, frames);
    ASSERT_EQ(Halvio({"decode", qva, Path("plain.wav")}).exitCode, 0);
    const QByteArray plain = test::ReadFile(Path("plain.wav"));
    for (const QString speed : {"1.0", "0.5", "1.5", "2"}) {
        SCOPED_TRACE(speed.toStdString());
        const QString out = Path("at" + speed + ".wav");
        const ToolRun r = Halvio({"decode", qva, out, "--speed", speed});
        ASSERT_EQ(r.exitCode, 0) << r.errText().toStdString();
        const QByteArray wav = test::ReadFile(out);
        if (speed == "1.0") {
            EXPECT_EQ(wav, plain);
            continue;
        }
        const double expected = (plain.size() - 44) / speed.toDouble();
        EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(wav.size() - 44));
        EXPECT_NEAR(double(wav.size() - 44), expected, expected * 0.01);
    }
    for (const QString bad : {"1.1", "3", "0.25", "fast"}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(Halvio({"decode", qva, Path("bad.wav"), "--speed", bad}).exitCode, 2);
    }
}

// Headers that claim more than the file holds: decode writes the frames that are there, with a
// header that says so; encode refuses a data chunk the file cannot hold before writing anything;
// info counts without reading the claim. All within the heap limit.
TEST_F(QvaCommandTest, HeadersThatClaimMoreThanTheFileHoldsCostNothing) {
    const std::vector<test::Payload> frames = test::EncodeFrames(test::SynthSpeech(500));
    QByteArray body;
    for (const test::Payload& p : frames) body += test::RawFrame(std::uint8_t(p.size() * 8), p);
    struct Case {
        const char* name;
        QByteArray frameBytes;
        std::vector<test::Payload> decoded;
    };
    const std::vector<Case> cases = {
        // 22 bytes: four untransmitted frames.
        {"four.qva", QByteArray(4, '\0'), std::vector<test::Payload>(4)},
        {"speech.qva", body, frames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString qva = Path(c.name);
        test::WriteFile(qva, test::QvaHeader(0xFFFFFFFFu) + c.frameBytes);
        const QString out = Path("out.wav");
        const ToolRun r = LimitedHalvio({"decode", qva, out});
        ASSERT_EQ(r.exitCode, 0) << r.errText().toStdString();
        const QByteArray samples = test::Samples(test::DecodeDirect(c.decoded));
        EXPECT_EQ(test::ReadFile(out).toHex(),
                  test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)}, {"data", samples}}).toHex());
        const ToolRun info = LimitedHalvio({"info", qva});
        ASSERT_EQ(info.exitCode, 0) << info.errText().toStdString();
        EXPECT_TRUE(info.outText().startsWith("frames: 4294967295\n")) << info.outText().toStdString();
    }
    // From a position the frames left in the file: one, then none.
    for (const auto& [from, left] : {std::pair{"30", 1}, std::pair{"1000", 0}}) {
        SCOPED_TRACE(from);
        const QString out = Path("from.wav");
        ASSERT_EQ(LimitedHalvio({"decode", Path("four.qva"), out, "--from", from}).exitCode, 0);
        const QByteArray samples = test::Samples(test::DecodeDirect(std::vector<test::Payload>(left)));
        EXPECT_EQ(test::ReadFile(out).toHex(),
                  test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)}, {"data", samples}}).toHex());
    }
    const ToolRun info = LimitedHalvio({"info", Path("four.qva")});
    EXPECT_TRUE(info.outText().endsWith("speech: 0\nsid: 0\nuntransmitted: 4294967295\n"))
        << info.outText().toStdString();

    // A data chunk that says 4 GiB: in a 44-byte file, and ahead of 2 s of samples.
    QByteArray wav =
        test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)}, {"data", QByteArray(32000, 1)}});
    qToLittleEndian<std::uint32_t>(0xFFFFFFF0u, wav.data() + 40);
    for (const qsizetype size : {qsizetype(44), wav.size()}) {
        SCOPED_TRACE(size);
        const QString lying = Path("lying.wav");
        test::WriteFile(lying, wav.left(size));
        const QString qva = Path("kept.qva");
        test::WriteFile(qva, "earlier output");
        const ToolRun encoded = LimitedHalvio({"encode", lying, qva});
        EXPECT_EQ(encoded.exitCode, 1);
        EXPECT_TRUE(encoded.errText().contains("cut short")) << encoded.errText().toStdString();
        EXPECT_EQ(test::ReadFile(qva), "earlier output");
        const QString decodedWav = Path("decoded.wav");
        const ToolRun decoded = LimitedHalvio({"decode", lying, decodedWav});
        EXPECT_EQ(decoded.exitCode, 1);
        EXPECT_FALSE(QFileInfo::exists(decodedWav));
    }
}

}  // namespace
}  // namespace halvio
