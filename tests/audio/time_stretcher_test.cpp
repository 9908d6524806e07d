// Speech played faster or slower: durations, the pitch kept, and 1.0x untouched.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <string>

#include "audio_fixtures.h"
#include "player/audio/played_track.h"
#include "player/audio/time_stretcher.h"
#include "test_support.h"

namespace halvio {
namespace {

// The median pitch of the voiced 40 ms windows, by normalised autocorrelation over 70..400 Hz with
// the peak refined by a parabola (a whole-sample lag alone is 1.3% coarse at 100 Hz and 8 kHz).
double MedianPitch(const std::vector<std::int16_t>& pcm, int rate = 8000) {
    const int n = rate * 40 / 1000;
    const int lo = rate / 400;
    const int hi = rate / 70;
    std::vector<double> x(pcm.begin(), pcm.end());
    std::vector<double> pitches;
    for (std::size_t s = 0; s + n + hi + 1 < x.size(); s += n / 2) {
        double energy = 0;
        for (int i = 0; i < n; ++i) energy += x[s + i] * x[s + i];
        if (energy / n < 300.0 * 300.0) continue;  // quiet: no voice to measure
        std::vector<double> r(hi + 2, 0.0);
        for (int lag = lo - 1; lag <= hi + 1; ++lag) {
            double c = 0, e2 = 0;
            for (int i = 0; i < n; ++i) {
                c += x[s + i] * x[s + i + lag];
                e2 += x[s + i + lag] * x[s + i + lag];
            }
            r[lag] = c / std::sqrt(energy * e2 + 1e-9);
        }
        const int best = int(std::max_element(r.begin() + lo, r.begin() + hi + 1) - r.begin());
        if (r[best] < 0.6) continue;  // unvoiced
        const double a = r[best - 1], b = r[best], c = r[best + 1];
        const double denominator = a - 2 * b + c;
        const double offset = denominator != 0 ? 0.5 * (a - c) / denominator : 0.0;
        pitches.push_back(rate / (best + offset));
    }
    if (pitches.size() < 10) return 0;
    std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
    return pitches[pitches.size() / 2];
}

TEST(SpeedQuartersTest, SpeedsRoundToQuarterStepsWithinHalfToDouble) {
    struct Case {
        double speed;
        int quarters;
    };
    for (const Case c : {Case{1.0, 4}, Case{0.5, 2}, Case{2.0, 8}, Case{1.3, 5}, Case{1.4, 6}, Case{0.1, 2},
                         Case{7.0, 8}, Case{-1.0, 2}, Case{std::nan(""), 4}, Case{INFINITY, 4}}) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(SpeedQuarters(c.speed), c.quarters);
    }
}

class TimeStretcherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        spoken_ = new std::vector<std::int16_t>(test::SpokenSpeech(
            QStringLiteral("오늘은 소리의 높이를 재어 봅니다. 빠르게 들어도 목소리는 그대로여야 합니다. "
                           "천천히 들을 때에도 마찬가지입니다.")));
    }
    static void TearDownTestSuite() { delete spoken_; }
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_GT(spoken_->size(), 8000u * 4);
    }
    QString WaveTrack() {
        const QString path = dir_.filePath("spoken.wav");
        test::WriteFile(path, test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)},
                                             {"data", test::Samples(*spoken_)}}));
        return path;
    }
    static std::vector<std::int16_t>* spoken_;
    QTemporaryDir dir_;
};
std::vector<std::int16_t>* TimeStretcherTest::spoken_ = nullptr;

TEST_F(TimeStretcherTest, EverySpeedKeepsThePitchAndDividesTheDuration) {
    const QString path = WaveTrack();
    QByteArray normal;
    ASSERT_EQ(DecodePlayedTrack(path, 0, 1, &normal), kSoundOk);
    const double pitch = MedianPitch(test::ToSamples(normal));
    ASSERT_GT(pitch, 70.0);
    RecordProperty("pitch_hz_at_normal_speed", QString::number(pitch, 'f', 1).toStdString());
    for (int quarters = kSpeedQuartersMin; quarters <= kSpeedQuartersMax; ++quarters) {
        if (quarters == kSpeedQuartersNormal) continue;
        SCOPED_TRACE(quarters);
        PlayedTrackOptions options;
        options.speedQuarters = quarters;
        QByteArray stretched;
        ASSERT_EQ(DecodePlayedTrack(path, 0, 1, &stretched, nullptr, options), kSoundOk);
        const double expected = normal.size() * 4.0 / quarters;
        EXPECT_NEAR(stretched.size(), expected, expected * 0.01);
        // Resampling would move the pitch with the speed; the stretch keeps it.
        const double stretchedPitch = MedianPitch(test::ToSamples(stretched));
        RecordProperty("pitch_hz_at_" + std::to_string(quarters) + "_quarters",
                       QString::number(stretchedPitch, 'f', 1).toStdString());
        EXPECT_NEAR(stretchedPitch, pitch, pitch * 0.05);
    }
}

TEST_F(TimeStretcherTest, NormalSpeedIsTheDecodeUntouched) {
    // A QVA track read the way the player reads it: 1.0x gives the G.729 decode sample for sample.
    const QString path = dir_.filePath("spoken.qva");
    const auto frames = test::EncodeFrames(*spoken_);
    test::WriteQva(path, frames);
    QByteArray normal;
    PlayedTrackOptions options;
    options.speedQuarters = kSpeedQuartersNormal;
    ASSERT_EQ(DecodePlayedTrack(path, 0, 1, &normal, nullptr, options), kSoundOk);
    EXPECT_EQ(test::ToSamples(normal), test::DecodeDirect(frames));
    // And a stretched decode does differ from it, so the comparison above can tell.
    options.speedQuarters = 6;
    QByteArray faster;
    ASSERT_EQ(DecodePlayedTrack(path, 0, 1, &faster, nullptr, options), kSoundOk);
    EXPECT_NE(faster, normal.left(faster.size()));
}

TEST_F(TimeStretcherTest, EightBitStereoIsStretchedInItsOwnFormat) {
    // Two channels of different content: a stretch that mixed them up would change each one's pitch.
    std::vector<std::int16_t> interleaved;
    QByteArray bytes;
    for (std::size_t i = 0; i < spoken_->size(); ++i) {
        bytes.append(char(((*spoken_)[i] >> 8) + 128));
        bytes.append(char(128 + int(40 * std::sin(2 * M_PI * 200.0 * double(i) / 8000.0))));
    }
    const QString path = dir_.filePath("stereo8.wav");
    test::WriteFile(path, test::WavFile({{"fmt ", test::FmtChunk(1, 2, 8000, 8)}, {"data", bytes}}));
    PlayedTrackOptions options;
    options.speedQuarters = 8;
    QByteArray stretched;
    SoundFormat format;
    ASSERT_EQ(DecodePlayedTrack(path, 0, 1, &stretched, &format, options), kSoundOk);
    EXPECT_EQ(format, SoundFormat::Pcm(8000, 2, 8));
    EXPECT_EQ(stretched.size() % 2, 0);
    EXPECT_NEAR(stretched.size(), bytes.size() / 2.0, bytes.size() * 0.01);
    // The right channel still carries its 200 Hz tone.
    std::vector<std::int16_t> right;
    for (qsizetype i = 1; i < stretched.size(); i += 2)
        right.push_back(std::int16_t((std::uint8_t(stretched[i]) - 128) * 256));
    EXPECT_NEAR(MedianPitch(right), 200.0, 10.0);
}

}  // namespace
}  // namespace halvio
