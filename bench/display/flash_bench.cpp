// flash_bench: how soon a Flash window shows its movie's first frame, and a window kept playing for
// the CPU measurement (flash_cpu.py).
//
// Usage: flash_bench SWF [--seconds S] [--prewarm] [--windows N]
//   Opens N windows (default 1) one after the other on SWF, each for S seconds (default 0: until
//   its first frame), placed as a Flash object of 0, 0 asks (400 x 300 and the caption, centred).
//   With --prewarm the web engine is prewarmed first and each window waits until a prepared page
//   is ready. Prints one line per window: "window=I first_frame_ms=T prewarmed=0|1", the time from
//   Create to FirstFrameShown; "first_frame_ms=-1" when none came within 60 s.
// Needs a display (scripts/test-env.sh halvio_start_display).

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include "platform/messages.h"
#include "player/display/flash_scheme.h"
#include "player/display/web_profiles.h"
#include "player/document/window_size.h"
#include "player/holds/qv_flash_dlg.h"

namespace {

// Runs the event loop until done() or the timeout; returns done(). The loop sleeps between looks:
// the program's own CPU is measured.
bool Wait(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() >= timeoutMs) loop.quit();
    });
    look.start(5);
    if (!done() && timeoutMs > 0) loop.exec();
    return done();
}

}  // namespace

int main(int argc, char** argv) {
    halvio::CWebProfiles::RegisterSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QString swf;
    int seconds = 0;
    int windows = 1;
    bool prewarm = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--seconds" && i + 1 < args.size())
            seconds = args[++i].toInt();
        else if (args[i] == "--windows" && i + 1 < args.size())
            windows = args[++i].toInt();
        else if (args[i] == "--prewarm")
            prewarm = true;
        else
            swf = args[i];
    }
    if (swf.isEmpty()) {
        std::fprintf(stderr, "usage: flash_bench SWF [--seconds S] [--prewarm] [--windows N]\n");
        return 2;
    }
    if (!halvio::RuffleAvailable()) {
        std::fprintf(stderr, "flash_bench: no SWF player in %s\n", qPrintable(halvio::RuffleFolder()));
        return 1;
    }
    const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
    QObject sink;  // takes the window's message; nobody reads it
    halvio::CWebProfiles web;
    for (int w = 0; w < windows; ++w) {
        if (prewarm) {
            QElapsedTimer warm;
            warm.start();
            web.PrepareFlashPage();
            if (!Wait([&] { return web.PreparedPageReady(); }, 60000))
                std::fprintf(stderr, "flash_bench: prewarming timed out\n");
            std::printf("window=%d prewarm_ms=%lld\n", w, warm.elapsed());
        }
        QElapsedTimer clock;
        clock.start();
        qint64 firstFrame = -1;
        auto dlg = std::make_unique<halvio::CQVFlashDlg>();
        QObject::connect(dlg.get(), &halvio::CQVFlashDlg::FirstFrameShown,
                         [&] { firstFrame = clock.elapsed(); });
        dlg->Create(halvio::CQVFlashDlg::kTemplateId, nullptr);
        dlg->SetFlashInit(swf, halvio::WM_REPLAY, &sink, 0);
        dlg->MoveWindow(halvio::FlashWindowRect(0, 0, halvio::CQVFlashDlg::CaptionHeight(), area));
        dlg->show();
        Wait([&] { return firstFrame >= 0; }, 60000);
        std::printf("window=%d first_frame_ms=%lld prewarmed=%d\n", w, firstFrame, prewarm ? 1 : 0);
        std::fflush(stdout);
        Wait([] { return false; }, int(std::max<qint64>(0, seconds * 1000LL - clock.elapsed())));
    }
    return 0;
}
