#include "platform/paths.h"

#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

namespace {

constexpr char kSystemTempFolder[] = "/tmp";

// An absolute path to an existing folder in which this user may create files.
bool IsUsableFolder(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(native.constData(), W_OK | X_OK) == 0;
}

QString NoTempFolderText() {
    const QString tmpdir = qEnvironmentVariable("TMPDIR");
    return tmpdir.isEmpty() ? QStringLiteral("no folder for temporary files: %1 cannot be written")
                                  .arg(QLatin1String(kSystemTempFolder))
                            : QStringLiteral(
                                  "no folder for temporary files: neither TMPDIR (%1) nor %2 "
                                  "can be written")
                                  .arg(tmpdir, QLatin1String(kSystemTempFolder));
}

QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

// Qt's own QDir::tempPath() gives an empty path for a TMPDIR that does not exist, and a pattern
// put after it would then name a folder in "/".
QString TempFolder() {
    const QString tmpdir = qEnvironmentVariable("TMPDIR");
    if (IsUsableFolder(tmpdir)) return QDir::cleanPath(tmpdir);
    const QString system = QString::fromLatin1(kSystemTempFolder);
    return IsUsableFolder(system) ? system : QString();
}

void UseUsableTempFolder() {
    const QString tmpdir = qEnvironmentVariable("TMPDIR");
    if (tmpdir.isEmpty() || IsUsableFolder(tmpdir)) return;
    const QString folder = TempFolder();
    if (folder.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", QFile::encodeName(folder));
}

std::unique_ptr<QTemporaryDir> CreateTempDir(const QString& pattern, QString* error) {
    const QString folder = TempFolder();
    if (folder.isEmpty()) {
        if (error) *error = NoTempFolderText();
        return nullptr;
    }
    auto dir = std::make_unique<QTemporaryDir>(folder + '/' + pattern);
    if (!dir->isValid()) {
        if (error)
            *error = QStringLiteral("cannot create a folder in %1: %2").arg(folder, dir->errorString());
        return nullptr;
    }
    return dir;
}

std::unique_ptr<QTemporaryFile> CreateTempFile(const QString& pattern, QString* error) {
    const QString folder = TempFolder();
    if (folder.isEmpty()) {
        if (error) *error = NoTempFolderText();
        return nullptr;
    }
    auto file = std::make_unique<QTemporaryFile>(folder + '/' + pattern);
    if (!file->open()) {
        if (error) *error = QStringLiteral("cannot create a file in %1: %2").arg(folder, file->errorString());
        return nullptr;
    }
    return file;
}

QString CreateUniqueTempFile(const QString& pattern, const QByteArray& contents) {
    std::unique_ptr<QTemporaryFile> made = CreateTempFile(pattern);
    if (!made) return QString();
    QTemporaryFile& file = *made;
    file.setAutoRemove(false);
    if (file.write(contents) != contents.size()) {
        file.remove();
        return QString();
    }
    file.close();
    return file.fileName();
}

bool ReplaceFile(const QString& path, const QByteArray& bytes, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return false;
    };
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    if (path.isEmpty() || name.isEmpty()) return fail(QStringLiteral("no file name"));

    // lstat: what stands at the name itself, a link included.
    struct stat old {};
    const bool exists = ::lstat(target.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) return fail(SystemErrorText(EISDIR));
    const bool keepMode = exists && S_ISREG(old.st_mode);
    if (keepMode && ::access(target.constData(), W_OK) != 0) return fail(SystemErrorText(errno));

    // A hidden name beside the file, so that the rename stays within one file system.
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder + "/." + name + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36) +
               ".new";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(SystemErrorText(errno));
    const auto discard = [&](int why) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.constData());
        return fail(SystemErrorText(why));
    };
    if (keepMode && ::fchmod(fd, old.st_mode & 07777) != 0) return discard(errno);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return discard(n < 0 ? errno : EIO);
        data += n;
        left -= n;
    }
    if (::fsync(fd) != 0) return discard(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return discard(errno);
    if (::rename(temp.constData(), target.constData()) != 0) return discard(errno);
    // The rename itself reaches the disk with the folder.
    if (const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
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
