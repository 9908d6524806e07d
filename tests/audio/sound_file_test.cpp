// CSoundFile: QVA decoding against bcg729 driven directly, the frame walk, and WAV access.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <random>

#include "audio_fixtures.h"
#include "platform/ui/ui.h"
#include "player/audio/sound_device.h"
#include "player/audio/sound_file.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::Payload;

// Reads the rest of the file the way the output does: one 2 s fill, then 20 ms blocks.
QByteArray ReadRest(CSoundFile& file) {
    QByteArray out;
    std::vector<std::uint8_t> buffer(32000);
    std::uint32_t request = 32000;
    for (;;) {
        // Starting at 0 matters because the check on Read does not stop the loop: a failing read
        // that leaves the count untouched still ends it.
        std::uint32_t got = 0;
        EXPECT_EQ(file.Read(buffer.data(), request, &got), kSoundOk);
        out.append(reinterpret_cast<const char*>(buffer.data()), got);
        // Only a short read ends the loop. When the data stops exactly on a block edge, one more
        // call gets 0 bytes, which is still less than 320.
        if (got < request) return out;
        request = 320;
    }
}

QByteArray Pcm(const std::vector<std::int16_t>& s) { return test::Samples(s); }

// GoogleTest builds a new fixture for each test, so every test writes into its own directory and
// file names may repeat between tests. QTemporaryDir removes the directory with the fixture.
class SoundFileTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without a
    // directory to write to.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};

// A few seconds of the synthetic signal, encoded once for all tests.
const std::vector<Payload>& SpeechFrames() {
    // The function-local static is built on the first call and then shared. Tests get a const
    // reference and copy the frames before changing them. They rely on its content: more than 200
    // frames, speech in frames 0, 1, 3 and 4, and at least one SID and one untransmitted frame.
    static const std::vector<Payload> frames = test::EncodeFrames(test::SynthSpeech(4000));
    return frames;
}

TEST_F(SoundFileTest, DecodesBitExactWithBcg729) {
    const auto& frames = SpeechFrames();
    int speech = 0, sid = 0, none = 0;
    // The conditional yields one of the three counters as an lvalue, and the increment applies to
    // that one. Any length other than 10 or 2 counts as untransmitted.
    for (const Payload& p : frames) (p.size() == 10 ? speech : p.size() == 2 ? sid : none)++;
    // The fixture must exercise all three kinds.
    ASSERT_GT(speech, 0);
    ASSERT_GT(sid, 0);
    ASSERT_GT(none, 0);

    const QString path = Path("track.qva");
    test::WriteQva(path, frames);
    CSoundFile file;
    ASSERT_EQ(file.Open(path, nullptr, CSoundFile::kModeRead, 1), kSoundOk);
    EXPECT_FALSE(file.isWave());
    // The size is that of the decoded PCM, not of the file: a 10 ms frame is 80 samples of 2
    // bytes, so 160 bytes.
    EXPECT_EQ(file.GetSize(), frames.size() * 160);
    EXPECT_EQ(file.format(), SoundFormat::Pcm(8000, 1, 16));
    // The direct decode runs through the frames in one go, while ReadRest takes 200 frames and
    // then 2 at a time. Equal bytes therefore also show that decoder state carries over from one
    // Read to the next.
    EXPECT_EQ(ReadRest(file), Pcm(test::DecodeDirect(frames)));
}

// Each case reads the first 2 s first, as the output's first fill does, and then rewinds: what
// comes from the position is a fresh decode from there, also where the position is the very frame
// the fill would have decoded next (2000).
TEST_F(SoundFileTest, PendingPositionStartsAtTheNextFrameAndCountsDataFromThePosition) {
    const auto& frames = SpeechFrames();
    const QString path = Path("track.qva");
    test::WriteQva(path, frames);
    const std::uint32_t size = static_cast<std::uint32_t>(frames.size() * 160);
    // firstFrame is ms / 10 rounded up: 10 ms is exactly frame 1, but 11 ms falls inside frame 1
    // and so starts at frame 2.
    struct Case {
        unsigned ms;
        std::size_t firstFrame;
    };
    CSoundFile file;
    ASSERT_EQ(file.Open(path, nullptr, CSoundFile::kModeRead, 1), kSoundOk);
    std::vector<std::uint8_t> fill(32000);
    for (const Case c :
         {Case{0, 0}, Case{5, 1}, Case{10, 1}, Case{11, 2}, Case{1234, 124}, Case{2000, 200}}) {
        SCOPED_TRACE(c.ms);
        std::uint32_t filled = 0;
        ASSERT_EQ(file.ResetFile(), kSoundOk);
        // This fill moves the decoder 200 frames on, so state left over from it would show up in
        // the bytes compared below.
        ASSERT_EQ(file.Read(fill.data(), 32000, &filled), kSoundOk);
        ASSERT_EQ(filled, 32000u);
        ASSERT_EQ(file.ResetFile(), kSoundOk);
        // The position is set after the rewind, and the next Read acts on it.
        file.SetPendingPosition(c.ms);
        const QByteArray got = ReadRest(file);
        // A millisecond is 16 bytes, so 1234 ms takes 19744 bytes off the size. Decoding starts
        // later, at frame 124 (1240 ms), which leaves 6 ms, or 96 bytes, to fill after the last
        // real frame.
        ASSERT_EQ(std::uint32_t(got.size()), size - c.ms * 16);
        // Data left counted from ms runs past the last frame: those frames are untransmitted.
        std::vector<Payload> tail(frames.begin() + static_cast<std::ptrdiff_t>(c.firstFrame), frames.end());
        // Resizing appends empty payloads, which stand for untransmitted frames. The gap is always
        // shorter than one frame, so two are enough, and left() below trims the surplus.
        tail.resize(tail.size() + 2);
        EXPECT_EQ(got, Pcm(test::DecodeDirect(tail)).left(got.size()));
    }
}

TEST_F(SoundFileTest, SidFrameWithBitCount15IsAOneByteUntransmittedFrame) {
    const auto& frames = SpeechFrames();
    Payload speechA = frames[3], speechC = frames[4], sid;
    // The loop keeps the last SID frame it meets; the assertion after it catches a fixture that
    // has none.
    for (const Payload& p : frames)
        if (p.size() == 2) sid = p;
    ASSERT_EQ(sid.size(), 2u);
    ASSERT_EQ(speechA.size(), 10u);
    ASSERT_EQ(speechC.size(), 10u);
    // The SID's second byte, 0, is then read as the next frame's bit count.
    const Payload sidWithZero{sid[0], 0};
    const QString path = Path("sid15.qva");
    // The header counts 4 frames although three are written, because the zero byte becomes a frame
    // of its own. Bit count 15 gives 15 / 8 = 1 payload byte, so the reader steps 2 bytes and
    // lands on that zero.
    test::WriteFile(path, test::QvaHeader(4) + test::RawFrame(80, speechA) + test::RawFrame(15, sidWithZero) +
                              test::RawFrame(80, speechC));

    CSoundFile file;
    ASSERT_EQ(file.Open(path, nullptr, CSoundFile::kModeRead, 1), kSoundOk);
    EXPECT_EQ(ReadRest(file), Pcm(test::DecodeDirect({speechA, {sid[0]}, {}, speechC})));
    // Frame times: A 0, the 15-bit frame 10, the zero byte 20, C 30 ms.
    EXPECT_EQ(file.FrameOffsetForTime(30), 18u + 11 + 2 + 1);
    // The walk takes only a path and a time, so it checks the offset without the open file's
    // index. Both must give 32, where the bit count of C lies.
    EXPECT_EQ(CSoundFile::WalkToFrame(path, 30), 18u + 11 + 2 + 1);

    // Stored as writers store it, the same frame is a SID frame.
    const QString good = Path("sid16.qva");
    test::WriteQva(good, {speechA, sid, speechC});
    CSoundFile written;
    ASSERT_EQ(written.Open(good, nullptr, CSoundFile::kModeRead, 1), kSoundOk);
    // The header takes 18 bytes and the first speech frame 11, so offset 29 holds the second
    // frame's bit count: 2 bytes, 16 bits.
    EXPECT_EQ(test::ReadFile(good).at(18 + 11), char(16));
    EXPECT_EQ(ReadRest(written), Pcm(test::DecodeDirect({speechA, sid, speechC})));
}

TEST_F(SoundFileTest, IndexFindsTheSameFrameAsTheWalk) {
    // Bit counts of every size, odd ones included, and a payload cut off by the end of the file.
    std::mt19937 rng(7);
    // The count of 5000 is above the 3001 frames written, so times from 30010 ms up to 50000 ms
    // are counted but have no frame in the file.
    QByteArray bytes = test::QvaHeader(5000);
    for (int i = 0; i < 3000; ++i) {
        const auto bits = static_cast<std::uint8_t>(rng() % 256);
        // A record is one count byte plus bits / 8 payload bytes, rounded down: 7 bits give 1 byte
        // in total, 255 bits give 32. Offsets can therefore not be computed from the frame number.
        bytes += test::RawFrame(bits, Payload(bits / 8, std::uint8_t(rng())));
    }
    // The count promises 25 bytes and 3 follow. This is frame 3000, starting at 30000 ms, which is
    // why the times below crowd around that value.
    bytes += test::RawFrame(200, Payload(3, 1));
    const QString path = Path("irregular.qva");
    test::WriteFile(path, bytes);
    CSoundFile file;
    ASSERT_EQ(file.Open(path, nullptr, CSoundFile::kModeRead, 1), kSoundOk);
    for (unsigned ms : {0u, 1u, 9u, 10u, 15u, 20u, 12345u, 29990u, 29999u, 30000u, 30001u, 30010u, 30011u,
                        45000u, 60000u}) {
        SCOPED_TRACE(ms);
        EXPECT_EQ(file.FrameOffsetForTime(ms), CSoundFile::WalkToFrame(path, ms));
    }
    // The random times reach 39999 ms, so some fall past the last frame. The generator has a fixed
    // seed and repeats the same file and times on each run.
    for (int i = 0; i < 100; ++i) {
        const unsigned ms = rng() % 40000;
        ASSERT_EQ(file.FrameOffsetForTime(ms), CSoundFile::WalkToFrame(path, ms)) << ms;
    }
}

// The index follows the frames that are both counted and present, one entry per stride: a count
// far below the frames present, or far above them, costs nothing beyond that.
TEST_F(SoundFileTest, FrameIndexCoversOnlyTheCountedFramesThatArePresent) {
    constexpr std::uint32_t kMaxCount = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        std::uint32_t count;
        int present;  // one-byte untransmitted frames
    };
    for (const Case& c :
         {Case{"few counted, many present", 100, 1000000}, Case{"2^32 counted, few present", kMaxCount, 1000},
          Case{"2^32 counted, many present", kMaxCount, 1000000}}) {
        SCOPED_TRACE(c.name);
        const QString path = Path("lying.qva");
        // A zero byte is a complete frame with no payload, so frame n starts at offset 18 + n. The
        // expected offsets below rest on this.
        test::WriteFile(path, test::QvaHeader(c.count) + QByteArray(c.present, '\0'));
        CSoundFile file;
        ASSERT_EQ(file.Open(path, nullptr, CSoundFile::kModeRead, 1), kSoundOk);
        // The smaller of the two counts limits the index: 100, 1000 and 1000000 frames for the
        // three cases.
        const std::uint64_t indexed = std::min<std::uint64_t>(c.count, std::uint64_t(c.present));
        // The extra 1 allows for the entry of a last, partly filled stride. An index sized from
        // the header's count alone would break this bound in the second case.
        EXPECT_LE(file.frameIndexEntries(), indexed / CSoundFile::kFrameIndexStride + 1);
        // Within the indexed frames a seek finds the frame the walk finds; past them, the frame
        // after the last one indexed.
        for (const std::uint64_t frame : {std::uint64_t(0), std::uint64_t(99), std::uint64_t(257),
                                          indexed - 1, indexed, indexed + 5000}) {
            SCOPED_TRACE(frame);
            const auto ms = static_cast<unsigned>(frame * 10);
            // With 100 frames counted, frame 99 is found at 117, while frames 257 and 5100 both
            // stop at 118, although the file goes on.
            EXPECT_EQ(file.FrameOffsetForTime(ms), 18 + std::min(frame, indexed));
        }
    }
}

TEST_F(SoundFileTest, HeaderIsNotValidated) {
    const auto& frames = SpeechFrames();
    std::vector<Payload> some(frames.begin(), frames.begin() + 50);
    QByteArray body;
    // The bit count is derived from the payload length, giving 80, 16 or 0.
    for (const Payload& p : some) body += test::RawFrame(std::uint8_t(p.size() * 8), p);

    struct Case {
        const char* name;
        QByteArray bytes;
        std::uint32_t size;
        std::vector<Payload> decoded;
    };
    std::vector<Payload> padded = some;
    // The 30 added payloads are empty, matching the frames the header counts beyond the 50 in the
    // body.
    padded.resize(80);
    const std::vector<Case> cases = {
        {"not QVA0", test::QvaHeader(50, "RIFF") + body, 50 * 160, some},
        // A file shorter than its count: the missing frames are untransmitted.
        {"short", test::QvaHeader(80) + body, 80 * 160, padded},
        // A count below the frames present: the track is taken to be shorter.
        {"long", test::QvaHeader(20) + body, 20 * 160, std::vector<Payload>(some.begin(), some.begin() + 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QString("%1.qva").arg(c.name));
        test::WriteFile(path, c.bytes);
        CSoundFile file;
        ASSERT_EQ(file.Open(path, nullptr, CSoundFile::kModeRead, 1), kSoundOk);
        // The size follows the header's count and not the body: 50 frames on disk give 12800 bytes
        // with a count of 80, and 3200 with a count of 20.
        EXPECT_EQ(file.GetSize(), c.size);
        EXPECT_EQ(ReadRest(file), Pcm(test::DecodeDirect(c.decoded)));
    }
}

TEST_F(SoundFileTest, EmptyOrMissingQvaOpensWithSizeZero) {
    test::WriteFile(Path("zero.qva"), test::QvaHeader(0));
    // The length is passed explicitly because the literal contains a NUL. Six bytes end before the
    // frame count at bytes 10..13.
    test::WriteFile(Path("tiny.qva"), QByteArray("QVA0\1\0", 6));
    // missing.qva is never written. For QVA that still opens with kSoundOk, whereas a missing WAV
    // fails in WavFailuresNameTheirStep.
    for (const QString name : {"zero.qva", "tiny.qva", "missing.qva"}) {
        SCOPED_TRACE(name.toStdString());
        CSoundFile file;
        EXPECT_EQ(file.Open(Path(name), nullptr, CSoundFile::kModeRead, 1), kSoundOk);
        EXPECT_EQ(file.GetSize(), 0u);
        std::uint8_t buffer[160];
        // Starting at 1 shows that Read itself stores the 0.
        std::uint32_t got = 1;
        EXPECT_EQ(file.Read(buffer, 160, &got), kSoundOk);
        EXPECT_EQ(got, 0u);
    }
}

TEST_F(SoundFileTest, AfterFileCloseReadsHandOutNothingAndRewindsDoNothing) {
    const QString path = Path("track.qva");
    test::WriteQva(path, std::vector<Payload>(SpeechFrames().begin(), SpeechFrames().begin() + 10));
    CSoundFile file;
    ASSERT_EQ(file.Open(path, nullptr, CSoundFile::kModeRead, 2), kSoundOk);
    // The last argument of Open is 2 here and doubles the reported rate only. A frame still gives
    // 160 bytes, so ten frames are 1600.
    EXPECT_EQ(file.format(), SoundFormat::Pcm(16000, 1, 16));
    std::uint8_t buffer[320];
    std::uint32_t got = 0;
    ASSERT_EQ(file.Read(buffer, 320, &got), kSoundOk);
    EXPECT_EQ(file.dataLeft(), 1600u - 320);
    // Close rewinds a QVA file and keeps it open.
    EXPECT_EQ(file.Close(), kSoundOk);
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.dataLeft(), 1600u);
    // Reading again leaves 1280 bytes, a value a working rewind would change. That makes the
    // ResetFile after FileClose visible as doing nothing.
    ASSERT_EQ(file.Read(buffer, 320, &got), kSoundOk);

    file.FileClose();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.ResetFile(), kSoundOk);
    EXPECT_EQ(file.dataLeft(), 1600u - 320);
    // 320 bytes are two frames, both speech in this fixture, at 11 bytes each.
    EXPECT_EQ(file.nextFrameOffset(), 18u + 2 * 11);
    EXPECT_EQ(file.Read(buffer, 320, &got), kSoundOk);
    EXPECT_EQ(got, 0u);
}

// --- WAV ---

// The file's name decides, not the folders it lies in; a RIFF WAVE form is a WAV file whatever
// its name says (read as QVA its bytes 10..13 would be a frame count of years).
TEST_F(SoundFileTest, TheKindGoesByTheFileNameOrItsRiffForm) {
    const QByteArray wav =
        test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)}, {"data", QByteArray(3200, 1)}});
    QByteArray qva = test::QvaHeader(5);
    for (int i = 0; i < 5; ++i) qva += test::RawFrame(0, {});
    ASSERT_TRUE(QDir(dir_.path()).mkpath("j.wavell/course .wave"));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool wave;
    };
    const std::vector<Case> cases = {
        {"a.wav", wav, true},
        {"a.WAV", wav, true},
        {"a.Wav", wav, true},
        {"talk.wav.qva", wav, true},
        {"j.wavell/course .wave/wav.qva", wav, true},
        {"j.wavell/speech.qva", qva, false},
        {"j.wavell/course .wave/speech.qva", qva, false},
        {"x.wavy", qva, false},
        {"talk.wav.qva2", qva, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(Path(c.name), c.bytes);
        EXPECT_EQ(IsWaveTrack(Path(c.name)), c.wave);
        UiScript ui;
        CSoundFile file;
        ASSERT_EQ(file.Open(Path(c.name), nullptr, CSoundFile::kModeRead, 1), kSoundOk);
        EXPECT_EQ(file.isWave(), c.wave);
        EXPECT_EQ(file.GetSize(), c.wave ? 3200u : 5u * 160);
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(", ").toStdString();
    }
    // A name ending in ".wav" over something else is a WAV file that fails as one.
    test::WriteFile(Path("speech.wav"), qva);
    UiScript ui;
    CSoundFile file;
    EXPECT_LT(file.Open(Path("speech.wav"), nullptr, CSoundFile::kModeRead, 1), 0);
    EXPECT_EQ(ui.messageTexts(), (QStringList{"mmioFOURCC", "ReadMMIO"}));
}

// Other PCM layouts: positions land on the block that holds them at the file's own byte rate, and
// 24-bit samples come out as 32-bit ones with the same top three bytes.
TEST_F(SoundFileTest, WavPositionsGoByTheFilesByteRateAnd24BitIsWidened) {
    struct Case {
        const char* name;
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint16_t bits;
    };
    for (const Case c : {Case{"44k stereo 16", 2, 44100, 16}, Case{"22k mono 8", 1, 22050, 8},
                         Case{"8k mono 24", 1, 8000, 24}, Case{"48k stereo 24", 2, 48000, 24}}) {
        SCOPED_TRACE(c.name);
        const std::uint32_t block = c.channels * c.bits / 8;
        const std::uint32_t perSecond = c.rate * block;
        QByteArray data(int(perSecond), 0);  // one second
        for (int i = 0; i < data.size(); ++i) data[i] = char(i * 131 + i / 7);
        const QString path = Path("track.wav");
        test::WriteFile(
            path, test::WavFile({{"fmt ", test::FmtChunk(1, c.channels, c.rate, c.bits)}, {"data", data}}));
        UiScript ui;
        CSoundFile file;
        ASSERT_EQ(file.Open(path, nullptr, CSoundFile::kModeRead, 1), kSoundOk);
        EXPECT_TRUE(ui.messageTexts().isEmpty());
        const bool wide = c.bits == 24;
        QByteArray expected = data;
        if (wide) {
            expected.clear();
            for (int i = 0; i + 3 <= data.size(); i += 3) expected += '\0' + data.mid(i, 3);
        }
        EXPECT_EQ(file.format(), SoundFormat::Pcm(c.rate, c.channels, wide ? 32 : c.bits));
        EXPECT_EQ(file.storedFormat().bitsPerSample, c.bits);
        EXPECT_EQ(file.GetSize(), std::uint32_t(expected.size()));
        EXPECT_EQ(ReadRest(file), expected);

        // 250 ms in: a quarter of the second, whole blocks.
        EXPECT_EQ(file.ResetFile(), kSoundOk);
        file.SetPendingPosition(250);
        const qsizetype outBlock = wide ? c.channels * 4 : block;
        const qsizetype skip = qsizetype(c.rate) / 4 * outBlock;
        EXPECT_EQ(ReadRest(file), expected.mid(skip));
    }
}

TEST_F(SoundFileTest, WavHandsOutItsDataAndStartsAtTheBytesOfAPosition) {
    std::vector<std::int16_t> samples(8000);
    // The values wrap around in 16 bits but do not repeat within 8000 samples, so a read from the
    // wrong offset cannot match.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t(i * 7);
    const QByteArray data = test::Samples(samples);
    // A chunk before "fmt " and one between "fmt " and "data" are stepped over.
    const QString path = Path("speech.wav");
    test::WriteFile(path, test::WavFile({{"LIST", QByteArray(7, 'x')},
                                         {"fmt ", test::FmtChunk(1, 1, 8000, 16)},
                                         {"fact", QByteArray(4, 0)},
                                         {"data", data}}));
    CSoundFile file;
    ASSERT_EQ(file.Open(path, nullptr, CSoundFile::kModeRead, 1), kSoundOk);
    EXPECT_TRUE(file.isWave());
    EXPECT_EQ(file.GetSize(), 16000u);
    EXPECT_EQ(file.format(), SoundFormat::Pcm(8000, 1, 16));
    EXPECT_EQ(ReadRest(file), data);

    EXPECT_EQ(file.ResetFile(), kSoundOk);
    file.SetPendingPosition(250);
    // Unlike QVA, WAV data has no frames to round to: 250 ms is exactly byte 4000.
    EXPECT_EQ(ReadRest(file), data.mid(250 * 16));
    // A position past the end leaves nothing to read.
    EXPECT_EQ(file.ResetFile(), kSoundOk);
    // 5000 ms would be byte 80000 of 16000, so the data left must stop at zero and not wrap below
    // it.
    file.SetPendingPosition(5000);
    EXPECT_EQ(ReadRest(file), QByteArray());
}

TEST_F(SoundFileTest, NonPcmWavKeepsItsExtraBytes) {
    const QByteArray extra("\x01\x02\x03\x04\x05", 5);
    const QString path = Path("adpcm.wav");
    test::WriteFile(
        path, test::WavFile({{"fmt ", test::FmtChunk(2, 1, 8000, 4, extra, true, 256)}, {"data", "abcd"}}));
    CSoundFile file;
    ASSERT_EQ(file.Open(path, nullptr, CSoundFile::kModeRead, 1), kSoundOk);
    EXPECT_EQ(file.format().formatTag, 2);
    EXPECT_EQ(file.format().extra, std::vector<std::uint8_t>(extra.begin(), extra.end()));
    // The size is the raw length of the data chunk; this format is not decoded.
    EXPECT_EQ(file.GetSize(), 4u);
}

TEST_F(SoundFileTest, WavFailuresNameTheirStep) {
    const QByteArray fmt = test::FmtChunk(1, 1, 8000, 16);
    struct Case {
        const char* name;
        QByteArray bytes;
        // Messages are listed in the order shown: the step that failed first, then the function it
        // failed in.
        QStringList messages;
    };
    QByteArray notWave = test::WavFile({{"fmt ", fmt}, {"data", "ab"}});
    // Bytes 8..11 of a RIFF file hold the form type, so the chunks stay intact and only the type
    // is wrong.
    notWave.replace(8, 4, "AVI ");
    // In "cut extra" the format declares 2 extra bytes. The RIFF header takes 12 bytes, the chunk
    // header 8 and the shortened format 19, so a file cut at 39 bytes ends after the first extra
    // byte.
    const std::vector<Case> cases = {
        {"missing", {}, {"FindResource"}},
        {"empty", QByteArray("RIF"), {"mmioDescend", "ReadMMIO"}},
        {"not wave", notWave, {"mmioFOURCC", "ReadMMIO"}},
        {"no fmt", test::WavFile({{"data", "ab"}}), {"mmioDescend", "ReadMMIO"}},
        {"short fmt",
         test::WavFile({{"fmt ", fmt.left(14)}, {"data", "ab"}}),
         {"sizeof(PCMWAVEFORMAT)", "ReadMMIO"}},
        {"cut extra",
         test::WavFile({{"fmt ", test::FmtChunk(2, 1, 8000, 4, "xy", true).left(19)}}).left(39),
         {"mmioRead", "ReadMMIO"}},
        {"no data", test::WavFile({{"fmt ", fmt}}), {"mmioDescend", "ResetFile"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QString("%1.wav").arg(c.name));
        // The "missing" case holds a null array, so no file is created for it.
        if (!c.bytes.isNull()) test::WriteFile(path, c.bytes);
        UiScript ui;
        CSoundFile file;
        EXPECT_LT(file.Open(path, nullptr, CSoundFile::kModeRead, 1), 0);
        EXPECT_EQ(ui.messageTexts(), c.messages);
    }
}

// The output's limits, and a header that lies about them: a refused format fails at the format
// record, before a size is taken from it. Formats at the limits still open.
TEST_F(SoundFileTest, WavFormatsTheOutputCannotPlayFailAtTheFormatRecord) {
    struct Case {
        const char* name;
        QByteArray fmt;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"rate 2^32-1", test::FmtChunk(1, 1, 0xFFFFFFFFu, 16), false},
        {"rate 0", test::FmtChunk(1, 1, 0, 16), false},
        {"rate 10", test::FmtChunk(1, 1, 10, 16), false},
        {"rate above the limit", test::FmtChunk(1, 1, kMaxPlayableRate + 1, 16), false},
        {"no channels", test::FmtChunk(1, 0, 8000, 16, {}, false, 2), false},
        {"nine channels", test::FmtChunk(1, 9, 8000, 16), false},
        {"65535 channels", test::FmtChunk(1, 0xFFFF, 8000, 16, {}, false, 2), false},
        {"block align 0", test::FmtChunk(1, 1, 8000, 16, {}, false, 0), false},
        {"block align 65535", test::FmtChunk(1, 1, 8000, 16, {}, false, 0xFFFF), false},
        {"block align of another layout", test::FmtChunk(1, 2, 8000, 16, {}, false, 2), false},
        {"0 bits", test::FmtChunk(1, 1, 8000, 0, {}, false, 2), false},
        {"24 bits, block align of 16", test::FmtChunk(1, 1, 8000, 24, {}, false, 2), false},
        {"65535 bits", test::FmtChunk(1, 1, 8000, 0xFFFF, {}, false, 2), false},
        {"float of 16 bits", test::FmtChunk(3, 1, 8000, 16, {}, true), false},
        {"other tag, block align 0", test::FmtChunk(2, 1, 8000, 4, "ab", true, 0), false},
        {"other tag, rate 2^32-1", test::FmtChunk(2, 1, 0xFFFFFFFFu, 4, "ab", true, 256), false},
        {"lowest rate", test::FmtChunk(1, 1, kMinPlayableRate, 8), true},
        {"24 bits", test::FmtChunk(1, 1, 8000, 24), true},
        {"highest rate, 8 channels of float", test::FmtChunk(3, 8, kMaxPlayableRate, 32, {}, true), true},
        {"other tag", test::FmtChunk(2, 2, 44100, 4, "ab", true, 2048), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path("format.wav");
        test::WriteFile(path, test::WavFile({{"fmt ", c.fmt}, {"data", QByteArray(4096, 1)}}));
        UiScript ui;
        CSoundFile file;
        const SoundResult r = file.Open(path, nullptr, CSoundFile::kModeRead, 1);
        if (c.opens) {
            EXPECT_EQ(r, kSoundOk);
            EXPECT_TRUE(ui.messageTexts().isEmpty());
        } else {
            EXPECT_LT(r, 0);
            EXPECT_EQ(ui.messageTexts(), (QStringList{"m_pwfx", "ReadMMIO"}));
        }
    }
}

TEST_F(SoundFileTest, WavDataCutShortFailsTheRead) {
    QByteArray bytes =
        test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)}, {"data", QByteArray(1000, 3)}});
    // The data chunk still declares 1000 bytes while 500 remain, and Open succeeds on the declared
    // size.
    bytes.chop(500);
    const QString path = Path("cut.wav");
    test::WriteFile(path, bytes);
    UiScript ui;
    CSoundFile file;
    ASSERT_EQ(file.Open(path, nullptr, CSoundFile::kModeRead, 1), kSoundOk);
    std::vector<std::uint8_t> buffer(960);
    std::uint32_t got = 0;
    EXPECT_EQ(file.Read(buffer.data(), 320, &got), kSoundOk);
    EXPECT_EQ(got, 320u);
    // 680 declared bytes are left, so the request for 640 is not shortened, but only 180 are in
    // the file. WAV reports this as an error, where a short QVA is filled with untransmitted
    // frames.
    EXPECT_LT(file.Read(buffer.data(), 640, &got), 0);
    EXPECT_EQ(ui.messageTexts(), QStringList{"mmioinfoIn.pchNext"});
}

}  // namespace
}  // namespace halvio
