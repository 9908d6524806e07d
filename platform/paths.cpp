/*
 * Works out the folders the player reads from and writes to, and maps relative names onto real
 * directory entries. A name goes to Lookup, which has SplitName reject it or cut it into
 * components, then walks down from root_, asking Find about one component at a time. Find
 * remembers its answers in listings_ and consults LinkStaysInside before it accepts a symbolic
 * link. ResolveInFolder and PathInFolder build a FolderLookup for a single name and drop it, so
 * nothing is remembered between their calls.
 */
#include "platform/paths.h"

#include "platform/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace halvio {

// Cutting at the space comes first because an argument may itself contain '/':
// "/opt/halvio/HalvioPlayer /a/b" loses " /a/b", then "/HalvioPlayer", and leaves "/opt/halvio".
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
    // "/a//" becomes "/a/"; the root "/" is stripped to nothing and gets its separator back here,
    // and an empty text also yields "/".
    return f + '/';
}

QStringList ProgramDataFolders(const QString& programFolder) {
    if (programFolder.isEmpty()) return {};
    QString folder = programFolder;
    while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    // cleanPath resolves ".." in the text alone, without looking at the disk, so "/usr/bin" gives
    // "/usr/share/halvio" whether or not that folder exists.
    return {folder, QDir::cleanPath(folder + QStringLiteral("/../share/halvio"))};
}

QString ProgramDataFolder(const QString& programFolder, const QString& name) {
    const QStringList folders = ProgramDataFolders(programFolder);
    for (const QString& folder : folders) {
        if (!ResolveInFolder(folder, name).isEmpty()) return folder;
    }
    return folders.isEmpty() ? programFolder : folders.first();
}

QString UserDataFolder() {
    QString folder = Settings::Load().dataFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/HalvioPlayer";
    // mkpath also succeeds when the folder is already there, so an empty result means it could not
    // be made.
    if (!QDir().mkpath(folder)) return QString();
    return QDir(folder).absolutePath();
}

QString UserStateFolder() {
    // Qt 6.4 has no location for XDG_STATE_HOME.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored as the XDG specification asks; the folder would
    // otherwise depend on the working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/state";
    const QString folder = base + "/HalvioPlayer";
    if (!QDir().mkpath(folder)) return QString();
    return QDir(folder).absolutePath();
}

QString TempFolder() { return QDir::tempPath(); }

QString CreateUniqueTempFile(const QString& pattern, const QByteArray& contents) {
    QTemporaryFile file(TempFolder() + "/" + pattern);
    // Without this the file would be deleted when the local object goes out of scope at return.
    // The caller has to delete it once done.
    file.setAutoRemove(false);
    if (!file.open()) return QString();
    // A short write and the error value -1 both differ from the size. Since automatic removal is
    // off, the partial file is removed by hand.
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
    // Done first so that the tests below meet one separator: "\\server\x" then counts as absolute,
    // like "/x".
    n.replace('\\', '/');
    if (n.startsWith('/') || (n.size() >= 2 && n[1] == ':')) return false;
    for (const QString& p : n.split('/', Qt::SkipEmptyParts)) {
        if (p == ".") continue;
        // Even "a/../b", which would end inside the folder, is refused; no depth is counted.
        // Components already appended stay in parts, but Lookup drops them on false.
        if (p == ".." || p.contains(QChar(0))) return false;
        parts->append(p);
    }
    return true;
}

}  // namespace

FolderLookup::FolderLookup(const QString& folder) : folder_(folder), root_(QDir(folder).absolutePath()) {
    while (root_.size() > 1 && root_.endsWith('/')) root_.chop(1);
}

bool FolderLookup::LinkStaysInside(const QString& path) {
    // The root is resolved when the first link turns up. The flag is separate because an empty
    // canonicalRoot_ is a possible result, for a folder that does not exist.
    if (!canonicalKnown_) {
        canonicalRoot_ = QFileInfo(root_).canonicalFilePath();
        canonicalKnown_ = true;
    }
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty() || canonicalRoot_.isEmpty()) return false;
    if (target == canonicalRoot_) return true;
    // The closing '/' keeps "/data/lec10" from passing as inside "/data/lec1". The file system
    // root already ends with one.
    return target.startsWith(canonicalRoot_.endsWith('/') ? canonicalRoot_ : canonicalRoot_ + '/');
}

FolderLookup::Answer FolderLookup::Find(const QString& dirPath, const QString& component) {
    // The reference holds through the whole call because nothing below adds to listings_; an
    // insertion there could move the listing.
    Listing& listing = listings_[dirPath];
    if (const auto known = listing.answers.constFind(component); known != listing.answers.constEnd())
        return *known;

    Answer answer;
    QString entry;
    // The exact name needs no listing (and works in a folder that cannot be listed).
    QFileInfo info(dirPath + '/' + component);
    if (info.exists()) {
        entry = component;
    } else {
        if (!listing.listed) {
            // Set before reading, so a folder that cannot be listed is not tried again.
            listing.listed = true;
            // QDir::System brings in broken links, which exists() above reports as absent. They
            // end as Refused, not Missing, so PathFor gives no path that would write through them.
            const QStringList entries = QDir(dirPath).entryList(QDir::AllEntries | QDir::Hidden |
                                                                QDir::System | QDir::NoDotAndDotDot);
            for (const QString& e : entries) {
                const QString key = e.toCaseFolded();
                if (!listing.byFoldedName.contains(key)) listing.byFoldedName.insert(key, e);
            }
        }
        entry = listing.byFoldedName.value(component.toCaseFolded());
        if (!entry.isEmpty()) info = QFileInfo(dirPath + '/' + entry);
    }
    if (!entry.isEmpty()) {
        // Checking links is enough: Lookup descends only through entries that have already passed,
        // so an ordinary entry lies where its parent does.
        if (info.isSymLink() && !LinkStaysInside(info.filePath())) {
            answer.outcome = Outcome::Refused;
        } else {
            answer.outcome = Outcome::Found;
            answer.entry = entry;
        }
    }
    listing.answers.insert(component, answer);
    return answer;
}

QString FolderLookup::Lookup(const QString& relativeName, bool allowMissing) {
    QStringList parts;
    if (!SplitName(relativeName, &parts) || parts.isEmpty()) return QString();
    QString path = root_;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const Answer answer = Find(path, parts[i]);
        if (answer.outcome == Outcome::Refused) return QString();
        if (answer.outcome == Outcome::Missing) {
            // With only "img" present in "/l", the name "Img/New/a.png" gives "/l/img/New/a.png"
            // from PathFor and an empty string from Resolve.
            if (!allowMissing) return QString();
            for (qsizetype j = i; j < parts.size(); ++j) path += '/' + parts[j];
            return path;
        }
        path += '/' + answer.entry;
    }
    return path;
}

QString FolderLookup::Resolve(const QString& relativeName) { return Lookup(relativeName, false); }

QString FolderLookup::PathFor(const QString& relativeName) { return Lookup(relativeName, true); }

QString ResolveInFolder(const QString& folder, const QString& relativeName) {
    return FolderLookup(folder).Resolve(relativeName);
}

QString PathInFolder(const QString& folder, const QString& relativeName) {
    return FolderLookup(folder).PathFor(relativeName);
}

}  // namespace halvio
