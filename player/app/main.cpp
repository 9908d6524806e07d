// HalvioPlayer: plays packaged multimedia lectures.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>
#include <memory>

#include "platform/instance.h"
#include "platform/message_sink.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/ui/accessible_names.h"
#include "platform/ui/message_box_sink.h"
#include "platform/ui/qt_korean.h"
#include "platform/ui/ui.h"
#include "player/app/desktop_entry.h"
#include "player/app/halvio_player_app.h"
#include "player/app/main_frame.h"
#include "player/app/page_selector_accessible.h"
#include "player/app/registration.h"
#include "player/app/start_options.h"
#include "player/display/page_accessible.h"
#include "player/display/web_profiles.h"

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    // Without a graphics card the video area is drawn by Mesa's software rasterizer, which by
    // default splits every picture over all cores: for a lecture's small video the threads' meeting
    // costs more than it saves (a third more CPU on 15 cores). Two threads draw it in time. A
    // value the user set stands; graphics cards ignore it.
    if (qEnvironmentVariableIsEmpty("LP_NUM_THREADS")) qputenv("LP_NUM_THREADS", "2");

    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // Answered before any application object exists: these need no display.
    const halvio::StartOptions options = halvio::ParseStartOptions(arguments);
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "HalvioPlayer: %s\n%s", options.error.toLocal8Bit().constData(),
                     halvio::StartOptionsShortUsage().toLocal8Bit().constData());
        return 2;
    }
    if (options.help || options.version) {
        const QString text = options.help ? halvio::StartOptionsHelp() : halvio::ProgramVersionText() + '\n';
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    halvio::UseUsableTempFolder();
    if (options.registerFileType) {
        // Needs no display: scripts register before the first start.
        QCoreApplication app(argc, argv);
        halvio::Registry registry;
        QString error;
        if (!halvio::RegisterFileType(registry, QCoreApplication::applicationFilePath(), &error)) {
            std::fprintf(stderr, "HalvioPlayer: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        if (!halvio::InstallDesktopEntry(halvio::XdgDataHome(), QCoreApplication::applicationFilePath(),
                                         &error)) {
            std::fprintf(stderr, "HalvioPlayer: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        std::printf("registered %s in %s\n",
                    QCoreApplication::applicationFilePath().toLocal8Bit().constData(),
                    registry.path().toLocal8Bit().constData());
        return 0;
    }

    // Web pages in the player need shared OpenGL contexts, and the lecture and Flash pages their own
    // URL schemes; both are set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    halvio::CWebProfiles::RegisterSchemes();
    // The web engine describes its GL set-up on stderr at its first page: not for users.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QApplication app(argc, argv);
    // The interface is Korean in every locale, Qt's own dialogs and buttons too.
    halvio::InstallQtKoreanTexts(app);
    // Read by screen readers as a document of its objects; built only when one asks.
    halvio::InstallPageAccessibility();
    halvio::InstallPageSelectorAccessibility();
    halvio::ShowButtonFocus();
    // Unattended runs (whole-program tests, the headless demo) answer every dialog with its
    // default: OK, and cancel for file, colour and print dialogs. The trace still records each.
    std::unique_ptr<halvio::UiScript> unattended;
    if (qgetenv("HALVIO_UI_SCRIPT") == "auto") unattended = std::make_unique<halvio::UiScript>();
    // What the libraries report is shown in message boxes (and so recorded by the trace).
    halvio::MessageBoxSink messages;
    halvio::SetProcessMessageSink(&messages);
    halvio::CHalvioPlayerApp player(clock);
    if (!player.InitInstance(options)) return 0;
    // Told to end by the system, the player closes as when it quits: its lock and lecture go.
    halvio::QuitOnTerminationSignals([&player] {
        if (QWidget* frame = player.mainFrame()) frame->close();
    });
    return QApplication::exec();
}
