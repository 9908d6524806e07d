#pragma once

// Folders and file names. The program folder comes from the registered open command; what the
// player writes goes to the per-user data folder; temporary files are unique, never guessable.
// Names inside lectures were made on a file system that ignores letter case and uses '\' as the
// separator: ResolveInFolder looks them up accordingly and never leaves the folder.

#include <QString>

#include <memory>

class QTemporaryFile;

namespace halvio {

// The program folder from the text of the open command ("/opt/halvio/HalvioPlayer %1"): the text
// before its last space, then before its last '/'. A quoted program path keeps its leading quote;
// no trailing-separator normalisation (see NormaliseFolder). A text without space or '/' yields
// what is left of the cuts (possibly empty).
QString ProgramFolderFromCommand(const QString& command);

// Removes trailing '/' and appends exactly one.
QString NormaliseFolder(const QString& folder);

// Per-user data folder: the "dataFolder" setting, else $XDG_DATA_HOME/HalvioPlayer. Created on
// first use; empty when it cannot be created.
QString UserDataFolder();

// The folder for temporary files (TMPDIR or /tmp).
QString TempFolder();

// Creates a new file with a unique name in the temporary folder from a pattern such as
// "resource-XXXXXX.jpg", writes contents and keeps it on disk; returns its path, or empty.
QString CreateUniqueTempFile(const QString& pattern, const QByteArray& contents);

// Whether a name is one plain path component: not empty, not "." or "..", without '/' or '\'.
bool IsPlainComponent(const QString& name);

// Looks up a relative name inside folder, each component without regard to letter case (an
// exact match wins); '\' and '/' both separate. Returns the absolute path of the existing file or
// folder, or an empty string when it does not exist or the name is absolute or would leave the
// folder ("..").
QString ResolveInFolder(const QString& folder, const QString& relativeName);

// As ResolveInFolder, but a missing last component is allowed: returns the path where the name
// would be (for messages and new files); empty only when the name would leave the folder.
QString PathInFolder(const QString& folder, const QString& relativeName);

}  // namespace halvio
