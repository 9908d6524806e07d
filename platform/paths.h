#pragma once

// Folders and file names. The program folder comes from the registered open command; what the
// player writes goes to the per-user data folder; temporary files are unique, never guessable.
// Names inside lectures were made on a file system that ignores letter case and uses '\' as the
// separator: FolderLookup (and ResolveInFolder for a single name) looks them up accordingly and
// never leaves the folder.

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;
class QTemporaryFile;

namespace halvio {

// The program folder from the text of the open command ("/opt/halvio/HalvioPlayer %1"): the text
// before its last space, then before its last '/'. A quoted program path keeps its leading quote;
// no trailing-separator normalisation (see NormaliseFolder). A text without space or '/' yields
// what is left of the cuts (possibly empty).
QString ProgramFolderFromCommand(const QString& command);

// Removes trailing '/' and appends exactly one.
QString NormaliseFolder(const QString& folder);

// Where the program's own read-only data (player.jpg, ...) is looked for, in this order: the
// program folder itself (a build tree, or a copy kept in one folder), then share/halvio beside the
// bin folder of an installed copy ("<prefix>/bin/" gives "<prefix>/share/halvio"). Without '/' at
// the end; none for an empty program folder.
QStringList ProgramDataFolders(const QString& programFolder);

// The first of ProgramDataFolders that holds name (found as ResolveInFolder finds it), else the
// program folder itself, so that a missing file is reported where it was expected first.
QString ProgramDataFolder(const QString& programFolder, const QString& name);

// Per-user data folder: the "dataFolder" setting, else $XDG_DATA_HOME/HalvioPlayer. Created on
// first use; empty when it cannot be created.
QString UserDataFolder();

// Per-user state folder: $XDG_STATE_HOME/HalvioPlayer (default ~/.local/state/HalvioPlayer). Created
// on first use; empty when it cannot be created.
QString UserStateFolder();

// The folder for temporary files: TMPDIR when it names an existing folder that this user may write
// in, else the system's (/tmp) when it may be written; empty when neither may. Never the current
// folder or "/" by default.
QString TempFolder();

// Points TMPDIR at TempFolder() when it names a folder that cannot be used (or removes it when no
// folder can be), so that what Qt and the programs started from here make as temporary files
// lands in the same place. Called first thing by every program.
void UseUsableTempFolder();

// A new private folder in TempFolder() named from a pattern such as "halvio-kob-XXXXXX", removed
// with the object; null when there is no temporary folder or the folder cannot be made, with error
// saying why.
std::unique_ptr<QTemporaryDir> CreateTempDir(const QString& pattern, QString* error = nullptr);

// A new file in TempFolder() named from a pattern such as "kob-XXXXXX.gz", open for reading and
// writing and removed with the object; null (with error) when it cannot be made.
std::unique_ptr<QTemporaryFile> CreateTempFile(const QString& pattern, QString* error = nullptr);

// Creates a new file with a unique name in the temporary folder from a pattern such as
// "resource-XXXXXX.jpg", writes contents and keeps it on disk; returns its path, or empty.
QString CreateUniqueTempFile(const QString& pattern, const QByteArray& contents);

// Makes bytes the whole contents of the file at path: they are written to a new file in the same
// folder, flushed to the disk and renamed over path, so that a reader (or a crash) finds the old
// contents or the new ones, never a part. A symbolic link at path is itself replaced by the new
// file, never followed: whatever it points to stays as it was. An existing regular file keeps its
// permissions and must be writable; a new one gets 0666 less the umask. The folder must exist.
bool ReplaceFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Whether a name is one plain path component: not empty, not "." or "..", without '/' or '\'.
bool IsPlainComponent(const QString& name);

// Looks up relative names inside one folder, each component without regard to letter case (an
// exact match wins, else the first entry in name order that differs only in case); '\' and '/'
// both separate. A name never leaves the folder: absolute names, ".." and symbolic links whose
// target lies outside the folder (or nowhere) are refused.
//
// Each folder met on the way, the folder itself and nested ones, is listed at most once and every
// answer is kept, so that a lecture with thousands of file names costs one listing per folder. What
// it has seen is not refreshed: keep one while one lecture is being opened, not longer.
class FolderLookup {
public:
    explicit FolderLookup(const QString& folder);

    // The folder as given.
    const QString& folder() const { return folder_; }

    // The absolute path of the existing file or folder, or an empty string when it does not exist
    // or the name is refused.
    QString Resolve(const QString& relativeName);
    // As Resolve, but missing components are allowed: from the first missing one the rest of the
    // name is kept as written (for messages and new files). Empty only when the name is refused.
    QString PathFor(const QString& relativeName);

private:
    enum class Outcome { Found, Missing, Refused };
    struct Answer {
        Outcome outcome = Outcome::Missing;
        QString entry;  // the entry's real name when found
    };
    struct Listing {
        bool listed = false;
        QHash<QString, QString> byFoldedName;  // case-folded name -> first entry in name order
        QHash<QString, Answer> answers;        // component as asked -> what it led to
    };

    QString Lookup(const QString& relativeName, bool allowMissing);
    Answer Find(const QString& dirPath, const QString& component);
    // Whether the entry at path, a symbolic link, leads to a place inside the folder.
    bool LinkStaysInside(const QString& path);

    QString folder_;
    QString root_;  // absolute, without a trailing '/'
    QString canonicalRoot_;
    bool canonicalKnown_ = false;
    QHash<QString, Listing> listings_;  // by absolute folder path
};

// One name looked up as FolderLookup(folder).Resolve does; for many names keep a FolderLookup.
QString ResolveInFolder(const QString& folder, const QString& relativeName);

// One name as FolderLookup(folder).PathFor: the path where the name would be.
QString PathInFolder(const QString& folder, const QString& relativeName);

}  // namespace halvio
