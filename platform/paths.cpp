#include "platform/paths.h"

#include "platform/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace halvio {

QString ProgramFolderFromCommand(const QString& command) {
    QString text = command;
    const qsizetype space = text.lastIndexOf(' ');
    if (space >= 0) text.truncate(space);
    const qsizetype sep = text.lastIndexOf('/');
    if (sep >= 0) text.truncate(sep);
    return text;
}

QString NormaliseFolder(const QString& folder) {
    QString f = folder;
    while (f.endsWith('/')) f.chop(1);
    return f + '/';
}

QString UserDataFolder() {
    QString folder = Settings::Load().dataFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/HalvioPlayer";
    if (!QDir().mkpath(folder)) return QString();
    return QDir(folder).absolutePath();
}

QString TempFolder() { return QDir::tempPath(); }

QString CreateUniqueTempFile(const QString& pattern, const QByteArray& contents) {
    QTemporaryFile file(TempFolder() + "/" + pattern);
    file.setAutoRemove(false);
    if (!file.open()) return QString();
    if (file.write(contents) != contents.size()) {
        file.remove();
        return QString();
    }
    file.close();
    return file.fileName();
}

bool IsPlainComponent(const QString& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\\') &&
           !name.contains(QChar(0));
}

namespace {

// Splits a lecture name into components; false if it is absolute or climbs out.
bool SplitName(const QString& name, QStringList* parts) {
    QString n = name;
    n.replace('\\', '/');
    if (n.startsWith('/') || (n.size() >= 2 && n[1] == ':')) return false;
    for (const QString& p : n.split('/', Qt::SkipEmptyParts)) {
        if (p == ".") continue;
        if (p == ".." || p.contains(QChar(0))) return false;
        parts->append(p);
    }
    return true;
}

// Finds component in dir: the exact name first, else the only (first) name equal without case.
QString FindEntry(const QDir& dir, const QString& component) {
    if (QFileInfo::exists(dir.filePath(component))) return component;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(component, Qt::CaseInsensitive) == 0) return e;
    return QString();
}

QString Lookup(const QString& folder, const QString& relativeName, bool allowMissingLast) {
    QStringList parts;
    if (!SplitName(relativeName, &parts) || parts.isEmpty()) return QString();
    QDir dir(folder);
    QString path = dir.absolutePath();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString found = FindEntry(QDir(path), parts[i]);
        if (found.isEmpty()) {
            if (allowMissingLast) {
                for (qsizetype j = i; j < parts.size(); ++j) path += '/' + parts[j];
                return path;
            }
            return QString();
        }
        path += '/' + found;
    }
    return path;
}

}  // namespace

QString ResolveInFolder(const QString& folder, const QString& relativeName) {
    return Lookup(folder, relativeName, false);
}

QString PathInFolder(const QString& folder, const QString& relativeName) {
    return Lookup(folder, relativeName, true);
}

}  // namespace halvio
