#include "player/media/media_player2.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "test_http_server.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

// Generous, for a sanitizer build on two busy cores; the waits end on the player's own state.
constexpr auto kOpenTimeout = 60s;
constexpr auto kPlayTimeout = 60s;

const QString kWmv = QStringLiteral(HALVIO_TEST_WMV);
const QString kMp4 = QStringLiteral(HALVIO_TEST_MP4);

constexpr long kOpen = CMediaPlayer2::kOpenStateOpen;
constexpr long kClosed = CMediaPlayer2::kOpenStateClosed;

// Waits until the opening settles on open or closed; remembers whether it ever showed "open".
struct Settled {
    long state = -1;
    bool everOpen = false;
};
Settled WaitSettled(const CMediaPlayer2& p) {
    Settled s;
    WaitUntil(
        [&] {
            s.state = p.GetOpenState();
            s.everOpen = s.everOpen || s.state == kOpen;
            return s.state == kOpen || s.state == kClosed;
        },
        kOpenTimeout);
    return s;
}

QString WriteAsx(const QString& folder, const QString& name, const QString& href) {
    const QString path = QDir(folder).filePath(name);
    test::WriteFile(path,
                    ("<ASX version=\"3.0\"><Entry><Ref href=\"" + href + "\"/></Entry></ASX>").toUtf8());
    return path;
}

class MediaPlayer2Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        player_ = std::make_unique<CMediaPlayer2>();
        player_->resize(320, 240);
        player_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(player_.get()));
    }
    QString Folder(const QString& sub = {}) const {
        const QString f = sub.isEmpty() ? dir_.path() : dir_.filePath(sub);
        QDir().mkpath(f);
        return f;
    }

    QTemporaryDir dir_;
    std::unique_ptr<CMediaPlayer2> player_;
};

struct ClipCase {
    const char* name;
    QString file;
    long width;
    long height;
    double seconds;
};

class MediaPlayer2Clip : public MediaPlayer2Test, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(MediaPlayer2Clip, OpensWithItsSizeAndDuration) {
    const auto& c = GetParam();
    ASSERT_TRUE(QFileInfo::exists(c.file)) << c.file.toStdString();
    player_->SetFileName(c.file);
    EXPECT_EQ(player_->GetFileName(), c.file);
    EXPECT_NE(player_->GetOpenState(), kOpen) << "cannot be open before mpv has loaded it";
    ASSERT_EQ(WaitSettled(*player_).state, kOpen) << player_->failure().toStdString();
    EXPECT_NEAR(player_->GetDuration(), c.seconds, 0.15);
    EXPECT_DOUBLE_EQ(player_->GetCurrentPosition(), 0.0);
    // The size may only be known once a frame has gone through.
    player_->Play();
    EXPECT_TRUE(WaitUntil([&] { return player_->GetImageSourceWidth() > 0; }, kPlayTimeout));
    EXPECT_EQ(player_->GetImageSourceWidth(), c.width);
    EXPECT_EQ(player_->GetImageSourceHeight(), c.height);
}

TEST_P(MediaPlayer2Clip, PositionIsTheDurationAtTheEnd) {
    player_->SetFileName(GetParam().file);
    ASSERT_EQ(WaitSettled(*player_).state, kOpen);
    player_->Play();
    ASSERT_TRUE(WaitUntil([&] { return player_->GetCurrentPosition() > 0.0; }, kPlayTimeout));
    ASSERT_TRUE(
        WaitUntil([&] { return player_->GetCurrentPosition() == player_->GetDuration(); }, kPlayTimeout))
        << player_->GetCurrentPosition() << " vs " << player_->GetDuration();
    EXPECT_GT(player_->GetDuration(), 1.0);
    EXPECT_EQ(player_->GetOpenState(), kOpen) << "the ended media stays open";
    // Seeking back leaves the end.
    player_->SetCurrentPosition(0.5);
    player_->Play();
    EXPECT_TRUE(
        WaitUntil([&] { return player_->GetCurrentPosition() < player_->GetDuration(); }, kPlayTimeout));
}

// The fastest the position moves against the wall clock over any 300 ms while the media plays,
// sampled until the position reaches `until` seconds (the end by default).
double FastestRate(const CMediaPlayer2& p, double until = -1.0) {
    struct Sample {
        qint64 wallMs;
        double position;
    };
    std::vector<Sample> samples;
    QElapsedTimer wall;
    wall.start();
    double fastest = 0.0;
    WaitUntil(
        [&] {
            samples.push_back({wall.elapsed(), p.GetCurrentPosition()});
            for (const Sample& s : samples) {
                const qint64 span = samples.back().wallMs - s.wallMs;
                if (span < 300) break;
                fastest = std::max(fastest, (samples.back().position - s.position) * 1000.0 / double(span));
            }
            return p.GetCurrentPosition() >= (until < 0 ? p.GetDuration() : until);
        },
        kPlayTimeout);
    return fastest;
}

// A rate given before the opening reaches the media once it plays, and stays after a pause and a
// seek. mpv keeps to its clock by dropping pictures, and a stall only slows the position, so a
// window faster than 1.5 is the rate at work.
TEST_P(MediaPlayer2Clip, PlaysAtTheRateGivenBeforeTheOpeningAndAfterAPause) {
    player_->SetPlaybackRate(2.0);
    player_->SetFileName(GetParam().file);
    ASSERT_EQ(WaitSettled(*player_).state, kOpen);
    const double until = player_->GetDuration() * 0.6;
    player_->Play();
    ASSERT_TRUE(WaitUntil([&] { return player_->GetCurrentPosition() > 0.0; }, kPlayTimeout));
    EXPECT_GT(FastestRate(*player_, until), 1.5);
    EXPECT_EQ(player_->GetPlaybackRate(), 2.0);

    player_->Pause();
    player_->SetCurrentPosition(0.0);
    EXPECT_TRUE(WaitUntil([&] { return player_->GetCurrentPosition() < 0.2; }, kPlayTimeout));
    player_->Play();
    EXPECT_TRUE(WaitUntil([&] { return player_->GetCurrentPosition() > 0.0; }, kPlayTimeout));
    EXPECT_GT(FastestRate(*player_, until), 1.5);
}

// At other rates the sound keeps its pitch: the clip's 440 Hz tone, taken from mpv's output into a
// file, is still 440 Hz at 0.8 and at twice the speed (without the time stretch it would be 352
// and 880), and lasts as long as the rate says.
TEST_F(MediaPlayer2Test, KeepsThePitchAtOtherRates) {
    if (qgetenv("SDL_AUDIODRIVER") != "disk" && qgetenv("SDL_AUDIODRIVER") != "dummy")
        GTEST_SKIP() << "the sound goes to a device";
    for (const double rate : {0.8, 2.0}) {
        SCOPED_TRACE(rate);
        const QString pcm = dir_.filePath(QString("sound-%1.raw").arg(rate));
        qputenv("HALVIO_MEDIA_PCM_FILE", QFile::encodeName(pcm));
        auto player = std::make_unique<CMediaPlayer2>();
        qunsetenv("HALVIO_MEDIA_PCM_FILE");
        player->SetPlaybackRate(rate);
        player->SetFileName(kMp4);
        ASSERT_EQ(WaitSettled(*player).state, kOpen) << player->failure().toStdString();
        const double duration = player->GetDuration();
        player->Play();
        ASSERT_TRUE(WaitUntil([&] { return player->GetCurrentPosition() == duration; }, kPlayTimeout));
        player.reset();  // mpv writes the file out as it ends

        QFile file(pcm);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
        const qsizetype count = bytes.size() / 2;
        // mpv's output runs at the clip's 44.1 kHz; the edges of the tone are left out.
        constexpr double kRate = 44100;
        const qsizetype from = count / 10, to = count - count / 10;
        int crossings = 0;
        for (qsizetype i = from + 1; i < to; ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
        const double seconds = double(to - from) / kRate;
        EXPECT_NEAR(crossings / 2.0 / seconds, 440.0, 440.0 * 0.05);
        EXPECT_NEAR(count / kRate, duration / rate, 0.25 + 0.1 * duration / rate);
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, MediaPlayer2Clip,
                         ::testing::Values(ClipCase{"Wmv", kWmv, 320, 240, 3.0},
                                           ClipCase{"Mp4", kMp4, 640, 480, 2.0}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(MediaPlayer2Test, SeeksPausesAndPlays) {
    player_->SetFileName(kWmv);
    ASSERT_EQ(WaitSettled(*player_).state, kOpen);
    player_->Pause();
    player_->SetCurrentPosition(1.5);
    ASSERT_TRUE(WaitUntil([&] { return std::abs(player_->GetCurrentPosition() - 1.5) < 0.2; }, kPlayTimeout))
        << player_->GetCurrentPosition();

    // Paused: the position holds while the event loop runs.
    const double held = player_->GetCurrentPosition();
    WaitUntil([] { return false; }, 700ms);
    EXPECT_DOUBLE_EQ(player_->GetCurrentPosition(), held);

    player_->Play();
    ASSERT_TRUE(WaitUntil([&] { return player_->GetCurrentPosition() > held + 0.3; }, kPlayTimeout));
    player_->Pause();
    const double paused = player_->GetCurrentPosition();
    WaitUntil([] { return false; }, 700ms);
    EXPECT_NEAR(player_->GetCurrentPosition(), paused, 0.05);
    EXPECT_LT(player_->GetCurrentPosition(), player_->GetDuration());

    player_->Stop();
    EXPECT_TRUE(WaitUntil([&] { return player_->GetCurrentPosition() == 0.0; }, kPlayTimeout));
    EXPECT_EQ(player_->GetOpenState(), kOpen) << "a stopped media stays open";
}

// A pause and a play given just as an opening ends leave the media playing.
TEST_F(MediaPlayer2Test, APauseAndAPlayAsTheOpeningEndsStillPlay) {
    player_->SetAutoStart(true);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        bool toggled = false;
        const auto connection = QObject::connect(player_.get(), &CMediaPlayer2::Opened, [&] {
            player_->Pause();
            player_->Play();
            toggled = true;
        });
        player_->SetFileName(round % 2 ? kMp4 : kWmv);
        ASSERT_TRUE(WaitUntil([&] { return toggled; }, kOpenTimeout));
        QObject::disconnect(connection);
        EXPECT_TRUE(WaitUntil([&] { return player_->GetCurrentPosition() > 0.5; }, 30s))
            << player_->GetCurrentPosition();
        player_->SetFileName(QString());
    }
}

TEST_F(MediaPlayer2Test, EmptyNameCloses) {
    player_->SetFileName(kWmv);
    ASSERT_EQ(WaitSettled(*player_).state, kOpen) << player_->failure().toStdString();
    player_->Play();
    player_->SetFileName(QString());
    EXPECT_EQ(player_->GetOpenState(), kClosed);
    EXPECT_TRUE(player_->GetFileName().isEmpty());
    EXPECT_TRUE(player_->source().isEmpty());
    EXPECT_EQ(player_->GetDuration(), 0.0);
    // The next opening works as the first.
    player_->SetFileName(kMp4);
    EXPECT_EQ(WaitSettled(*player_).state, kOpen);
}

TEST_F(MediaPlayer2Test, UnplayableFilesAreClosed) {
    test::WriteFile(dir_.filePath("broken.wmv"), QByteArray(20000, '\x5a'));
    test::WriteFile(dir_.filePath("empty.asx"), "<asx><entry><title>none</title></entry></asx>");
    test::WriteFile(Folder("other") + "/outside.wmv", test::ReadFile(kWmv));
    const QString lecture = Folder("lecture");
    const QString cases[] = {
        dir_.filePath("missing.wmv"),
        dir_.filePath("broken.wmv"),
        dir_.filePath("missing.asx"),
        dir_.filePath("empty.asx"),
        WriteAsx(lecture, "up.asx", "../other/outside.wmv"),
        WriteAsx(lecture, "absolute.asx", QDir(dir_.filePath("other")).filePath("outside.wmv")),
        WriteAsx(lecture, "fileurl.asx", QUrl::fromLocalFile(dir_.filePath("other/outside.wmv")).toString()),
        WriteAsx(lecture, "ftp.asx", "ftp://127.0.0.1/a.wmv"),
        WriteAsx(lecture, "nofile.asx", "nothing.wmv"),
    };
    for (const auto& name : cases) {
        SCOPED_TRACE(name.toStdString());
        player_->SetFileName(name);
        const Settled s = WaitSettled(*player_);
        EXPECT_EQ(s.state, kClosed);
        EXPECT_FALSE(s.everOpen);
        EXPECT_FALSE(player_->failure().isEmpty());
        EXPECT_EQ(player_->GetFileName(), name) << "the name stays for the panel's renewed opening";
    }
}

TEST_F(MediaPlayer2Test, AsxPlaysAFileInItsFolderWhateverTheCase) {
    const QString lecture = Folder("Lecture");
    QDir().mkpath(lecture + "/Media");
    ASSERT_TRUE(QFile::copy(kWmv, lecture + "/Media/Clip.WMV"));
    const QString asx = WriteAsx(lecture, "PLAY.ASX", "media\\clip.wmv");
    player_->SetFileName(asx);
    ASSERT_EQ(WaitSettled(*player_).state, kOpen) << player_->failure().toStdString();
    EXPECT_EQ(player_->source(),
              QUrl::fromLocalFile(QFileInfo(lecture + "/Media/Clip.WMV").canonicalFilePath()));
    EXPECT_NEAR(player_->GetDuration(), 3.0, 0.15);
}

TEST_F(MediaPlayer2Test, AsxLinkLeadingOutOfItsFolderIsRefused) {
    const QString lecture = Folder("lecture");
    ASSERT_TRUE(QFile::copy(kWmv, dir_.filePath("secret.wmv")));
    ASSERT_TRUE(QFile::link(dir_.filePath("secret.wmv"), lecture + "/clip.wmv"));
    player_->SetFileName(WriteAsx(lecture, "a.asx", "clip.wmv"));
    const Settled s = WaitSettled(*player_);
    EXPECT_EQ(s.state, kClosed);
    EXPECT_FALSE(s.everOpen);
}

class MediaPlayer2Http : public MediaPlayer2Test {
protected:
    test::TestHttpServer server_;
};

TEST_F(MediaPlayer2Http, AsxNamingAnAddressPlays) {
    ASSERT_TRUE(server_.listening());
    server_.ServeFile("/lecture.wmv", kWmv, "video/x-ms-wmv");
    player_->SetFileName(WriteAsx(dir_.path(), "net.asx", server_.url("/lecture.wmv").toString()));
    ASSERT_EQ(WaitSettled(*player_).state, kOpen) << player_->failure().toStdString();
    EXPECT_GT(server_.requests(), 0);
    // Over HTTP the length may come after the media is loaded.
    EXPECT_TRUE(WaitUntil([&] { return player_->GetDuration() > 0.0; }, kOpenTimeout));
    EXPECT_NEAR(player_->GetDuration(), 3.0, 0.15);
    player_->Play();
    EXPECT_TRUE(WaitUntil([&] { return player_->GetCurrentPosition() > 0.5; }, kPlayTimeout));
}

TEST_F(MediaPlayer2Http, RefusedAddressesAreClosed) {
    server_.Refuse("/gone.wmv");
    server_.CloseAtOnce("/reset.wmv");
    for (const char* path : {"/gone.wmv", "/reset.wmv", "/unknown.wmv"}) {
        SCOPED_TRACE(path);
        player_->SetFileName(WriteAsx(dir_.path(), "net.asx", server_.url(path).toString()));
        const Settled s = WaitSettled(*player_);
        EXPECT_EQ(s.state, kClosed);
        EXPECT_FALSE(s.everOpen);
    }
}

TEST_F(MediaPlayer2Http, SilentServerIsClosedAfterTheOpenTimeoutAndDestroyingIsSafe) {
    server_.NeverAnswer("/silent.wmv");
    player_->SetOpenTimeout(1000);
    player_->SetFileName(WriteAsx(dir_.path(), "net.asx", server_.url("/silent.wmv").toString()));
    ASSERT_TRUE(WaitUntil([&] { return server_.requests() > 0; }, kOpenTimeout));
    EXPECT_NE(player_->GetOpenState(), kOpen);
    EXPECT_TRUE(WaitUntil([&] { return player_->GetOpenState() == kClosed; }, kOpenTimeout));
    // A new opening waits its own time again.
    player_->SetFileName(WriteAsx(dir_.path(), "net.asx", server_.url("/silent.wmv").toString()));
    EXPECT_NE(player_->GetOpenState(), kClosed);
    player_.reset();
}

// An ASX entry lists its refs to be tried in turn: a stream address first, then a file or
// another address. The first that opens plays; those that fail are passed over.
TEST_F(MediaPlayer2Http, AsxRefsAreTriedInTurnUntilOneOpens) {
    ASSERT_TRUE(server_.listening());
    server_.ServeFile("/lecture.wmv", kWmv, "video/x-ms-wmv");
    server_.Refuse("/gone.wmv");
    const QString lecture = Folder("lecture");
    ASSERT_TRUE(QFile::copy(kWmv, lecture + "/clip.wmv"));
    const QString served = server_.url("/lecture.wmv").toString();
    const QString refused = server_.url("/gone.wmv").toString();
    // Nothing listens on port 1 of this machine.
    const QString deadStream = QStringLiteral("mms://127.0.0.1:1/lecture.wmv");
    struct Case {
        const char* name;
        QStringList refs;
        QUrl plays;
    };
    const QUrl localClip = QUrl::fromLocalFile(QFileInfo(lecture + "/clip.wmv").canonicalFilePath());
    const Case cases[] = {
        {"a dead stream, then a file", {deadStream, "clip.wmv"}, localClip},
        {"a dead stream, then an address", {deadStream, served}, QUrl(served)},
        {"a refused address and a missing file, then a file",
         {refused, "missing.wmv", "CLIP.WMV"},
         localClip},
        {"a file that plays comes first", {"clip.wmv", served}, localClip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString refs;
        for (const QString& r : c.refs) refs += "<ref href=\"" + r + "\"/>";
        const QString asx = lecture + "/play.asx";
        test::WriteFile(asx, ("<asx version=\"3.0\"><entry>" + refs + "</entry></asx>").toUtf8());
        player_->SetFileName(asx);
        const Settled s = WaitSettled(*player_);
        ASSERT_EQ(s.state, kOpen) << player_->failure().toStdString();
        EXPECT_EQ(player_->source(), c.plays);
        player_->Play();
        EXPECT_TRUE(WaitUntil([&] { return player_->GetCurrentPosition() > 0.3; }, kPlayTimeout));
    }
    // When every ref fails, the opening is closed and says why for each.
    test::WriteFile(lecture + "/none.asx", ("<asx><entry><ref href=\"" + deadStream + "\"/><ref href=\"" +
                                            refused + "\"/></entry></asx>")
                                               .toUtf8());
    player_->SetFileName(lecture + "/none.asx");
    const Settled s = WaitSettled(*player_);
    EXPECT_EQ(s.state, kClosed);
    EXPECT_FALSE(s.everOpen);
    EXPECT_TRUE(player_->failure().contains("127.0.0.1:1")) << player_->failure().toStdString();
    EXPECT_TRUE(player_->failure().contains("gone.wmv")) << player_->failure().toStdString();
}

// <ENTRYREF> leads to another playlist in the folder, whose entry plays; a chain that never ends,
// or leads out of the folder, is closed. An ASF stream saved as .asx plays as the media it is.
TEST_F(MediaPlayer2Test, AsxEntryRefsAreFollowedAndAnAsfStreamNamedAsxPlays) {
    const QString lecture = Folder("lecture");
    QDir().mkpath(lecture + "/lists");
    ASSERT_TRUE(QFile::copy(kWmv, lecture + "/lists/clip.wmv"));
    ASSERT_TRUE(QFile::copy(kWmv, lecture + "/stream.asx"));
    ASSERT_TRUE(QFile::copy(kWmv, dir_.filePath("outside.wmv")));
    test::WriteFile(lecture + "/lists/inner.asx", "<asx><entry><ref href=\"clip.wmv\"/></entry></asx>");
    test::WriteFile(
        lecture + "/outer.asx",
        "<asx><ENTRYREF HREF=\"lists\\inner.asx\"/><entry><ref href=\"nothing.wmv\"/></entry></asx>");
    test::WriteFile(lecture + "/loop.asx", "<asx><entryref href=\"loop.asx\"/></asx>");
    test::WriteFile(dir_.filePath("away.asx"), "<asx><entry><ref href=\"outside.wmv\"/></entry></asx>");
    test::WriteFile(lecture + "/out.asx", "<asx><entryref href=\"../away.asx\"/></asx>");

    player_->SetFileName(lecture + "/outer.asx");
    ASSERT_EQ(WaitSettled(*player_).state, kOpen) << player_->failure().toStdString();
    EXPECT_EQ(player_->source(),
              QUrl::fromLocalFile(QFileInfo(lecture + "/lists/clip.wmv").canonicalFilePath()));

    player_->SetFileName(lecture + "/stream.asx");
    ASSERT_EQ(WaitSettled(*player_).state, kOpen) << player_->failure().toStdString();
    EXPECT_NEAR(player_->GetDuration(), 3.0, 0.15);
    player_->Play();
    EXPECT_TRUE(WaitUntil([&] { return player_->GetCurrentPosition() > 0.3; }, kPlayTimeout));

    for (const char* name : {"loop.asx", "out.asx"}) {
        SCOPED_TRACE(name);
        player_->SetFileName(lecture + "/" + name);
        const Settled s = WaitSettled(*player_);
        EXPECT_EQ(s.state, kClosed);
        EXPECT_FALSE(s.everOpen);
        EXPECT_TRUE(player_->source().isEmpty());
    }
}

// An <ENTRYREF> may lead to a playlist on the web, which may lead to another there; the entry found
// plays. A playlist from the web that names a file on this machine, or a chain that never ends,
// is closed.
TEST_F(MediaPlayer2Test, AsxEntryRefsToPlaylistsOnTheWebAreFetched) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.listening());
    const auto entryRef = [&](const QString& path) {
        return ("<asx><ENTRYREF HREF=\"" + server.url(path).toString() + "\"/></asx>").toUtf8();
    };
    ASSERT_TRUE(QFile::copy(kWmv, Folder() + "/here.wmv"));
    server.ServeFile("/media/clip.wmv", kWmv, "video/x-ms-wmv");
    server.ServeBytes("/lists/outer.asx", "<asx><entryref href=\"inner.asx\"/></asx>", "video/x-ms-asf", {});
    server.ServeBytes("/lists/inner.asx", "<asx><entry><ref href=\"../media/clip.wmv\"/></entry></asx>",
                      "video/x-ms-asf", {});
    server.ServeBytes("/lists/local.asx",
                      ("<asx><entry><ref href=\"" + QUrl::fromLocalFile(Folder() + "/here.wmv").toString() +
                       "\"/></entry></asx>")
                          .toUtf8(),
                      "video/x-ms-asf", {});
    server.ServeBytes("/lists/loop.asx", "<asx><entryref href=\"loop.asx\"/></asx>", "video/x-ms-asf", {});
    const QString lecture = Folder("lecture");
    test::WriteFile(lecture + "/web.asx", entryRef("/lists/outer.asx"));
    player_->SetFileName(lecture + "/web.asx");
    ASSERT_EQ(WaitSettled(*player_).state, kOpen) << player_->failure().toStdString();
    EXPECT_EQ(player_->source(), server.url("/media/clip.wmv"));

    const struct {
        const char* path;
        const char* why;
    } refused[] = {{"/lists/local.asx", "names a file here"}, {"/lists/loop.asx", "nested too deep"}};
    for (const auto& [path, why] : refused) {
        SCOPED_TRACE(path);
        test::WriteFile(lecture + "/bad.asx", entryRef(path));
        player_->SetFileName(lecture + "/bad.asx");
        const Settled s = WaitSettled(*player_);
        EXPECT_EQ(s.state, kClosed);
        EXPECT_FALSE(s.everOpen);
        EXPECT_TRUE(player_->source().isEmpty()) << player_->source().toString().toStdString();
        EXPECT_TRUE(player_->failure().contains(why)) << player_->failure().toStdString();
    }
}

// The picture is drawn at its own size in an area that holds it (centred), and scaled once to fit
// one that does not, keeping its shape; what is painted is the clip's picture, not black.
TEST_F(MediaPlayer2Test, DrawsThePictureAtItsOwnSizeWhereItFits) {
    player_->resize(360, 280);
    player_->SetAutoStart(true);
    player_->SetFileName(kWmv);
    ASSERT_TRUE(WaitUntil([&] { return !player_->PictureRect().isEmpty(); }, kPlayTimeout));
    EXPECT_EQ(player_->PictureRect(), QRect(20, 20, 320, 240));
    const QImage shown = player_->grab().toImage();
    int lit = 0;
    for (int y = 20; y < 260; y += 8)
        for (int x = 20; x < 340; x += 8) lit += qGray(shown.pixel(x, y)) > 40;
    EXPECT_GT(lit, 200) << "the test picture is mostly bright bars";
    EXPECT_EQ(qGray(shown.pixel(5, 5)), 0) << "black around the picture";

    player_->resize(200, 200);
    EXPECT_TRUE(WaitUntil([&] { return player_->PictureRect().size() == QSize(200, 150); }, kPlayTimeout))
        << player_->PictureRect().width() << "x" << player_->PictureRect().height();
    EXPECT_EQ(player_->PictureRect().topLeft(), QPoint(0, 25));
}

TEST_F(MediaPlayer2Test, TellsOnceWhenOpenAndOnceWhenTheFirstPictureShows) {
    int opened = 0;
    int frames = 0;
    QObject::connect(player_.get(), &CMediaPlayer2::Opened, [&] {
        ++opened;
        // Whoever is told can read the clip's size and length at once.
        EXPECT_EQ(player_->GetImageSourceWidth(), 320);
        EXPECT_GT(player_->GetDuration(), 2.5);
    });
    QObject::connect(player_.get(), &CMediaPlayer2::FrameShown, [&] { ++frames; });
    player_->SetFileName(kWmv);
    player_->Play();
    // Its events may come after the position has moved on, on a loaded machine.
    ASSERT_TRUE(WaitUntil([&] { return opened > 0 && frames > 0 && player_->GetCurrentPosition() > 1.0; },
                          kPlayTimeout))
        << "opened " << opened << ", frames " << frames << ", at " << player_->GetCurrentPosition()
        << " s, state " << player_->GetOpenState() << " " << player_->failure().toStdString();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(frames, 1);
    // The same file again is a new opening.
    player_->SetFileName(kWmv);
    player_->Play();
    ASSERT_TRUE(WaitUntil([&] { return frames == 2 && opened == 2; }, kPlayTimeout)) << opened << frames;
    WaitUntil([] { return false; }, 300ms);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(frames, 2);
}

// A file opened ahead tells nothing and shows nothing until it is asked for by its name; it then
// opens and plays as any other. Another name drops it; one given while a file is open is ignored.
TEST_F(MediaPlayer2Test, APreloadedFileStaysUnseenUntilItIsAskedFor) {
    int opened = 0;
    int frames = 0;
    QObject::connect(player_.get(), &CMediaPlayer2::Opened, [&] { ++opened; });
    QObject::connect(player_.get(), &CMediaPlayer2::FrameShown, [&] { ++frames; });
    player_->SetAutoStart(true);
    player_->Preload(kWmv);
    WaitUntil([] { return false; }, 1s);
    EXPECT_EQ(player_->GetOpenState(), kClosed);
    EXPECT_TRUE(player_->GetFileName().isEmpty());
    EXPECT_EQ(player_->GetCurrentPosition(), 0.0);
    EXPECT_TRUE(player_->PictureRect().isEmpty());
    EXPECT_EQ(opened + frames, 0);

    player_->SetFileName(kWmv);
    ASSERT_TRUE(WaitUntil([&] { return opened == 1 && frames == 1 && player_->GetCurrentPosition() > 0.3; },
                          kPlayTimeout))
        << opened << " " << frames << " " << player_->GetCurrentPosition();
    EXPECT_EQ(player_->PictureRect().size(), QSize(320, 240));
    player_->Preload(kMp4);
    EXPECT_EQ(player_->GetFileName(), kWmv);

    player_->SetFileName(QString());
    player_->Preload(kWmv);
    player_->SetFileName(kMp4);
    ASSERT_EQ(WaitSettled(*player_).state, kOpen);
    EXPECT_EQ(player_->source(), QUrl::fromLocalFile(QFileInfo(kMp4).absoluteFilePath()));
    EXPECT_TRUE(WaitUntil([&] { return player_->GetImageSourceWidth() == 640; }, kPlayTimeout));
}

TEST_F(MediaPlayer2Test, DestroyingWhilePlayingIsSafe) {
    player_->SetFileName(kWmv);
    player_->Play();
    ASSERT_TRUE(WaitUntil([&] { return player_->GetCurrentPosition() > 0.2; }, kPlayTimeout));
    player_.reset();
    // A new player right after plays as well.
    player_ = std::make_unique<CMediaPlayer2>();
    player_->SetFileName(kMp4);
    EXPECT_EQ(WaitSettled(*player_).state, kOpen);
}

}  // namespace
}  // namespace halvio
