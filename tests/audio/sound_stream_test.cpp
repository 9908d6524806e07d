// CSoundStream over a real SDL buffer that the test plays by hand: the play cursor is moved and each
// notification handled in turn, so that the ring's contents and the bytes counted as played can be
// checked at every block (SDL's disk driver; nothing here is timed).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "audio_fixtures.h"
#include "platform/sound.h"
#include "player/audio/sound_device.h"
#include "player/audio/sound_file.h"
#include "player/audio/sound_stream.h"
#include "test_support.h"

namespace halvio {
namespace {

using test::Payload;

// A speech track of 3 s, encoded once for all tests.
const std::vector<Payload>& SpeechFrames() {
    static const std::vector<Payload> frames = test::EncodeFrames(test::SynthSpeech(3000));
    return frames;
}

// Where two byte strings first differ, -1 when they are equal (binary sound prints badly).
qsizetype FirstDifference(const QByteArray& a, const QByteArray& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? -1 : n;
}

QByteArray RandomBytes(qsizetype n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    QByteArray b(n, '\0');
    for (char& c : b) c = static_cast<char>(rng());
    return b;
}

class SoundStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        setenv("SDL_DISKAUDIOFILE", dir_.filePath("capture.raw").toUtf8().constData(), 1);
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    QString Qva() {
        const QString path = Path("track.qva");
        test::WriteQva(path, SpeechFrames());
        return path;
    }
    // The decoded track from the frame that starts at or after ms on, data left counted from ms.
    static QByteArray DecodedFrom(unsigned ms) {
        const auto& frames = SpeechFrames();
        const std::size_t first = std::min<std::size_t>((ms + 9) / 10, frames.size());
        std::vector<Payload> tail(frames.begin() + static_cast<std::ptrdiff_t>(first), frames.end());
        tail.resize(tail.size() + 1);  // counted from ms, the data may reach into a frame past the end
        const qsizetype left = std::max<qsizetype>(0, qsizetype(frames.size()) * 160 - qsizetype(ms) * 16);
        return test::Samples(test::DecodeDirect(tail)).left(left);
    }
    QString Wav(const QByteArray& fmt, const QByteArray& data) {
        const QString path = Path(QString("track%1.wav").arg(files_++));
        test::WriteFile(path, test::WavFile({{"fmt ", fmt}, {"data", data}}));
        return path;
    }

    // The stream as the player makes it: an output for the rate, kStreamBlocks blocks of the
    // player's block size for the file's format.
    std::unique_ptr<CSoundStream> Open(const QString& path, int rate = 1) {
        CSoundFile probe;
        EXPECT_EQ(probe.Open(path, nullptr, CSoundFile::kModeRead, rate), kSoundOk);
        EXPECT_EQ(device_.Initialize(1, SpeechRate(rate), 16), kSoundOk);
        std::unique_ptr<CSoundStream> stream;
        EXPECT_EQ(device_.CreateStreaming(&stream, path, kStreamBlocks, StreamBlockSize(probe.format()),
                                          &event_, rate),
                  kSoundOk);
        return stream;
    }

    static QByteArray Ring(const CSoundStream& stream) {
        std::uint8_t* data = nullptr;
        std::uint32_t bytes = 0;
        EXPECT_EQ(stream.buffer()->Lock(0, 0, &data, &bytes, nullptr, nullptr, true), kSoundOk);
        const QByteArray ring(reinterpret_cast<const char*>(data), bytes);
        stream.buffer()->Unlock(data, 0, nullptr, 0);
        return ring;
    }
    // Plays bytes by moving the cursor on, then handles the notification as the thread does.
    static SoundResult Play(CSoundStream& stream, std::uint32_t bytes) {
        std::uint32_t cursor = 0;
        EXPECT_EQ(stream.buffer()->GetCurrentPosition(&cursor, nullptr), kSoundOk);
        EXPECT_EQ(stream.buffer()->SetCurrentPosition((cursor + bytes) % stream.buffer()->size()), kSoundOk);
        return stream.HandleWaveStreamNotification();
    }

    // Plays block after block and checks each refill against expected (the sound from where the
    // fill started, silence after it), the bytes counted as played from progress on, silence mode,
    // and the stop: the first notification that finds silence mode on and the whole track counted
    // as played stops the buffer (its pending notifications dropped) and closes a QVA file.
    void PlayToTheEnd(CSoundStream& stream, const QByteArray& expected, std::uint32_t progress) {
        const std::uint32_t block = StreamBlockSize(stream.buffer()->format());
        const std::uint32_t ring = stream.buffer()->size();
        const std::uint32_t trackSize = stream.file()->GetSize();
        const char silence = stream.buffer()->format().bitsPerSample == 8 ? char(0x80) : '\0';
        const auto Expected = [&](std::uint64_t at, std::uint32_t n) {
            QByteArray b =
                expected.mid(static_cast<qsizetype>(std::min<std::uint64_t>(at, expected.size())), n);
            return b + QByteArray(n - b.size(), silence);
        };
        ASSERT_EQ(FirstDifference(Ring(stream), Expected(0, ring)), -1);
        std::uint64_t filled = ring;  // bytes of expected handed to the ring
        bool silent = false;
        for (std::uint32_t k = 0;; ++k) {
            SCOPED_TRACE(k);
            ASSERT_LT(k, 10000u) << "the stream never stopped";
            const bool wasOpen = stream.file()->isOpen();
            event_.Signal();
            ASSERT_EQ(Play(stream, block), kSoundOk);
            const std::uint32_t at = k % kStreamBlocks * block;
            ASSERT_EQ(FirstDifference(Ring(stream).mid(at, block), Expected(filled, block)), -1);
            silent = silent || filled + block > std::uint64_t(expected.size());
            ASSERT_EQ(stream.silenceMode(), silent);
            const bool stops = silent && progress >= trackSize;
            filled += block;
            progress += block;
            EXPECT_EQ(stream.playProgress(), progress);
            EXPECT_EQ(event_.pending() == 0, stops);
            if (!stream.file()->isWave()) {
                EXPECT_EQ(stream.file()->isOpen(), wasOpen && !stops);
            }
            if (stops) return;
        }
    }

    QTemporaryDir dir_;
    int files_ = 0;
    SoundEvent event_;
    CSoundDevice device_;
};

// 20 ms in whole sample frames at every rate; for speech tracks, whole 10 ms frames too, so that
// a refill never splits a decoded frame.
TEST(StreamBlockSizeTest, IsTwentyMillisecondsInWholeSampleFrames) {
    struct Case {
        SoundFormat format;
        std::uint32_t block;
    };
    SoundFormat huge;
    huge.formatTag = 2;
    huge.channels = 2;
    huge.samplesPerSecond = 0xFFFFFFFFu;
    huge.blockAlign = 65535;
    SoundFormat none = SoundFormat::Pcm(8000, 1, 16);
    none.blockAlign = 0;
    for (const Case& c : {Case{SoundFormat::Pcm(8000, 1, 16), 320}, Case{SoundFormat::Pcm(11025, 1, 16), 440},
                          Case{SoundFormat::Pcm(11025, 2, 16), 880}, Case{SoundFormat::Pcm(22050, 1, 8), 441},
                          Case{SoundFormat::Pcm(44100, 2, 16), 3528}, Case{SoundFormat::Pcm(1000, 1, 8), 20},
                          Case{SoundFormat::Pcm(kMaxPlayableRate, 8, 32), 245760}, Case{none, 0},
                          // Capped so that the ring stays addressable, still in whole sample frames.
                          Case{huge, 0x7FFFFFFFu / kStreamBlocks / 65535 * 65535}}) {
        SCOPED_TRACE(testing::Message() << c.format.samplesPerSecond << " Hz, align " << c.format.blockAlign);
        EXPECT_EQ(StreamBlockSize(c.format), c.block);
    }
    for (int factor = 1; SpeechRate(factor) <= kMaxPlayableRate; ++factor) {
        SCOPED_TRACE(factor);
        const std::uint32_t block = StreamBlockSize(SoundFormat::Pcm(SpeechRate(factor), 1, 16));
        EXPECT_EQ(block % kBytesPerFrame, 0u);
        EXPECT_EQ(block, 320u * factor);
    }
}

// Each notification refills the block just played with what follows in the track, block sizes that
// do not line up with decoded frames or sample frames included; a track shorter than the ring is
// followed by silence from the first fill on.
TEST_F(SoundStreamTest, RefillsFollowTheTrackBlockByBlockAndStopOnceItHasBeenPlayed) {
    const QByteArray pcm11k = RandomBytes(3 * 22050, 1);
    const QByteArray pcm8bit = RandomBytes(3 * 22050 + 1, 2);
    const QByteArray stereo = RandomBytes(4 * 176400, 3);
    struct Case {
        const char* name;
        QString path;
        int rate;
        QByteArray track;
    };
    const std::vector<Case> cases = {
        {"speech at 8000 Hz", Qva(), 1, DecodedFrom(0)},
        // The ring holds 4 s of speech at three times the rate: the whole track and silence.
        {"speech at 24000 Hz", Qva(), 3, DecodedFrom(0)},
        {"11025 Hz, 440-byte blocks", Wav(test::FmtChunk(1, 1, 11025, 16), pcm11k), 1, pcm11k},
        {"8 bits, 441-byte blocks", Wav(test::FmtChunk(1, 1, 22050, 8), pcm8bit), 1, pcm8bit},
        {"44100 Hz stereo", Wav(test::FmtChunk(1, 2, 44100, 16), stereo), 1, stereo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = Open(c.path, c.rate);
        ASSERT_TRUE(stream);
        ASSERT_EQ(stream->file()->GetSize(), std::uint32_t(c.track.size()));
        PlayToTheEnd(*stream, c.track, 0);
    }
}

// A start at a position, as a play from there does it: stop, reset, fill from the position, count
// from it. Whatever the stream went through before (blocks played, silence reached) is gone.
TEST_F(SoundStreamTest, AStartAtAPositionFillsFromThereAndCountsFromIt) {
    const QByteArray pcm = RandomBytes(3 * 16000, 4);
    struct Case {
        const char* name;
        bool wave;
        unsigned ms;
        std::uint32_t playedBefore;  // blocks played before the start
    };
    for (const Case& c :
         {Case{"speech, on a frame", false, 1000, 30}, Case{"speech, within a frame", false, 1234, 5},
          Case{"speech, at the last frame", false, 2990, 0},
          // Past the end the whole buffer is silence and the first notification stops it.
          Case{"speech, past the end", false, 5000, 10}, Case{"wav", true, 1234, 30},
          Case{"wav, after its end was reached", true, 700, 200}}) {
        SCOPED_TRACE(c.name);
        auto stream = Open(c.wave ? Wav(test::FmtChunk(1, 1, 8000, 16), pcm) : Qva());
        ASSERT_TRUE(stream);
        for (std::uint32_t i = 0; i < c.playedBefore && stream->file()->isOpen(); ++i)
            ASSERT_EQ(Play(*stream, 320), kSoundOk);
        // The ring holds the track's 48000 bytes after 50 refills: the next one finds the file dry.
        EXPECT_EQ(stream->silenceMode(), c.playedBefore > 50);

        ASSERT_EQ(stream->Stop(), kSoundOk);
        ASSERT_EQ(stream->Reset(), kSoundOk);
        ASSERT_EQ(stream->FillBufferWithSound(c.ms), kSoundOk);
        stream->SetPlayProgress(c.ms * 16);
        EXPECT_FALSE(stream->silenceMode());
        PlayToTheEnd(*stream, c.wave ? pcm.mid(c.ms * 16) : DecodedFrom(c.ms), c.ms * 16);
    }
}

// The bytes played are the cursor's moves, wrapping round the ring, counted in track time: at
// 1.25x each byte heard counts 1.25, the fractions carried from one notification to the next.
TEST_F(SoundStreamTest, ProgressCountsTheCursorsMovesAtTheSpeed) {
    // 8-bit mono: the cursor moves by single bytes.
    const QString path = Wav(test::FmtChunk(1, 1, 22050, 8), RandomBytes(10 * 22050, 5));
    const std::uint32_t moves[] = {441, 1, 17, 3, 43000, 441, 700, 5, 0, 2};
    for (const int quarters : {4, 5, 2, 7, 8}) {
        SCOPED_TRACE(quarters);
        auto stream = Open(path);
        ASSERT_TRUE(stream);
        stream->SetSpeed(quarters);
        ASSERT_EQ(stream->speedQuarters(), quarters);
        ASSERT_EQ(stream->Reset(), kSoundOk);
        ASSERT_EQ(stream->FillBufferWithSound(0), kSoundOk);
        std::uint64_t played = 0;
        for (const std::uint32_t move : moves) {
            ASSERT_EQ(Play(*stream, move), kSoundOk);
            played += move;
            EXPECT_EQ(stream->playProgress(), played * std::uint32_t(quarters) / 4);
        }
        // The cursor went past the end of the ring (44100 bytes) and came round.
        std::uint32_t cursor = 0;
        ASSERT_EQ(stream->buffer()->GetCurrentPosition(&cursor, nullptr), kSoundOk);
        EXPECT_LT(cursor, played);
    }
}

TEST_F(SoundStreamTest, SpeedsOutsideTheRangeAreClampedAndUnstretchableSoundPlaysAsItIs) {
    const QString pcm = Wav(test::FmtChunk(1, 1, 8000, 16), RandomBytes(32000, 6));
    const QString floats = Wav(test::FmtChunk(3, 1, 8000, 32, {}, true), RandomBytes(64000, 7));
    struct Case {
        const QString& path;
        int asked, got;
    };
    for (const Case& c :
         {Case{pcm, 100, kSpeedQuartersMax}, Case{pcm, -3, kSpeedQuartersMin}, Case{pcm, 6, 6},
          Case{floats, 8, kSpeedQuartersNormal}, Case{floats, 2, kSpeedQuartersNormal}}) {
        SCOPED_TRACE(testing::Message() << c.path.toStdString() << " " << c.asked);
        auto stream = Open(c.path);
        ASSERT_TRUE(stream);
        stream->SetSpeed(c.asked);
        EXPECT_EQ(stream->speedQuarters(), c.got);
        // Its clock runs at the speed it plays at.
        ASSERT_EQ(Play(*stream, 400), kSoundOk);
        EXPECT_EQ(stream->playProgress(), 400u * std::uint32_t(c.got) / 4);
    }
}

// With the buffer really playing: a start past the end stops it at the first notification.
TEST_F(SoundStreamTest, APlayingBufferStartedPastTheEndStopsAtTheFirstNotification) {
    auto stream = Open(Qva());
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->Reset(), kSoundOk);
    ASSERT_EQ(stream->FillBufferWithSound(4000), kSoundOk);
    stream->SetPlayProgress(4000 * 16);
    ASSERT_EQ(stream->Play(true), kSoundOk);
    EXPECT_TRUE(stream->IsSoundPlaying());
    EXPECT_EQ(stream->HandleWaveStreamNotification(), kSoundOk);
    EXPECT_FALSE(stream->IsSoundPlaying());
    EXPECT_FALSE(stream->file()->isOpen());
}

}  // namespace
}  // namespace halvio
