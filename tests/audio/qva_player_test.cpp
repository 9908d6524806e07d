// CQVAPlayer through SDL's disk driver: real time, and a capture of what was played.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

#include "audio_fixtures.h"
#include "platform/messages.h"
#include "platform/ui/ui.h"
#include "player/audio/played_track.h"
#include "player/audio/qva_player.h"
#include "player/audio/sound_device.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;

// The notify window: records every message with its arrival time.
class Recorder : public QObject {
public:
    struct Message {
        unsigned message;
        WPARAM wParam;
        qint64 at;
        LPARAM lParam;
    };
    Recorder() { clock_.start(); }
    bool event(QEvent* e) override {
        if (auto* m = WindowMessageEvent::Cast(e)) {
            messages.push_back({m->message(), m->wParam(), clock_.elapsed(), m->lParam()});
            return true;
        }
        return QObject::event(e);
    }
    std::vector<Message> Of(unsigned message) const {
        std::vector<Message> out;
        for (const Message& m : messages)
            if (m.message == message) out.push_back(m);
        return out;
    }
    std::vector<WPARAM> Positions() const {
        std::vector<WPARAM> out;
        for (const Message& m : Of(WM_SOUND_POSITION)) out.push_back(m.wParam);
        return out;
    }
    std::vector<Message> messages;

private:
    QElapsedTimer clock_;
};

class QVAPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        capture_ = dir_.filePath("capture.raw");
        setenv("SDL_DISKAUDIOFILE", capture_.toUtf8().constData(), 1);
        player_.QVASetNotifyWindow(&recorder_);
        player_.QVASetRate(1);
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString Track(const QString& name, int ms) {
        const QString path = Path(name);
        test::WriteQva(path, test::EncodeFrames(test::SynthSpeech(ms)));
        return path;
    }
    static void Idle(std::chrono::milliseconds ms) {
        test::WaitUntil([] { return false; }, ms);
    }

    QTemporaryDir dir_;
    QString capture_;
    Recorder recorder_;
    CQVAPlayer player_;
};

TEST_F(QVAPlayerTest, LengthComesFromTheFrameCountOrTheWavHeader) {
    const QByteArray fmt8k = test::FmtChunk(1, 1, 8000, 16);
    QByteArray fact(4, 0);
    fact[0] = char(0x39);
    fact[1] = char(0x30);  // 12345
    struct Case {
        const char* name;
        QByteArray bytes;
        int ms;
        std::uint32_t sampleCount;
    };
    const std::vector<Case> cases = {
        {"count.qva", test::QvaHeader(123), 123 * 10, 0},
        {"no frames.qva", test::QvaHeader(0), 0, 0},
        {"missing.qva", {}, 0, 0},
        {"plain.wav", test::WavFile({{"fmt ", fmt8k}, {"data", QByteArray(12345, 0)}}), 771, 0},
        {"capital.WAV", test::WavFile({{"fmt ", fmt8k}, {"data", QByteArray(16000, 0)}}), 1000, 0},
        {"stereo.wav",
         test::WavFile({{"fmt ", test::FmtChunk(1, 2, 44100, 16)}, {"data", QByteArray(88200, 0)}}), 500, 0},
        // As the walk goes, only a "fact" chunk after the data is found; the duration is there anyway.
        {"fact after.wav", test::WavFile({{"fmt ", fmt8k}, {"data", QByteArray(8000, 0)}, {"fact", fact}}),
         500, 12345},
        {"fact before.wav", test::WavFile({{"fmt ", fmt8k}, {"fact", fact}, {"data", QByteArray(8000, 0)}}),
         500, 0},
        {"no rate.wav", test::WavFile({{"fmt ", test::FmtChunk(1, 1, 0, 16)}, {"data", QByteArray(800, 0)}}),
         0, 0},
        {"no data.wav", test::WavFile({{"fmt ", fmt8k}}), 0, 0},
        {"not riff.wav", test::QvaHeader(50), 0, 0},
        // The content is a WAV file: its header, not bytes 10..13 read as a frame count.
        {"talk.wav.qva", test::WavFile({{"fmt ", fmt8k}, {"data", QByteArray(8000, 0)}}), 500, 0},
        {"a.wav.folder/speech.qva", test::QvaHeader(77), 770, 0},
    };
    ASSERT_TRUE(QDir(dir_.path()).mkpath("a.wav.folder"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.isNull()) test::WriteFile(Path(c.name), c.bytes);
        CQVAPlayer player;
        EXPECT_EQ(player.QVAGetLength(Path(c.name)), c.ms);
        EXPECT_EQ(player.waveHeader().sampleCount, c.sampleCount);
    }
    CQVAPlayer player;
    player.QVAGetLength(Path("stereo.wav"));
    EXPECT_EQ(player.waveHeader().format, SoundFormat::Pcm(44100, 2, 16));
    EXPECT_EQ(player.waveHeader().dataSize, 88200u);
}

// Plays a track through the disk driver and checks what the notify window hears and what the
// device played.
TEST_F(QVAPlayerTest, PlaysATrackThroughTheDiskDriver) {
    struct Case {
        int durationMs;
        unsigned startMs;
    };
    // Longer than the 2 s buffer from its start position, and shorter than it.
    for (const Case c : {Case{2630, 500}, Case{1030, 0}}) {
        SCOPED_TRACE(c.durationMs);
        recorder_.messages.clear();
        const QString path = Track(QString("track%1.qva").arg(c.durationMs), c.durationMs);
        UiScript ui;
        ASSERT_TRUE(player_.QVAPlayInit());
        EXPECT_EQ(player_.QVAOpen(path), 1);
        ASSERT_TRUE(player_.hasStream());
        EXPECT_EQ(player_.QVAPlayFrom(c.startMs), 1);

        ASSERT_TRUE(test::WaitUntil([&] { return !recorder_.Of(WM_SOUND_END).empty(); }, 8s));
        Idle(600ms);
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(", ").toStdString();

        // Every 100 ms from the start, in order, all below the duration.
        std::vector<WPARAM> expected;
        for (unsigned p = c.startMs; p < unsigned(c.durationMs); p += 100) expected.push_back(p);
        EXPECT_EQ(recorder_.Positions(), expected);

        // One end, with the full duration, within one end check of the stream stopping itself.
        // The last report is posted once its 20 ms block has played; the track runs out
        // (duration - last - 20) ms later and the stream stops at most two blocks after that.
        // 60 ms cover scheduling.
        const auto ends = recorder_.Of(WM_SOUND_END);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].wParam, WPARAM(c.durationMs));
        const auto last = recorder_.Of(WM_SOUND_POSITION).back();
        const qint64 runsOut = c.durationMs - qint64(last.wParam) - 20;
        EXPECT_GE(ends[0].at - last.at, runsOut);
        EXPECT_LE(ends[0].at - last.at, runsOut + 40 + 250 + 60);
        // The end tears the output down.
        EXPECT_FALSE(player_.isOutputOn());
        EXPECT_EQ(player_.QVAClose(), 1);

        // The device played exactly the decoded track from the start position, between silences.
        QByteArray decoded;
        ASSERT_EQ(DecodePlayedTrack(path, c.startMs, 1, &decoded), kSoundOk);
        ASSERT_EQ(decoded.size(), (c.durationMs - qsizetype(c.startMs)) * 16);
        WaitForSoundDevicesClosed();
        const QByteArray captured = test::ReadFile(capture_);
        const qsizetype at = captured.indexOf(decoded.left(320));
        ASSERT_GE(at, 0);
        EXPECT_EQ(captured.mid(at, decoded.size()), decoded);
        EXPECT_EQ(captured.left(at).count('\0'), at);
        const QByteArray after = captured.mid(at + decoded.size());
        EXPECT_EQ(after.count('\0'), after.size());
    }
}

// WAV tracks in other layouts end at their own duration, start where the position lies in them
// and play what the file holds (24-bit samples as 32-bit ones); a QVA track in a folder whose name
// holds ".wav" plays as QVA.
TEST_F(QVAPlayerTest, WavTracksInOtherLayoutsPlayAndEndAtTheirOwnDuration) {
    struct Case {
        const char* name;
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint16_t bits;
        unsigned startMs;
    };
    for (const Case c : {Case{"stereo 44k.wav", 2, 44100, 16, 0}, Case{"mono 24.wav", 1, 8000, 24, 300},
                         Case{"talk.wav.qva", 1, 8000, 16, 0}}) {
        SCOPED_TRACE(c.name);
        recorder_.messages.clear();
        const std::uint32_t block = c.channels * c.bits / 8;
        QByteArray data(int(c.rate * block * 6 / 5), 0);  // 1.2 s
        for (int i = 0; i < data.size(); ++i) data[i] = char(1 + i % 251);
        const QString path = Path(c.name);
        test::WriteFile(
            path, test::WavFile({{"fmt ", test::FmtChunk(1, c.channels, c.rate, c.bits)}, {"data", data}}));
        EXPECT_EQ(player_.QVAGetLength(path), 1200);
        UiScript ui;
        ASSERT_TRUE(player_.QVAPlayInit());
        player_.QVAOpen(path);
        ASSERT_TRUE(player_.hasStream());
        player_.QVAPlayFrom(c.startMs);
        ASSERT_TRUE(test::WaitUntil([&] { return !recorder_.Of(WM_SOUND_END).empty(); }, 8s));
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(", ").toStdString();
        EXPECT_EQ(recorder_.Of(WM_SOUND_END).at(0).wParam, 1200u);
        ASSERT_FALSE(recorder_.Positions().empty());
        EXPECT_EQ(recorder_.Positions().front(), c.startMs);
        EXPECT_EQ(recorder_.Positions().back(), 1100u);
        player_.QVAClose();
        WaitForSoundDevicesClosed();

        QByteArray played = data.mid(qsizetype(c.rate) * c.startMs / 1000 * block);
        if (c.bits == 24) {
            QByteArray wide;
            for (int i = 0; i + 3 <= played.size(); i += 3) wide += '\0' + played.mid(i, 3);
            played = wide;
        }
        const QByteArray captured = test::ReadFile(capture_);
        const qsizetype at = captured.indexOf(played.left(64));
        ASSERT_GE(at, 0);
        EXPECT_EQ(captured.mid(at, played.size()), played);
    }

    ASSERT_TRUE(QDir(dir_.path()).mkpath("j.wavell"));
    const QString qva = Track("j.wavell/speech.qva", 600);
    recorder_.messages.clear();
    UiScript ui;
    ASSERT_TRUE(player_.QVAPlayInit());
    player_.QVAOpen(qva);
    ASSERT_TRUE(player_.hasStream());
    player_.QVAPlayFrom(0);
    ASSERT_TRUE(test::WaitUntil([&] { return !recorder_.Of(WM_SOUND_END).empty(); }, 8s));
    EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(", ").toStdString();
    EXPECT_EQ(recorder_.Of(WM_SOUND_END).at(0).wParam, 600u);
    player_.QVAClose();
}

// A minute of speech at 1.5x and 2.0x: the real time it takes, and reports that name the same
// track times as at 1.0x, each heard when the sound of that time plays.
TEST_F(QVAPlayerTest, FasterSpeedsPlayTheTrackInLessTimeWithReportsInTrackTime) {
    const QString path = Track("minute.qva", 60000);
    std::vector<WPARAM> expected;
    for (unsigned p = 0; p < 60000; p += 100) expected.push_back(p);
    for (const double speed : {1.5, 2.0}) {
        SCOPED_TRACE(speed);
        recorder_.messages.clear();
        UiScript ui;
        player_.QVASetSpeed(speed);
        ASSERT_TRUE(player_.QVAPlayInit());
        player_.QVAOpen(path);
        QElapsedTimer clock;
        clock.start();
        player_.QVAPlayFrom(0);
        ASSERT_TRUE(test::WaitUntil([&] { return !recorder_.Of(WM_SOUND_END).empty(); }, 60s));
        const double realMs = 60000 / speed;
        // The end check adds up to 250 ms, well inside the 2%.
        const qint64 elapsed = clock.elapsed();
        RecordProperty(QString("real_ms_at_%1x").arg(speed).toStdString(), int(elapsed));
        EXPECT_NEAR(double(elapsed), realMs, realMs * 0.02);
        EXPECT_EQ(recorder_.Of(WM_SOUND_END).at(0).wParam, 60000u);
        EXPECT_EQ(recorder_.Positions(), expected);
        // Each report arrives when its track time has been heard at this speed, counted from the
        // first report (the start of the sound); 150 ms cover the blocks handled together.
        const auto reports = recorder_.Of(WM_SOUND_POSITION);
        ASSERT_EQ(reports.size(), expected.size());
        const qint64 first = reports.front().at;
        for (std::size_t i = 0; i < reports.size(); i += 50) {
            SCOPED_TRACE(reports[i].wParam);
            EXPECT_NEAR(double(reports[i].at - first), reports[i].wParam / speed, 150.0);
        }
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(", ").toStdString();
        player_.QVAClose();
    }
}

// What the device plays at a speed is what DecodePlayedTrack (and so `halvio qva decode --speed`)
// gives at that speed.
TEST_F(QVAPlayerTest, TheStretchedDecodeIsWhatThePlayerPlays) {
    const QString path = Track("track.qva", 2600);
    UiScript ui;
    player_.QVASetSpeed(2.0);
    ASSERT_TRUE(player_.QVAPlayInit());
    player_.QVAOpen(path);
    player_.QVAPlayFrom(400);
    ASSERT_TRUE(test::WaitUntil([&] { return !recorder_.Of(WM_SOUND_END).empty(); }, 5s));
    player_.QVAClose();
    WaitForSoundDevicesClosed();
    EXPECT_EQ(recorder_.Positions().front(), 400u);
    EXPECT_EQ(recorder_.Positions().back(), 2500u);

    PlayedTrackOptions options;
    options.speedQuarters = 8;
    QByteArray stretched;
    ASSERT_EQ(DecodePlayedTrack(path, 400, 1, &stretched, nullptr, options), kSoundOk);
    EXPECT_NEAR(stretched.size(), (2600 - 400) * 16 / 2, 320);
    const QByteArray captured = test::ReadFile(capture_);
    const qsizetype at = captured.lastIndexOf(stretched.left(320));
    ASSERT_GE(at, 0);
    EXPECT_EQ(captured.mid(at, stretched.size()), stretched);
    EXPECT_TRUE(ui.messageTexts().isEmpty());
}

// Back at 1.0x after a faster play, the device gets the decoded track sample for sample again.
TEST_F(QVAPlayerTest, NormalSpeedAfterAFasterOnePlaysTheDecodeUntouched) {
    const QString path = Track("track.qva", 1500);
    UiScript ui;
    player_.QVASetSpeed(2.0);
    ASSERT_TRUE(player_.QVAPlayInit());
    player_.QVAOpen(path);
    player_.QVAPlayFrom(0);
    ASSERT_TRUE(test::WaitUntil([&] { return recorder_.Positions().size() >= 2; }, 3s));
    player_.QVASetSpeed(1.0);
    EXPECT_EQ(player_.speed(), 1.0);
    player_.QVAPlayFrom(300);
    ASSERT_TRUE(test::WaitUntil([&] { return !recorder_.Of(WM_SOUND_END).empty(); }, 5s));
    player_.QVAClose();
    WaitForSoundDevicesClosed();

    const auto positions = recorder_.Positions();
    const auto jump = std::find(positions.begin(), positions.end(), WPARAM(300));
    ASSERT_NE(jump, positions.end());
    EXPECT_EQ(std::vector<WPARAM>(jump, positions.end()),
              (std::vector<WPARAM>{300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 1300, 1400}));
    QByteArray decoded;
    ASSERT_EQ(DecodePlayedTrack(path, 300, 1, &decoded), kSoundOk);
    const QByteArray captured = test::ReadFile(capture_);
    const qsizetype at = captured.lastIndexOf(decoded.left(320));
    ASSERT_GE(at, 0);
    EXPECT_EQ(captured.mid(at, decoded.size()), decoded);
    EXPECT_TRUE(ui.messageTexts().isEmpty());
}

TEST_F(QVAPlayerTest, PlayingFromANewPositionMovesTheReports) {
    const QString path = Track("track.qva", 3000);
    UiScript ui;
    ASSERT_TRUE(player_.QVAPlayInit());
    player_.QVAOpen(path);
    player_.QVAPlayFrom(0);
    const unsigned first = player_.QVAPlayId();
    ASSERT_TRUE(test::WaitUntil([&] { return recorder_.Positions().size() >= 3; }, 3s));
    player_.QVAPlayFrom(2200);
    const unsigned second = player_.QVAPlayId();
    EXPECT_NE(second, first);
    ASSERT_TRUE(test::WaitUntil([&] { return !recorder_.Of(WM_SOUND_END).empty(); }, 4s));

    // Each report says which play it comes from, so that one posted before the jump is told apart.
    const auto reports = recorder_.Of(WM_SOUND_POSITION);
    for (const auto& r : reports) EXPECT_EQ(r.lParam, LPARAM(r.wParam < 1000 ? first : second)) << r.wParam;
    const auto positions = recorder_.Positions();
    const auto jump = std::find(positions.begin(), positions.end(), WPARAM(2200));
    ASSERT_NE(jump, positions.end());
    for (auto it = positions.begin(); it != jump; ++it) EXPECT_LT(*it, 1000u);
    std::vector<WPARAM> tail(jump, positions.end());
    EXPECT_EQ(tail, (std::vector<WPARAM>{2200, 2300, 2400, 2500, 2600, 2700, 2800, 2900}));
    EXPECT_EQ(recorder_.Of(WM_SOUND_END).at(0).wParam, 3000u);
    EXPECT_TRUE(ui.messageTexts().isEmpty());
}

TEST_F(QVAPlayerTest, PauseHoldsTheTrackAndOpeningAgainResumes) {
    const QString path = Track("track.qva", 4000);
    UiScript ui;
    // Not playing: nothing, at once.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(player_.QVAPause(), 1);
    EXPECT_LT(clock.elapsed(), 200);

    ASSERT_TRUE(player_.QVAPlayInit());
    player_.QVAOpen(path);
    player_.QVAPlayFrom(0);
    ASSERT_TRUE(test::WaitUntil([&] { return recorder_.Positions().size() >= 3; }, 3s));
    EXPECT_EQ(player_.QVAPause(), 1);
    Idle(50ms);
    const std::size_t held = recorder_.Positions().size();
    Idle(500ms);
    EXPECT_EQ(recorder_.Positions().size(), held);
    EXPECT_TRUE(recorder_.Of(WM_SOUND_END).empty());
    EXPECT_EQ(player_.QVAClose(), 1);
    EXPECT_FALSE(player_.isOutputOn());
    EXPECT_EQ(player_.QVAClose(), 1);

    // Resuming as the engine does.
    recorder_.messages.clear();
    ASSERT_TRUE(player_.QVAPlayInit());
    player_.QVAOpen(path);
    player_.QVAPlayFrom(1500);
    ASSERT_TRUE(test::WaitUntil([&] { return recorder_.Positions().size() >= 2; }, 3s));
    EXPECT_EQ(recorder_.Positions().at(0), 1500u);
    EXPECT_EQ(recorder_.Positions().at(1), 1600u);
    player_.QVAPause();
    player_.QVAClose();
    EXPECT_TRUE(ui.messageTexts().isEmpty());
}

// Closing a playing track without pausing it first, then preparing it again: the old track's end
// check must not take the new, not yet playing stream for one that has played out.
TEST_F(QVAPlayerTest, CloseLeavesNoEndCheckForTheNextTrack) {
    const QString path = Track("track.qva", 3000);
    UiScript ui;
    ASSERT_TRUE(player_.QVAPlayInit());
    player_.QVAOpen(path);
    player_.QVAPlayFrom(0);
    ASSERT_TRUE(test::WaitUntil([&] { return recorder_.Positions().size() >= 2; }, 3s));
    EXPECT_EQ(player_.QVAClose(), 1);
    EXPECT_FALSE(player_.isOutputOn());

    recorder_.messages.clear();
    ASSERT_TRUE(player_.QVAPlayInit());
    player_.QVAOpen(path);
    ASSERT_TRUE(player_.hasStream());
    Idle(600ms);
    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_TRUE(player_.hasStream());
    player_.QVAPlayFrom(2500);
    ASSERT_TRUE(test::WaitUntil([&] { return !recorder_.Of(WM_SOUND_END).empty(); }, 3s));
    EXPECT_EQ(recorder_.Positions(), (std::vector<WPARAM>{2500, 2600, 2700, 2800, 2900}));
    EXPECT_TRUE(ui.messageTexts().isEmpty());
}

// Korean speech with pauses, about 9 s: real speech shows a decoder's stale history far better
// than a synthetic signal.
const std::vector<test::Payload>& SpokenFrames() {
    static const std::vector<test::Payload> frames = test::EncodeFrames(test::SpokenSpeech(
        "안녕하세요. 오늘은 태양계의 행성에 대해 배웁니다. 지구는 태양에서 세 번째 행성입니다."));
    return frames;
}

// Aligns expected in captured by 20 ms of it taken at anchor samples in (past the first 640 ms,
// where a decoder that carries another place's history has caught up again, so that a wrong start
// shows as differing samples rather than as no match), and counts the samples that differ over
// the first count samples of expected. -1 when the anchor is not found.
qsizetype DifferingSamples(const std::vector<std::int16_t>& captured,
                           const std::vector<std::int16_t>& expected, std::size_t anchor, std::size_t count) {
    const auto from = expected.begin() + static_cast<std::ptrdiff_t>(anchor);
    const auto found = std::search(captured.begin(), captured.end(), from, from + 160);
    const std::ptrdiff_t at = (found - captured.begin()) - static_cast<std::ptrdiff_t>(anchor);
    if (found == captured.end() || at < 0 || std::size_t(at) + count > captured.size()) return -1;
    qsizetype differing = 0;
    for (std::size_t i = 0; i < count; ++i) differing += captured[std::size_t(at) + i] != expected[i];
    return differing;
}

// What plays from a position, after a start or a seek, is a fresh bcg729 decode of the frames from
// that position, whatever was decoded before (the first fill, or the place the seek left).
TEST_F(QVAPlayerTest, PlayedSoundIsAFreshDecodeFromThePosition) {
    const std::vector<test::Payload>& frames = SpokenFrames();
    ASSERT_GT(frames.size(), 700u);
    ASSERT_GT(std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f.size() == 2; }), 0);
    const QString path = Path("spoken.qva");
    test::WriteQva(path, frames);
    const auto freshFrom = [&](unsigned ms) {
        return test::DecodeDirect({frames.begin() + ms / 10, frames.end()});
    };
    constexpr std::size_t kAnchor = 8000;  // 1 s in

    struct Case {
        unsigned startMs;
        unsigned seekMs;  // 0: no seek, the track plays out
    };
    for (const Case c : {Case{0, 3000}, Case{2500, 0}}) {
        SCOPED_TRACE(testing::Message() << "from " << c.startMs << ", seek to " << c.seekMs);
        recorder_.messages.clear();
        QFile::remove(capture_);
        UiScript ui;
        ASSERT_TRUE(player_.QVAPlayInit());
        player_.QVAOpen(path);
        ASSERT_TRUE(player_.hasStream());
        player_.QVAPlayFrom(c.startMs);
        // 1.5 s played from the start; the 1.4 s before it are compared.
        constexpr unsigned kHeard = 1500;
        if (c.seekMs) {
            ASSERT_TRUE(test::WaitUntil(
                [&] {
                    const auto p = recorder_.Positions();
                    return !p.empty() && p.back() >= c.startMs + kHeard;
                },
                5s));
            player_.QVAPlayFrom(c.seekMs);
        }
        ASSERT_TRUE(test::WaitUntil([&] { return !recorder_.Of(WM_SOUND_END).empty(); }, 12s));
        EXPECT_TRUE(ui.messageTexts().isEmpty()) << ui.messageTexts().join(", ").toStdString();

        WaitForSoundDevicesClosed();
        const std::vector<std::int16_t> captured = test::ToSamples(test::ReadFile(capture_));
        const std::vector<std::int16_t> start = freshFrom(c.startMs);
        const std::size_t startCount = c.seekMs ? (kHeard - 100) * 8 : start.size();
        EXPECT_EQ(DifferingSamples(captured, start, kAnchor, startCount), 0) << "of " << startCount;
        if (c.seekMs) {
            const std::vector<std::int16_t> seek = freshFrom(c.seekMs);
            EXPECT_EQ(DifferingSamples(captured, seek, kAnchor, seek.size()), 0) << "of " << seek.size();
        }
    }
}

TEST_F(QVAPlayerTest, TracksThatCannotPlayShowTheirBoxesAndCreateNoStream) {
    test::WriteFile(Path("zero.qva"), test::QvaHeader(0));
    test::WriteFile(Path("adpcm.wav"),
                    test::WavFile({{"fmt ", test::FmtChunk(2, 1, 8000, 4, "ab", true, 256)},
                                   {"data", QByteArray(800, 1)}}));
    struct Case {
        const char* name;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"zero.qva", {"파일의 크기가 0 입니다."}},
        {"missing.qva", {"파일의 크기가 0 입니다."}},
        {"missing.wav", {"FindResource", "파일 형식이 올바르지 않습니다."}},
        // The output refuses the tag itself when the buffer is made.
        {"adpcm.wav", {"CreateSoundBuffer", "CreateStreaming error", "Could not create sound buffer."}},
    };
    ASSERT_TRUE(player_.QVAPlayInit());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_.messages.clear();
        UiScript ui;
        EXPECT_EQ(player_.QVAOpen(Path(c.name)), 1);
        EXPECT_EQ(ui.messageTexts(), c.messages);
        EXPECT_FALSE(player_.hasStream());
        EXPECT_EQ(player_.soundFile(), Path(c.name));
        EXPECT_EQ(player_.QVAPlayFrom(0), 1);
        Idle(600ms);
        EXPECT_TRUE(recorder_.messages.empty());
    }
    player_.QVAClose();
}

// A rate or block the output cannot play is refused by the reader before a buffer or an output is
// sized from it; the player stays usable and closes at once. Once such a track took gigabytes and
// hung in the output's close.
TEST_F(QVAPlayerTest, ImpossibleWavFormatsAreRefusedByTheReaderAndNothingHangs) {
    struct Case {
        const char* name;
        QByteArray fmt;
    };
    const std::vector<Case> cases = {
        {"rate 2^32-1.wav", test::FmtChunk(1, 1, 0xFFFFFFFFu, 16)},
        {"rate 10.wav", test::FmtChunk(1, 1, 10, 16)},
        {"no channels.wav", test::FmtChunk(1, 0, 8000, 16, {}, false, 2)},
        {"block align 0.wav", test::FmtChunk(1, 1, 8000, 16, {}, false, 0)},
        {"block align 65535.wav", test::FmtChunk(1, 1, 8000, 16, {}, false, 0xFFFF)},
        {"other tag at 2^32-1.wav", test::FmtChunk(2, 2, 0xFFFFFFFFu, 4, "ab", true, 0xFFFF)},
    };
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(player_.QVAPlayInit());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(c.name);
        test::WriteFile(path, test::WavFile({{"fmt ", c.fmt}, {"data", QByteArray(32000, 1)}}));
        UiScript ui;
        player_.QVAOpen(path);
        EXPECT_EQ(ui.messageTexts(), (QStringList{"m_pwfx", "ReadMMIO", "파일 형식이 올바르지 않습니다."}));
        EXPECT_FALSE(player_.hasStream());
        player_.QVAPlayFrom(0);
        QByteArray pcm;
        EXPECT_LT(DecodePlayedTrack(path, 0, 1, &pcm), 0);
        EXPECT_TRUE(pcm.isEmpty());
    }
    // A playable track still plays on the same output afterwards.
    player_.QVAOpen(Track("after.qva", 300));
    EXPECT_TRUE(player_.hasStream());
    player_.QVAClose();
    EXPECT_FALSE(player_.isOutputOn());
    WaitForSoundDevicesClosed();
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(recorder_.Of(WM_SOUND_POSITION).empty());
}

// A format the reader lets through but the output cannot play (another tag, a block as large as
// the field holds at the highest rate) is refused by the output before any buffer is made; the
// decode of what the player plays gives nothing either.
TEST_F(QVAPlayerTest, AFormatTheOutputRefusesAllocatesNoBuffer) {
    const QString path = Path("wide other.wav");
    test::WriteFile(path,
                    test::WavFile({{"fmt ", test::FmtChunk(2, 8, kMaxPlayableRate, 4, "ab", true, 0xFFFF)},
                                   {"data", QByteArray(32000, 1)}}));
    UiScript ui;
    QByteArray pcm;
    EXPECT_EQ(DecodePlayedTrack(path, 0, 1, &pcm), kSoundBadFormat);
    EXPECT_TRUE(pcm.isEmpty());
    ASSERT_TRUE(player_.QVAPlayInit());
    player_.QVAOpen(path);
    EXPECT_EQ(ui.messageTexts(),
              (QStringList{"CreateSoundBuffer", "CreateStreaming error", "Could not create sound buffer."}));
    EXPECT_FALSE(player_.hasStream());
    player_.QVAClose();

    // A rate factor past what 32 bits hold opens no output (wrapped round, 8000 x 536872 would
    // be 8704 Hz).
    player_.QVASetRate(536872);
    EXPECT_FALSE(player_.QVAPlayInit());
    EXPECT_FALSE(player_.isOutputOn());
}

// A refill that fails ends the notification thread; the stream stops instead of looping its
// last two seconds, and the end check ends the track.
TEST_F(QVAPlayerTest, AFailedRefillStopsTheTrack) {
    QByteArray wav =
        test::WavFile({{"fmt ", test::FmtChunk(1, 1, 8000, 16)}, {"data", QByteArray(48000, 1)}});
    wav.chop(8000);  // 2.5 s of the 3 s the header promises
    const QString path = Path("cut.wav");
    test::WriteFile(path, wav);
    UiScript ui;
    ASSERT_TRUE(player_.QVAPlayInit());
    player_.QVAOpen(path);
    ASSERT_TRUE(player_.hasStream());
    player_.QVAPlayFrom(0);
    ASSERT_TRUE(test::WaitUntil([&] { return !recorder_.Of(WM_SOUND_END).empty(); }, 5s));
    EXPECT_EQ(ui.messageTexts(), (QStringList{"mmioinfoIn.pchNext", "Read",
                                              "NotificationProc() - HandleWaveStreamNotification()"}));
    EXPECT_EQ(recorder_.Of(WM_SOUND_END).at(0).wParam, 3000u);
    EXPECT_EQ(recorder_.messages.back().message, WM_SOUND_END);
    EXPECT_LT(recorder_.Positions().back(), 1000u);
    EXPECT_FALSE(player_.isOutputOn());
}

TEST_F(QVAPlayerTest, WithoutAnOutputDeviceInitFailsAndNothingPlays) {
    const QString path = Track("track.qva", 500);
    const QByteArray saved = qgetenv("SDL_AUDIODRIVER");
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    UiScript ui;
    EXPECT_FALSE(player_.QVAPlayInit());
    player_.QVAOpen(path);
    EXPECT_EQ(ui.messageTexts(), (QStringList{"CreateStreaming error", "Could not create sound buffer."}));
    player_.QVAPlayFrom(0);
    Idle(400ms);
    EXPECT_TRUE(recorder_.messages.empty());
    player_.QVAClose();
    setenv("SDL_AUDIODRIVER", saved.constData(), 1);
}

}  // namespace
}  // namespace halvio
