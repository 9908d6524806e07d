// upkeeper: fetches the player's update package and starts its installer.

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/ui/accessible_names.h"
#include "platform/ui/qt_korean.h"
#include "platform/ui/ui.h"
#include "upkeeper/upkeeper_dlg.h"
#include "upkeeper/upkeeper_icon.h"
#include "upkeeper/upkeeper_trace.h"

int main(int argc, char** argv) {
    halvio::UseUsableTempFolder();
    QApplication app(argc, argv);
    halvio::InstallQtKoreanTexts(app);
    // Its one button is the default: the focus on it is drawn.
    halvio::ShowButtonFocus();
    // Message boxes too carry the program's icon.
    QApplication::setWindowIcon(halvio::UpkeeperIcon());
    QString tracePath = qEnvironmentVariable("HALVIO_UPKEEPER_TRACE");
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--trace") && i + 1 < args.size()) {
            tracePath = args[++i];
        } else {
            std::fprintf(stderr, "usage: upkeeper [--trace FILE]\n");
            return 2;
        }
    }
    // Unattended runs answer every message box with its default and never wait for the user.
    std::unique_ptr<halvio::UiScript> unattended;
    if (qgetenv("HALVIO_UI_SCRIPT") == "auto") unattended = std::make_unique<halvio::UiScript>();
    halvio::SetDefaultCaption(QStringLiteral("자동 업데이트"));

    halvio::UpkeeperTrace trace(tracePath);
    halvio::CUpkeeperDlg::Config config;
    config.programFolder = QDir::cleanPath(QApplication::applicationDirPath());
    config.settings = halvio::Settings::Load();
    config.download = halvio::DownloadSettings::Load();
    config.trace = &trace;
    config.unattended = unattended != nullptr;
    halvio::CUpkeeperDlg dialog(config);
    // The request goes out once the dialog runs, so that an answer that closes it ends exec().
    QTimer::singleShot(0, &dialog, &halvio::CUpkeeperDlg::OnInitDialog);
    dialog.exec();
    return 0;
}
