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

// Programs by type, whatever their name says: compared with every type a file's type derives from,
// so that a script of any language (most derive from these) is caught.
const QStringList kProgramTypes = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-pie-executable",
    "application/x-object",
    "application/x-shellscript",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/vnd.microsoft.portable-executable",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-desktop",
    "application/x-java-archive",
    "application/x-java",
    "application/x-perl",
    "application/x-ruby",
    "application/x-php",
    "application/javascript",
    "text/javascript",
    "application/x-csh",
    "application/x-bat",
    "text/x-python",
    "text/x-python3",
    "text/x-tcl",
    "text/x-lua",
    "application/x-powershell",
    "text/vbscript",
    "application/x-sh",
};

// The documents a link may open: PDF, pictures, audio and video, web pages, plain text and office
// documents (with the Korean word processor's).
const QStringList kDocumentTypes = {
    "application/pdf",
    "text/plain",
    "text/csv",
    "text/html",
    "application/xhtml+xml",
    "application/rtf",
    "text/rtf",
    "application/msword",
    "application/vnd.ms-excel",
    "application/vnd.ms-powerpoint",
    "application/x-hwp",
    "application/vnd.hancom.hwp",
    "application/vnd.hancom.hwpx",
};
const QStringList kDocumentFamilies = {
    "image/",
    "audio/",
    "video/",
    "application/vnd.openxmlformats-officedocument.",
    "application/vnd.oasis.opendocument.",
};

// What content alone may say of a document without telling what it is (office files are zip or
// OLE containers, text has no signature).
const QStringList kNeutralContent = {
    "application/octet-stream", "application/x-zerosize",    "text/plain",
    "application/zip",          "application/x-ole-storage", "application/xml",
};

bool IsProgramType(const QMimeType& type) {
    for (const QString& program : kProgramTypes)
        if (type.inherits(program)) return true;
    return false;
}

bool IsDocumentType(const QMimeType& type) {
    if (!type.isValid() || IsProgramType(type)) return false;
    QStringList names = type.aliases();
    names.prepend(type.name());
    for (const QString& name : names) {
        if (kDocumentTypes.contains(name)) return true;
        for (const QString& family : kDocumentFamilies)
            if (name.startsWith(family)) return true;
    }
    return false;
}

// Which file is inside folder: absolute paths must lie in it, relative ones are looked up in it
// without regard to case. Refused when the name leaves the folder, empty when it names nothing.
ShellResult FindInFolder(const QString& folder, const QString& name, QString* found) {
    QString relative = name;
    if (QDir::isAbsolutePath(name)) {
        const QString root = QDir(folder).absolutePath();
        relative = QDir(root).relativeFilePath(QDir::cleanPath(name));
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        const QString canonicalName = QFileInfo(name).canonicalFilePath();
        if ((relative.startsWith(QLatin1String("../")) || relative == QLatin1String("..")) &&
            !canonicalRoot.isEmpty() && !canonicalName.isEmpty())
            relative = QDir(canonicalRoot).relativeFilePath(canonicalName);
        if (relative.startsWith(QLatin1String("../")) || relative == QLatin1String("..") ||
            QDir::isAbsolutePath(relative))
            return ShellResult::Refused;
    }
    if (PathInFolder(folder, relative).isEmpty()) return ShellResult::Refused;
    *found = ResolveInFolder(folder, relative);
    return found->isEmpty() ? ShellResult::Failed : ShellResult::Opened;
}

}  // namespace

bool IsOpenableDocument(const QFileInfo& info) {
    if (!info.isFile() || info.isExecutable()) return false;
    // By name, as the desktop's opener chooses the application, and by content, where a program
    // may pass under a document's name.
    const QMimeDatabase types;
    if (!IsDocumentType(types.mimeTypeForFile(info, QMimeDatabase::MatchExtension))) return false;
    const QMimeType content = types.mimeTypeForFile(info, QMimeDatabase::MatchContent);
    return IsDocumentType(content) || (!IsProgramType(content) && kNeutralContent.contains(content.name()));
}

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
        if (!asUrl.isValid() || (scheme != "mailto" && asUrl.host().isEmpty())) return ShellResult::Refused;
        url = asUrl;
    } else if (scheme.size() > 1 && scheme != "file") {
        return ShellResult::Refused;
    } else {
        // A document is opened only from the folder of the lecture that links to it.
        if (baseFolder.isEmpty()) return ShellResult::Refused;
        if (scheme == "file" && !asUrl.host().isEmpty() && asUrl.host() != QLatin1String("localhost"))
            return ShellResult::Refused;
        const QString name = scheme == "file" ? asUrl.toLocalFile() : t;
        if (name.isEmpty()) return ShellResult::Refused;
        QString path;
        const ShellResult where = FindInFolder(baseFolder, name, &path);
        if (where != ShellResult::Opened) return where;
        const QFileInfo info(path);
        if (!IsOpenableDocument(info)) return ShellResult::Refused;
        url = QUrl::fromLocalFile(info.canonicalFilePath());
    }
    std::function<bool(const QUrl&)> hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_hook;
    }
    const bool ok = hook ? hook(url) : QDesktopServices::openUrl(url);
    return ok ? ShellResult::Opened : ShellResult::Failed;
}

bool StartDetached(const QString& program, const QStringList& args, const QString& workingFolder) {
    return QProcess::startDetached(program, args, workingFolder);
}

bool RunToEnd(const QString& program, const QStringList& args, int timeoutMs) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted()) return false;
    if (process.waitForFinished(timeoutMs)) return true;
    process.kill();
    process.waitForFinished();
    return false;
}

}  // namespace halvio
