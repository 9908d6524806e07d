#pragma once

// Opening links and documents with the desktop's opener, and starting our own programs.
// A link never runs a program: web addresses (http, https, mailto) and existing documents are
// opened; an executable file or any other scheme is refused.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace halvio {

enum class ShellResult { Opened, Refused, Failed };

// target: a URL ("https://...") or a file path (absolute, or relative to baseFolder, looked up
// without regard to case).
ShellResult ShellOpen(const QString& target, const QString& baseFolder = QString());

// Starts program (a path) detached with args; false when it cannot be started.
bool StartDetached(const QString& program, const QStringList& args = {});

// Tests replace the desktop's opener; the hook gets the resolved URL and returns success.
void SetShellOpenHook(std::function<bool(const QUrl&)> hook);

}  // namespace halvio
