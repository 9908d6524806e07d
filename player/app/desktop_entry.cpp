#include "player/app/desktop_entry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/paths.h"
#include "platform/shell.h"

namespace halvio {

namespace {

// The installed entry (data/org.halvio.HalvioPlayer.desktop) says the same; only TryExec and Exec
// differ, naming the program by its path instead of looking it up on PATH.
const char kEntryHead[] =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Halvio Player\n"
    "Name[ko]=Halvio 재생기\n"
    "GenericName=Lecture Player\n"
    "GenericName[ko]=강의 재생기\n"
    "Comment=Play packaged multimedia lectures\n"
    "Comment[ko]=멀티미디어 강의를 재생합니다\n"
    "Icon=org.halvio.HalvioPlayer\n";
// Follows the TryExec and Exec lines. The MimeType here has to stay the same as the type in
// kMimeXml, or the entry is not tied to lecture files.
const char kEntryTail[] =
    "Terminal=false\n"
    "MimeType=application/x-halvio-lecture;\n"
    "Categories=Education;\n"
    "Keywords=lecture;KOB;course;\n"
    "Keywords[ko]=강의;강좌;재생;\n"
    "StartupNotify=true\n";

// As data/halvio-lecture.xml.
const char kMimeXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-halvio-lecture">
    <comment>Halvio lecture archive</comment>
    <comment xml:lang="ko">Halvio 강의 파일</comment>
    <generic-icon name="video-x-generic"/>
    <!-- Globs match without regard to letter case: lectures arrive as .KOB, .kob, .Kob. -->
    <glob pattern="*.kob"/>
    <!-- Four bytes are a weak sign: below the default priority, so that a file named as another
         type stays that type and only a file without a known name is taken for a lecture. -->
    <magic priority="40">
      <match type="string" offset="0" value="KOB0"/>
    </magic>
  </mime-type>
</mime-info>
)";

// Limits each tool's run separately, counted once it has started; the caller is blocked meanwhile.
constexpr int kToolTimeoutMs = 30000;

bool HasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    }
    return false;
}

// The general escapes of a desktop entry's string values.
QString EscapeValue(const QString& text) {
    QString out = text;
    // Backslashes are doubled first; done later, this would also double the one in "\s".
    out.replace('\\', QStringLiteral("\\\\"));
    if (out.startsWith(' ')) out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

bool WriteFile(const QString& path, const QByteArray& bytes, QString* error) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error) *error = "cannot create " + QFileInfo(path).absolutePath();
        return false;
    }
    if (!ReplaceFile(path, bytes)) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

// Runs a database tool where it is installed; whether it ran well changes nothing for the caller.
void RunIfInstalled(const QString& tool, const QStringList& args) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return;
    RunToEnd(program, args, kToolTimeoutMs);
}

}  // namespace

QString XdgDataHome() {
    const QString fromEnvironment = qEnvironmentVariable("XDG_DATA_HOME");
    // cleanPath also drops a trailing slash, so "/data/" gives "/data" and callers can append
    // "/applications".
    if (QDir::isAbsolutePath(fromEnvironment)) return QDir::cleanPath(fromEnvironment);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString DesktopExecArgument(const QString& programPath) {
    if (programPath.isEmpty() || HasControlCharacters(programPath)) return QString();
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (const QChar c : programPath) quote = quote || reserved.contains(c);
    QString argument;
    if (quote) {
        argument += '"';
        for (const QChar c : programPath) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') argument += '\\';
            argument += c;
        }
        argument += '"';
    } else {
        argument = programPath;
    }
    // A literal percent sign would start a field code.
    argument.replace('%', QStringLiteral("%%"));
    // The string escapes come last because a reader of the entry undoes them first, then the
    // quoting. /opt/a$b is quoted as "/opt/a\$b" and stands in the file as "/opt/a\\$b".
    return EscapeValue(argument);
}

QString DesktopExecLine(const QString& programPath) {
    const QString program = DesktopExecArgument(programPath);
    if (program.isEmpty()) return QString();
    // Desktops that check the program named first look for it with "%%" still doubled, find nothing
    // and drop the whole entry with its file type. A program path holding '%' is therefore started
    // by the shell, which every desktop finds; the path comes to it as an argument, where "%%" is
    // taken for '%' as usual.
    if (programPath.contains('%'))
        return "sh -c " + DesktopExecArgument(QStringLiteral("exec \"$0\" \"$@\"")) + ' ' + program + " %f";
    return program + " %f";
}

QString DesktopEntryText(const QString& programPath) {
    // TryExec is a plain path: no quoting, and '%' starts no field code there.
    return QString::fromUtf8(kEntryHead) + "TryExec=" + EscapeValue(programPath) + '\n' +
           "Exec=" + DesktopExecLine(programPath) + '\n' + QString::fromUtf8(kEntryTail);
}

QByteArray LectureMimeTypeXml() { return QByteArray(kMimeXml); }

bool InstallDesktopEntry(const QString& dataHome, const QString& programPath, QString* error) {
    // EscapeValue lets a line break through, which would split the TryExec line, so such a path is
    // refused before anything is written.
    if (DesktopExecArgument(programPath).isEmpty()) {
        if (error) *error = "a desktop entry cannot name the program path " + programPath;
        return false;
    }
    const QString applications = dataHome + QStringLiteral("/applications");
    const QString mime = dataHome + QStringLiteral("/mime");
    if (!WriteFile(applications + '/' + kDesktopEntryName, DesktopEntryText(programPath).toUtf8(), error))
        return false;
    // If this write fails, the desktop entry written above stays in place.
    if (!WriteFile(mime + QStringLiteral("/packages/") + kLectureMimeFileName, LectureMimeTypeXml(), error))
        return false;
    RunIfInstalled(QStringLiteral("update-desktop-database"), {QStringLiteral("-q"), applications});
    // This tool takes the folder above packages, not packages itself.
    RunIfInstalled(QStringLiteral("update-mime-database"), {mime});
    return true;
}

}  // namespace halvio
