#include "player/holds/qv_flash_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <memory>

#include "platform/messages.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "platform/ui/ui.h"
#include "player/display/flash_scheme.h"
#include "player/display/web_profiles.h"
#include "player/document/window_size.h"
#include "player/swf/swf_writer.h"
#include "swf_fixtures.h"
#include "test_support.h"

namespace halvio {
namespace {

// The pages' schemes are known to the web engine only if registered before the application.
const test::BeforeApplication registerSchemes(&CWebProfiles::RegisterSchemes);

using namespace std::chrono_literals;
using test::WaitUntil;

// Generous: a page of the Flash profile starts a page process and compiles the SWF player.
constexpr auto kStartTimeout = 60s;

// Counts the window messages posted to it.
class MessageCounter : public QObject {
public:
    int count(unsigned message) const { return int(std::count(messages_.begin(), messages_.end(), message)); }
    int total() const { return int(messages_.size()); }

protected:
    bool event(QEvent* e) override {
        if (auto* m = WindowMessageEvent::Cast(e)) {
            messages_.push_back(m->message());
            return true;
        }
        return QObject::event(e);
    }

private:
    std::vector<unsigned> messages_;
};

// Lets posted events arrive for a while.
void Pump(std::chrono::milliseconds time) {
    WaitUntil([] { return false; }, time);
}

SwfMovie Movie(int frames, double rate, bool stopAtEnd) {
    SwfMovie movie;
    movie.width = 320;
    movie.height = 240;
    movie.frameRate = rate;
    movie.frameCount = frames;
    movie.background = 0x204060;
    movie.shapes = {{SwfShape::Rect, 40, 30, 0xffcc00}};
    movie.position = [frames](int, int frame) {
        return SwfPoint{20.0 + 280.0 * frame / std::max(1, frames - 1), 120};
    };
    movie.stopAtEnd = stopAtEnd;
    return movie;
}

// One window playing one movie, as the engine opens it, and what it told.
struct FlashRun {
    std::unique_ptr<CQVFlashDlg> dlg = std::make_unique<CQVFlashDlg>();
    MessageCounter window;
    QElapsedTimer clock;
    qint64 firstFrameMs = -1;
    qint64 doneMs = -1;
    QStringList why;

    void Open(const QString& path) {
        clock.start();
        QObject::connect(dlg.get(), &CQVFlashDlg::FirstFrameShown, [this] {
            if (firstFrameMs < 0) firstFrameMs = clock.elapsed();
        });
        QObject::connect(dlg.get(), &CQVFlashDlg::MovieDone, [this](const QString& reason) {
            why << reason;
            doneMs = clock.elapsed();
        });
        ASSERT_TRUE(dlg->Create(CQVFlashDlg::kTemplateId, nullptr));
        dlg->SetFlashInit(path, WM_REPLAY, &window, 0);
        dlg->MoveWindow(FlashWindowRect(0, 0, CQVFlashDlg::CaptionHeight(), QSize(1280, 1000)));
        dlg->show();
    }
    bool WaitForFirstFrame() {
        return WaitUntil([this] { return firstFrameMs >= 0; }, kStartTimeout);
    }
};

class FlashDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RuffleAvailable()) << "no SWF player in " << RuffleFolder().toStdString();
    }

    QString WriteMovie(const QString& name, const SwfMovie& movie) {
        const QString path = dir_.filePath(name);
        const std::string bytes = WriteSwf(movie);
        test::WriteFile(path, QByteArray(bytes.data(), qsizetype(bytes.size())));
        return path;
    }

    CWebProfiles web_;
    QTemporaryDir dir_;
};

// A movie whose last frame stops it is done once its frames have played, and says it stopped.
TEST_F(FlashDlgTest, StoppingMoviePostsOnceAfterItsFramesHavePlayed) {
    constexpr int kFrames = 15;
    constexpr double kRate = 10;
    FlashRun run;
    run.Open(WriteMovie("stop.swf", Movie(kFrames, kRate, true)));
    ASSERT_TRUE(run.WaitForFirstFrame());
    ASSERT_TRUE(WaitUntil([&] { return run.window.total() > 0; }, 30s));
    EXPECT_EQ(run.why, QStringList{"stopped"});
    EXPECT_EQ(run.window.count(WM_REPLAY), 1);
    // From the opening: the report of the first frame may come frames late on a loaded machine.
    EXPECT_GE(run.doneMs, qint64(0.8 * kFrames / kRate * 1000));
    EXPECT_TRUE(run.dlg->isDone());
    // Nothing more: neither later nor when the user closes the window after it.
    Pump(1500ms);
    run.dlg->close();
    Pump(300ms);
    EXPECT_EQ(run.window.total(), 1);
    EXPECT_EQ(run.why, QStringList{"stopped"});
}

// A looping movie never stops: it is done when all its frames have been shown once.
TEST_F(FlashDlgTest, LoopingMoviePostsOnceWhenItsFramesHavePlayedThrough) {
    constexpr int kFrames = 12;
    constexpr double kRate = 8;
    FlashRun run;
    run.Open(WriteMovie("loop.swf", Movie(kFrames, kRate, false)));
    ASSERT_TRUE(run.WaitForFirstFrame());
    ASSERT_TRUE(WaitUntil([&] { return run.window.total() > 0; }, 30s));
    EXPECT_EQ(run.why, QStringList{"played"});
    EXPECT_EQ(run.window.count(WM_REPLAY), 1);
    EXPECT_GE(run.doneMs - run.firstFrameMs, qint64(0.8 * kFrames / kRate * 1000));
    Pump(1500ms);
    EXPECT_EQ(run.window.total(), 1);
}

// The close button and Escape both hide the window and post; the owner still has to delete it.
TEST_F(FlashDlgTest, ClosingHidesTheWindowAndPostsOnce) {
    const QString path = WriteMovie("long.swf", Movie(600, 10, false));
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "close");
        FlashRun run;
        run.Open(path);
        ASSERT_TRUE(run.WaitForFirstFrame());
        EXPECT_EQ(run.window.total(), 0);
        if (escape) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(run.dlg.get(), &press);
        } else
            run.dlg->close();
        ASSERT_TRUE(WaitUntil([&] { return run.window.total() > 0; }, 10s));
        EXPECT_FALSE(run.dlg->isVisible());
        EXPECT_EQ(run.why, QStringList{"closed"});
        EXPECT_EQ(run.window.count(WM_REPLAY), 1);
        // Shown and closed again: still one message.
        run.dlg->show();
        run.dlg->close();
        Pump(300ms);
        EXPECT_EQ(run.window.total(), 1);
    }
}

// The owner may delete the window at any time; then nobody is told anything.
TEST_F(FlashDlgTest, DeletingTheWindowEarlyPostsNothing) {
    const QString path = WriteMovie("short.swf", Movie(5, 10, true));
    MessageCounter window;
    {
        // Before the movie has even started.
        auto dlg = std::make_unique<CQVFlashDlg>();
        ASSERT_TRUE(dlg->Create(CQVFlashDlg::kTemplateId, nullptr));
        dlg->SetFlashInit(path, WM_REPLAY, &window, 0);
        dlg->show();
    }
    {
        // While it plays, shortly before it would be done.
        auto dlg = std::make_unique<CQVFlashDlg>();
        bool shown = false;
        QObject::connect(dlg.get(), &CQVFlashDlg::FirstFrameShown, [&] { shown = true; });
        ASSERT_TRUE(dlg->Create(CQVFlashDlg::kTemplateId, nullptr));
        dlg->SetFlashInit(path, WM_REPLAY, &window, 0);
        dlg->show();
        ASSERT_TRUE(WaitUntil([&] { return shown; }, kStartTimeout));
        EXPECT_EQ(window.total(), 0);
    }
    Pump(2000ms);  // well past the movie's half second
    EXPECT_EQ(window.total(), 0);
}

// The header is read from the file for the trace, and agrees with what the player read; the window
// sits where the outer rectangle says, the caption taken off its contents.
TEST_F(FlashDlgTest, ReadsTheHeaderAndPlacesTheWindowByItsOuterRectangle) {
    SwfMovie movie = Movie(48, 24, false);
    movie.width = 550;
    movie.height = 400;
    FlashRun run;
    run.Open(WriteMovie("header.swf", movie));
    const std::optional<SwfHeader>& header = run.dlg->header();
    ASSERT_TRUE(header.has_value()) << run.dlg->headerError().toStdString();
    EXPECT_EQ(header->width(), 550);
    EXPECT_EQ(header->height(), 400);
    EXPECT_DOUBLE_EQ(header->frameRate, 24.0);
    EXPECT_EQ(header->frameCount, 48);
    EXPECT_EQ(header->compression, SwfCompression::None);

    const int caption = CQVFlashDlg::CaptionHeight();
    for (const QRect& outer : {FlashWindowRect(640, 480, caption, QSize(1280, 1000)),
                               FlashWindowRect(-1, -1, caption, QSize(900, 700))}) {
        run.dlg->MoveWindow(outer);
        EXPECT_TRUE(WaitUntil([&] { return run.dlg->pos() == outer.topLeft(); }, 5s));
        EXPECT_EQ(run.dlg->pos(), outer.topLeft());
        EXPECT_EQ(run.dlg->size(), QSize(outer.width(), outer.height() - caption));
    }

    ASSERT_TRUE(run.WaitForFirstFrame());
    ASSERT_TRUE(WaitUntil([&] { return !run.dlg->playerMetadata().isEmpty(); }, 10s));
    const QVariantMap& seen = run.dlg->playerMetadata();
    EXPECT_EQ(seen.value("width").toInt(), 550);
    EXPECT_EQ(seen.value("height").toInt(), 400);
    EXPECT_DOUBLE_EQ(seen.value("frameRate").toDouble(), 24.0);
    EXPECT_EQ(seen.value("numFrames").toInt(), 48);
}

// A missing file: the player shows its error, and how long the movie would play is unknown, so
// only the user's closing ends it.
TEST_F(FlashDlgTest, MissingMovieIsDoneOnlyWhenClosed) {
    FlashRun run;
    run.Open(dir_.filePath("nowhere/missing.swf"));
    EXPECT_FALSE(run.dlg->header().has_value());
    EXPECT_FALSE(run.dlg->headerError().isEmpty());
    Pump(3000ms);
    EXPECT_EQ(run.window.total(), 0);
    EXPECT_LT(run.firstFrameMs, 0);
    run.dlg->close();
    ASSERT_TRUE(WaitUntil([&] { return run.window.total() > 0; }, 10s));
    EXPECT_EQ(run.why, QStringList{"closed"});
}

// The Flash settings of one test, in the test program's own settings file.
class ScopedFlashSettings {
public:
    ScopedFlashSettings(qint64 maxMovieBytes, int firstFrameTimeoutMs) {
        Settings s = Settings::Load();
        s.flashMaxMovieBytes = maxMovieBytes;
        s.flashFirstFrameTimeoutMs = firstFrameTimeoutMs;
        EXPECT_TRUE(s.Save());
    }
    ~ScopedFlashSettings() { QFile::remove(Settings::FilePath()); }
};

// Movies past the size bound: the player never gets them, the window and a message box say that
// the movie cannot be played, and once the box is answered the window is done, as a movie that
// has played, so that the lecture goes on.
TEST_F(FlashDlgTest, TooLargeMoviesAreRefusedBeforeThePlayerSeesThem) {
    constexpr qint64 kBound = 1 << 20;
    const ScopedFlashSettings settings(kBound, 0);
    // A real movie with 8 times the bound of zeros after its End tag, its header's length kept:
    // bombs as they come, a few kilobytes that claim a small file.
    const std::string movie = WriteSwf(Movie(10, 10, true));
    const std::string padded = movie + std::string(8 * kBound, '\0');
    std::string hugeDictionary = test::ToZws(movie);
    hugeDictionary.replace(13, 4, "\xff\xff\xff\xff");
    std::string hugeLength = test::ToCws(movie);
    hugeLength.replace(4, 4, "\x00\x00\x00\x40");  // 1 GiB
    const std::pair<const char*, std::string> cases[] = {
        {"zlib bomb", test::ToCws(padded)},
        {"LZMA bomb", test::ToZws(padded)},
        {"4 GiB LZMA dictionary", hugeDictionary},
        {"claims 1 GiB", hugeLength},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ASSERT_LT(bytes.size(), std::size_t(64 * 1024));
        const QString path = dir_.filePath(QString("%1.swf").arg(name));
        test::WriteFile(path, QByteArray(bytes.data(), qsizetype(bytes.size())));
        UiScript ui;
        FlashRun run;
        run.Open(path);
        ASSERT_TRUE(run.dlg->sizeCheck().has_value());
        EXPECT_EQ(run.dlg->sizeCheck()->verdict, SwfSizeCheck::TooLarge);
        ASSERT_TRUE(WaitUntil([&] { return run.window.total() > 0; }, 10s));
        EXPECT_EQ(run.why, QStringList{"refused"});
        EXPECT_EQ(run.window.count(WM_REPLAY), 1);
        EXPECT_EQ(ui.messageTexts(), QStringList{CQVFlashDlg::CannotPlayText()});
        ASSERT_NE(run.dlg->notice(), nullptr);
        EXPECT_TRUE(run.dlg->notice()->isVisible());
        EXPECT_EQ(run.dlg->notice()->text(), QString::fromUtf8("SWF 동영상을 재생할 수 없습니다"));
        // The movie's folder was never put on the scheme: the player had no way to fetch it.
        Pump(1000ms);
        EXPECT_TRUE(web_.flashSchemes()->folders().isEmpty());
        EXPECT_LT(run.firstFrameMs, 0);
        EXPECT_EQ(run.window.total(), 1);
    }
}

// A movie the player is given but shows nothing of ends its window once the first-frame bound has
// passed, as a refused one does.
TEST_F(FlashDlgTest, AMovieThatShowsNoFrameIsDoneAfterTheBound) {
    constexpr int kTimeoutMs = 1500;
    const ScopedFlashSettings settings(64 << 20, kTimeoutMs);
    // Bytes the player cannot make a movie of.
    const QString broken = dir_.filePath("broken.swf");
    test::WriteFile(broken, "no movie here, only text");
    UiScript ui;
    FlashRun run;
    run.Open(broken);
    ASSERT_TRUE(run.dlg->sizeCheck().has_value());
    EXPECT_EQ(run.dlg->sizeCheck()->verdict, SwfSizeCheck::Unreadable);
    ASSERT_TRUE(WaitUntil([&] { return run.window.total() > 0; }, kStartTimeout));
    EXPECT_EQ(run.why, QStringList{"noFrame"});
    EXPECT_EQ(run.window.count(WM_REPLAY), 1);
    EXPECT_GE(run.doneMs, kTimeoutMs);
    EXPECT_LT(run.firstFrameMs, 0);
    EXPECT_EQ(ui.messageTexts(), QStringList{CQVFlashDlg::CannotPlayText()});
    EXPECT_TRUE(run.dlg->notice() && run.dlg->notice()->isVisible());
    // The player is let go of with its page.
    EXPECT_TRUE(web_.flashSchemes()->folders().isEmpty());
    Pump(500ms);
    EXPECT_EQ(run.window.total(), 1);
}

// Lecture names use '\' and were made where case does not matter.
TEST_F(FlashDlgTest, FindsTheMovieWithBackslashesAndWithoutRegardToCase) {
    const QString movie = WriteMovie("Flash/Intro.swf", Movie(2, 10, true));
    const QString root = dir_.path();
    const std::pair<QString, QString> cases[] = {
        {root + "\\Flash\\Intro.swf", movie},
        {root + "\\FLASH\\intro.SWF", movie},
        {root + "/flash/INTRO.swf", movie},
        {root + "\\Flash\\Other.swf", root + "/Flash/Other.swf"},  // missing: kept, separators made '/'
        {root + "\\Nowhere\\x.swf", root + "/Nowhere/x.swf"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(CQVFlashDlg::FindMovie(given), expected) << given.toStdString();

    FlashRun run;
    run.Open(root + "\\FLASH\\INTRO.SWF");
    EXPECT_EQ(run.dlg->moviePath(), movie);
    EXPECT_TRUE(run.dlg->header().has_value());
    EXPECT_TRUE(run.WaitForFirstFrame());
}

// Without the player the window says so, in place of an empty page, and is done when closed.
TEST(FlashDlgWithoutPlayer, ShowsWhyAndIsDoneWhenClosed) {
    QTemporaryDir empty;
    const QByteArray saved = qgetenv("HALVIO_RUFFLE_DIR");
    qputenv("HALVIO_RUFFLE_DIR", empty.path().toUtf8());
    EXPECT_FALSE(RuffleAvailable());
    EXPECT_EQ(RuffleFolder(), QDir(empty.path()).absolutePath());
    {
        MessageCounter window;
        QStringList why;
        CQVFlashDlg dlg;
        QObject::connect(&dlg, &CQVFlashDlg::MovieDone, [&](const QString& reason) { why << reason; });
        ASSERT_TRUE(dlg.Create(CQVFlashDlg::kTemplateId, nullptr));
        dlg.SetFlashInit(empty.filePath("movie.swf"), WM_REPLAY, &window, 0);
        dlg.show();
        EXPECT_EQ(dlg.view(), nullptr);
        ASSERT_NE(dlg.notice(), nullptr);
        EXPECT_TRUE(dlg.notice()->isVisible());
        EXPECT_TRUE(
            dlg.notice()->text().contains(QString::fromUtf8("SWF 재생기(Ruffle)가 설치되어 있지 않습니다.")));
        EXPECT_TRUE(dlg.notice()->text().contains(QDir(empty.path()).absolutePath()));
        Pump(300ms);
        EXPECT_EQ(window.total(), 0);
        dlg.close();
        ASSERT_TRUE(WaitUntil([&] { return window.total() > 0; }, 5s));
        EXPECT_EQ(window.count(WM_REPLAY), 1);
        EXPECT_EQ(why, QStringList{"closed"});
    }
    if (saved.isNull())
        qunsetenv("HALVIO_RUFFLE_DIR");
    else
        qputenv("HALVIO_RUFFLE_DIR", saved);
}

// The player is looked for in $HALVIO_RUFFLE_DIR alone when it is set, else beside the installed
// program, then in the build tree.
TEST(FlashPlayerLookup, EnvironmentThenInstallationThenBuildTree) {
    const QByteArray saved = qgetenv("HALVIO_RUFFLE_DIR");
    qunsetenv("HALVIO_RUFFLE_DIR");
    const QStringList folders = RuffleCandidateFolders();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0],
              QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/halvio/ruffle"));
    EXPECT_TRUE(folders[1].endsWith("/node_modules/@ruffle-rs/ruffle")) << folders[1].toStdString();
    EXPECT_TRUE(RuffleAvailable());
    EXPECT_TRUE(QFileInfo(RuffleFolder() + "/ruffle.js").isFile());

    QTemporaryDir other;
    test::WriteFile(other.filePath("ruffle.js"), "//");
    qputenv("HALVIO_RUFFLE_DIR", other.path().toUtf8());
    EXPECT_EQ(RuffleCandidateFolders(), QStringList{QDir(other.path()).absolutePath()});
    EXPECT_EQ(RuffleFolder(), QDir(other.path()).absolutePath());
    if (saved.isNull())
        qunsetenv("HALVIO_RUFFLE_DIR");
    else
        qputenv("HALVIO_RUFFLE_DIR", saved);
}

class FlashDlgTemplate : public ::testing::Test {
protected:
    CWebProfiles web_;
};

TEST_F(FlashDlgTemplate, OnlyItsOwnTemplateMakesAWindow) {
    CQVFlashDlg dlg;
    EXPECT_FALSE(dlg.Create(101, nullptr));
    EXPECT_TRUE(dlg.Create(CQVFlashDlg::kTemplateId, nullptr));
    EXPECT_FALSE(dlg.isVisible());  // made hidden
}

// What a Flash page may load: the host page, the player's files, and the files of its movie's
// folder; nothing that leaves either folder.
class FlashSchemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        lecture_ = root_.filePath("lecture");
        ruffle_ = root_.filePath("ruffle");
        test::WriteFile(lecture_ + "/movie.swf", "FWS");
        test::WriteFile(lecture_ + "/notes.txt", "beside the movie");
        test::WriteFile(lecture_ + "/sub/inner.swf", "FWS");
        test::WriteFile(root_.filePath("secret.swf"), "outside");
        test::WriteFile(ruffle_ + "/ruffle.js", "//");
        test::WriteFile(ruffle_ + "/core.wasm", "\0asm");
        ASSERT_TRUE(QFile::link(root_.filePath("secret.swf"), lecture_ + "/out.swf"));
        ASSERT_TRUE(QFile::link(lecture_ + "/movie.swf", lecture_ + "/in.swf"));
        ASSERT_TRUE(QFile::link(root_.path(), lecture_ + "/up"));
        folders_.insert("t0k3n", lecture_);
    }

    std::optional<SchemeTarget> Resolve(const QString& url) {
        return ResolveFlashRequest(QUrl(url, QUrl::StrictMode), ruffle_, folders_);
    }

    CWebProfiles web_;
    QTemporaryDir root_;
    QString lecture_, ruffle_;
    QHash<QString, QString> folders_;
};

TEST_F(FlashSchemeTest, ServesOnlyTheHostPagePlayerAndMovieFolder) {
    struct Case {
        const char* url;
        QString file;  // empty: refused
        QByteArray type;
    };
    const QString base = "halvio-flash://player";
    const Case cases[] = {
        {"/host.html", ":/halvio/flash/host.html", "text/html"},
        {"/host.js", ":/halvio/flash/host.js", "text/javascript"},
        {"/ruffle/ruffle.js", ruffle_ + "/ruffle.js", "text/javascript"},
        {"/ruffle/core.wasm", ruffle_ + "/core.wasm", "application/wasm"},
        {"/movie/t0k3n/movie.swf", lecture_ + "/movie.swf", "application/x-shockwave-flash"},
        {"/movie/t0k3n/MOVIE.SWF", lecture_ + "/movie.swf", "application/x-shockwave-flash"},
        {"/movie/t0k3n/notes.txt", lecture_ + "/notes.txt", "application/octet-stream"},
        {"/movie/t0k3n/sub/inner.swf", lecture_ + "/sub/inner.swf", "application/x-shockwave-flash"},
        {"/movie/t0k3n/in.swf", lecture_ + "/movie.swf", "application/x-shockwave-flash"},  // a link inside
        {"/movie/t0k3n/../secret.swf", {}, {}},
        {"/movie/t0k3n/%2e%2e/secret.swf", {}, {}},
        {"/movie/t0k3n/%2E%2E/secret.swf", {}, {}},
        {"/movie/t0k3n/sub/%2e%2e/%2e%2e/secret.swf", {}, {}},
        {"/movie/t0k3n/sub%2F..%2F..%2Fsecret.swf", {}, {}},
        {"/movie/t0k3n/..%5Csecret.swf", {}, {}},
        {"/movie/t0k3n/./movie.swf", {}, {}},
        {"/movie/t0k3n//etc/passwd", {}, {}},
        {"/movie/t0k3n/%2Fetc%2Fpasswd", {}, {}},
        {"/movie/t0k3n/out.swf", {}, {}},        // a link that leads out
        {"/movie/t0k3n/up/secret.swf", {}, {}},  // a folder link that leads out
        {"/movie/t0k3n/sub", {}, {}},            // a folder
        {"/movie/t0k3n/", {}, {}},
        {"/movie/t0k3n/missing.swf", {}, {}},
        {"/movie/other/movie.swf", {}, {}},  // no such movie window
        {"/movie/movie.swf", {}, {}},
        {"/ruffle/../lecture/movie.swf", {}, {}},
        {"/ruffle/%2e%2e/secret.swf", {}, {}},
        {"/etc/passwd", {}, {}},
        {"/", {}, {}},
        {"/index.html", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::optional<SchemeTarget> target = Resolve(base + c.url);
        if (c.file.isEmpty()) {
            EXPECT_FALSE(target.has_value()) << target->file.toStdString();
            continue;
        }
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->file, QFileInfo(c.file).canonicalFilePath().isEmpty()
                                    ? c.file
                                    : QFileInfo(c.file).canonicalFilePath());
        EXPECT_EQ(target->contentType, c.type);
    }
    // Only this scheme and host.
    EXPECT_FALSE(Resolve("halvio-flash://other/host.html").has_value());
    EXPECT_FALSE(Resolve("file://" + lecture_ + "/movie.swf").has_value());
    EXPECT_FALSE(Resolve("https://player/host.html").has_value());
}

// The built-in host files exist where the resolver points.
TEST_F(FlashSchemeTest, HostFilesAreBuiltIn) {
    for (const char* name : {"host.html", "host.js"}) {
        const std::optional<SchemeTarget> target = Resolve(QString("halvio-flash://player/") + name);
        ASSERT_TRUE(target.has_value());
        QFile file(target->file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_GT(file.size(), 100) << name;
    }
}

// Through a real page: what the host page may read, and that other schemes never load.
TEST_F(FlashSchemeTest, APageReadsItsMovieFolderAndNothingElse) {
    ASSERT_TRUE(RuffleAvailable());
    QWebEngineView view;
    auto* page = new FlashPage(web_.FlashProfile(), &view);
    view.setPage(page);
    view.resize(200, 150);
    view.show();
    const QString token = web_.flashSchemes()->AddFolder(lecture_);
    page->load(FlashPage::HostUrl());
    ASSERT_TRUE(WaitUntil([&] { return page->hostReady(); }, kStartTimeout));

    // A synchronous request, its status and text (or "error").
    auto get = [&](const QString& url) {
        struct State {
            bool done = false;
            QString value;
        };
        auto state = std::make_shared<State>();
        page->runJavaScript(
            QString("(function () { var x = new XMLHttpRequest();"
                    " try { x.open('GET', %1, false); x.send(); return x.status + ':' + x.responseText; }"
                    " catch (e) { return 'error'; } })()")
                .arg("'" + url + "'"),
            [state](const QVariant& v) {
                state->value = v.toString();
                state->done = true;
            });
        EXPECT_TRUE(WaitUntil([&] { return state->done; }, 20s)) << url.toStdString();
        return state->value;
    };
    const QString movie = "halvio-flash://player/movie/" + token;
    EXPECT_TRUE(get(movie + "/notes.txt").endsWith(":beside the movie"))
        << get(movie + "/notes.txt").toStdString();
    EXPECT_EQ(get(movie + "/%2e%2e/secret.swf"), "error");
    EXPECT_EQ(get(movie + "/out.swf"), "error");
    EXPECT_EQ(get("file://" + root_.filePath("secret.swf")), "error");
    // The page's fetch reaches its own scheme too (the player loads its module with it).
    EXPECT_EQ(get("halvio-flash://player/ruffle/ruffle.js").section(':', 0, 0), "200");

    web_.flashSchemes()->RemoveFolder(token);
    EXPECT_EQ(get(movie + "/notes.txt"), "error");
}

// A movie's link to a new window goes to the system browser when it is a web address, and nowhere
// otherwise; the page itself never leaves the host page.
TEST_F(FlashSchemeTest, AMoviesLinksToTheWebGoToTheSystemBrowser) {
    ASSERT_TRUE(RuffleAvailable());
    auto opened = std::make_shared<std::vector<QUrl>>();
    SetShellOpenHook([opened](const QUrl& url) {
        opened->push_back(url);
        return true;
    });
    const std::shared_ptr<void> unhook(nullptr, [](void*) { SetShellOpenHook(nullptr); });
    QWebEngineView view;
    auto* page = new FlashPage(web_.FlashProfile(), &view);
    view.setPage(page);
    view.resize(200, 150);
    view.show();
    page->load(FlashPage::HostUrl());
    ASSERT_TRUE(WaitUntil([&] { return page->hostReady(); }, kStartTimeout));

    // Runs a script and waits for its value; late answers go to a state that outlives the wait.
    auto run = [&](const QString& script) {
        auto state = std::make_shared<std::pair<bool, QVariant>>();
        page->runJavaScript(script, [state](const QVariant& v) { *state = {true, v}; });
        EXPECT_TRUE(WaitUntil([&] { return state->first; }, 20s)) << script.toStdString();
        return state->second;
    };
    // What a movie's getURL does after a click: the player opens a window, or sends the page away.
    auto clickRuns = [&](const QString& script) {
        run(QString("(function () { var d = document.createElement('div');"
                    " d.style = 'position:fixed;left:0;top:0;width:200px;height:150px;z-index:99999';"
                    " window.clicked = 0; d.onclick = function () { window.clicked = 1; %1 };"
                    " document.body.appendChild(d); return 0; })()")
                .arg(script));
        QWidget* target = view.focusProxy() ? view.focusProxy() : &view;
        const QPoint at(50, 50);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(target->mapToGlobal(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(target->mapToGlobal(at)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        EXPECT_TRUE(WaitUntil([&] { return run("window.clicked").toInt() == 1; }, 20s))
            << script.toStdString();
    };
    clickRuns("window.open('https://example.org/from-movie', '_blank');");
    ASSERT_TRUE(WaitUntil([&] { return !opened->empty(); }, 20s));
    EXPECT_EQ(opened->front().toString(), "https://example.org/from-movie");

    opened->clear();
    clickRuns("window.open('mailto:someone@example.org', '_blank');");
    clickRuns("window.location.href = 'https://example.org/in-place';");
    clickRuns("window.location.href = 'smb://server/share';");
    Pump(500ms);
    EXPECT_TRUE(opened->empty()) << opened->front().toString().toStdString();
    EXPECT_EQ(page->url().path(), "/host.html");
}

// A movie whose main timeline has one frame, its animation in a long sprite, as much real content
// is made.
SwfMovie OneFrameWithSprite(int spriteFrames) {
    SwfMovie movie = Movie(1, 30, true);
    movie.spriteFrames = spriteFrames;
    movie.position = [spriteFrames](int, int frame) {
        return SwfPoint{20.0 + 280.0 * frame / std::max(1, spriteFrames - 1), 120};
    };
    return movie;
}

// Such a movie cannot tell its end by its frames: it is not done after its one frame, but when the
// student presses Continue (which the window offers, saying so in Korean), closes the window, or
// the bound of the settings has passed. A multi-frame movie has no Continue.
TEST_F(FlashDlgTest, AOneFrameMovieWaitsForContinueOrItsBound) {
    // 160 sprite frames at 30 fps: 5.3 s of animation that must not be cut short.
    const QString sprite = WriteMovie("sprite.swf", OneFrameWithSprite(160));
    {
        SCOPED_TRACE("continue");
        FlashRun run;
        run.Open(sprite);
        ASSERT_TRUE(run.dlg->openEnded());
        ASSERT_NE(run.dlg->continueButton(), nullptr);
        ASSERT_TRUE(run.WaitForFirstFrame());
        Pump(3s);  // well past one frame and its grace
        EXPECT_EQ(run.window.total(), 0) << run.why.join(',').toStdString();
        const auto* text = run.dlg->findChild<QLabel*>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), CQVFlashDlg::OpenEndedText());
        EXPECT_TRUE(text->isVisible());
        EXPECT_TRUE(run.dlg->continueButton()->isVisible());
        EXPECT_EQ(run.dlg->continueButton()->text(), "계속");
        run.dlg->continueButton()->click();
        EXPECT_EQ(run.why, QStringList{"continue"});
        Pump(200ms);
        EXPECT_EQ(run.window.count(WM_REPLAY), 1);
    }
    {
        SCOPED_TRACE("the bound");
        Settings s = Settings::Load();
        s.flashOpenEndedMaxMs = 2000;
        ASSERT_TRUE(s.Save());
        FlashRun run;
        run.Open(sprite);
        ASSERT_TRUE(run.WaitForFirstFrame());
        ASSERT_TRUE(WaitUntil([&] { return run.window.total() > 0; }, 30s));
        QFile::remove(Settings::FilePath());
        EXPECT_EQ(run.why, QStringList{"played"});
        // The bound, not the one frame (which ended such movies after about half a second): the
        // window starts it before the test sees the first frame, and a coarse timer may fire 5 %
        // early, so the test's own span is somewhat under 2000 ms.
        EXPECT_GE(run.doneMs - run.firstFrameMs, 1500);
    }
    FlashRun several;
    several.Open(WriteMovie("frames.swf", Movie(3, 10, true)));
    EXPECT_FALSE(several.dlg->openEnded());
    EXPECT_EQ(several.dlg->continueButton(), nullptr);
}

// The engine runs no page process until a Flash page is asked for: the profiles alone start none.
// A prepared page runs one, which the next window takes over; when that window's page goes, nothing
// is prepared in its place, and no page process is left.
class FlashPrewarm : public ::testing::Test {
protected:
    CWebProfiles web_;
};

TEST_F(FlashPrewarm, OnlyAPreparedOrShownPageRunsAPageProcess) {
    ASSERT_TRUE(RuffleAvailable());
    web_.PrepareProfiles(true, true);
    test::WaitUntil([] { return false; }, 1s);
    EXPECT_EQ(test::WebRendererProcesses(), 0);

    web_.PrepareFlashPage();
    web_.PrepareFlashPage();  // no second page
    ASSERT_TRUE(WaitUntil([&] { return web_.PreparedPageReady(); }, kStartTimeout));
    EXPECT_GE(test::WebRendererProcesses(), 1);
    auto owner = std::make_unique<QObject>();
    FlashPage* first = web_.TakeFlashPage(owner.get());
    EXPECT_TRUE(first->prepared());
    EXPECT_FALSE(web_.HasPreparedPage());
    FlashPage* second = web_.TakeFlashPage(owner.get());
    EXPECT_FALSE(second->prepared());  // none was prepared meanwhile
    owner.reset();
    test::WaitUntil([] { return false; }, 200ms);
    EXPECT_FALSE(web_.HasPreparedPage());
    EXPECT_TRUE(WaitUntil([] { return test::WebRendererProcesses() == 0; }, 20s));

    // A page prepared and then let go takes its process with it.
    web_.PrepareFlashPage();
    ASSERT_TRUE(WaitUntil([] { return test::WebRendererProcesses() >= 1; }, kStartTimeout));
    web_.DropPreparedPage();
    EXPECT_FALSE(web_.HasPreparedPage());
    EXPECT_TRUE(WaitUntil([] { return test::WebRendererProcesses() == 0; }, 20s));
}

}  // namespace
}  // namespace halvio
