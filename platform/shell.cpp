#include "platform/shell.h"

#include "platform/paths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>

#include <mutex>

namespace halvio {

namespace {
std::mutex g_mutex;
std::function<bool(const QUrl&)> g_hook;

bool IsProgram(const QFileInfo& info) {
    if (info.isDir()) return false;
    if (info.isExecutable()) return true;
    // Scripts and installers are programs even without the execute bit.
    static const QStringList kProgramTypes = {"application/x-executable",
                                              "application/x-sharedlib",
                                              "application/x-shellscript",
                                              "application/x-ms-dos-executable",
                                              "application/x-msdownload",
                                              "application/x-desktop",
                                              "application/x-pie-executable",
                                              "text/x-python",
                                              "application/x-perl"};
    const QString mime = QMimeDatabase().mimeTypeForFile(info).name();
    return kProgramTypes.contains(mime);
}
}  // namespace

void SetShellOpenHook(std::function<bool(const QUrl&)> hook) {
    std::lock_guard lock(g_mutex);
    g_hook = std::move(hook);
}

ShellResult ShellOpen(const QString& target, const QString& baseFolder) {
    const QString t = target.trimmed();
    if (t.isEmpty()) return ShellResult::Refused;
    QUrl url;
    const QUrl asUrl(t, QUrl::StrictMode);
    const QString scheme = asUrl.scheme().toLower();
    if (scheme.size() > 1 && (scheme == "http" || scheme == "https" || scheme == "mailto")) {
        url = asUrl;
    } else if (scheme.size() > 1 && scheme != "file") {
        return ShellResult::Refused;
    } else {
        QString path = scheme == "file" ? asUrl.toLocalFile() : t;
        if (!QDir::isAbsolutePath(path) && !baseFolder.isEmpty()) path = ResolveInFolder(baseFolder, path);
        if (path.isEmpty()) return ShellResult::Failed;
        const QFileInfo info(path);
        if (!info.exists()) return ShellResult::Failed;
        if (IsProgram(info)) return ShellResult::Refused;
        url = QUrl::fromLocalFile(info.absoluteFilePath());
    }
    std::function<bool(const QUrl&)> hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_hook;
    }
    const bool ok = hook ? hook(url) : QDesktopServices::openUrl(url);
    return ok ? ShellResult::Opened : ShellResult::Failed;
}

bool StartDetached(const QString& program, const QStringList& args) {
    return QProcess::startDetached(program, args);
}

}  // namespace halvio
