#pragma once

// Opening links and documents with the desktop's opener, and starting our own programs.
// A link never runs a program: web addresses (http, https, mailto) and existing documents inside
// the lecture's folder are opened; any other scheme, a file outside the folder, and any file that
// is not a document (IsOpenableDocument) are refused.

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace halvio {

enum class ShellResult { Opened, Refused, Failed };

// target: a URL ("https://...", "file://...") or a file path, absolute or relative to baseFolder
// (looked up without regard to case, '\' or '/' separated). A file must lie inside baseFolder, also
// through links; without a baseFolder no file is opened. Refused: the scheme, the place or the
// type; Failed: no such file, or the opener failed.
ShellResult ShellOpen(const QString& target, const QString& baseFolder = QString());

// Whether a file may go to the desktop's opener: a regular file without the execute permission,
// whose name says a document type (PDF, picture, audio, video, HTML, plain text, office and word
// processor documents) and whose content says no program (and no other type than a document's or a
// container's that tells nothing).
bool IsOpenableDocument(const QFileInfo& info);

// Starts program (a path) detached with args, in workingFolder (empty: the current folder); false
// when it cannot be started.
bool StartDetached(const QString& program, const QStringList& args = {}, const QString& workingFolder = {});

// Runs program (a path) with args and waits up to timeoutMs for it to end, its output discarded;
// one still running then is killed. True when it started and ended in time.
bool RunToEnd(const QString& program, const QStringList& args, int timeoutMs);

// Tests replace the desktop's opener; the hook gets the resolved URL and returns success.
void SetShellOpenHook(std::function<bool(const QUrl&)> hook);

}  // namespace halvio
