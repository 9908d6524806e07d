#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

#include <ostream>

// Readable QString values in GoogleTest failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }

namespace halvio::test {

// Points the per-user registry, settings and data folder at a private temporary folder so that
// tests never touch the user's own files. Called by the shared main before anything else.
void IsolateUserFiles();

// Work that must run before the application object exists, such as making a URL scheme known to
// the web engine. A test program's file declares a static BeforeApplication; the shared main runs
// every one before it makes the application.
class BeforeApplication {
public:
    explicit BeforeApplication(void (*work)());
};
void RunBeforeApplication();

// The private folder chosen by IsolateUserFiles.
QString IsolatedHome();

// Writes bytes to a file, creating its folder; fails the current test when it cannot.
void WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

// Runs the Qt event loop until pred() holds or the timeout passes; returns pred().
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

// Path of a program built beside the tests (HALVIO_BIN_DIR), e.g. "halvio".
QString BuiltProgram(const QString& name);

// What a program run to its end gave back. exitCode is -1 when it did not finish in time or
// crashed.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString outText() const { return QString::fromUtf8(out); }
    QString errText() const { return QString::fromUtf8(err); }
};

// Runs a program (a path, or a name found on PATH) with args and waits for it, in this process's
// environment or in env.
ToolRun RunProgram(const QString& program, const QStringList& args,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));
ToolRun RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60));
// Runs a built program: RunProgram(BuiltProgram(name), ...).
ToolRun RunTool(const QString& name, const QStringList& args,
                std::chrono::milliseconds timeout = std::chrono::seconds(60));
ToolRun RunTool(const QString& name, const QStringList& args, const QProcessEnvironment& env,
                std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The web engine's page processes (renderers) now running on behalf of this process: its
// descendants started with --type=renderer. Read from /proc.
int WebRendererProcesses();

// Sanitized GUI programs deadlock in two places unless this runs before the application object
// exists: with slow unwinding on every allocation (the suite's leak tracing) the GL driver's JIT
// deadlocks the unwinder as soon as a web view draws with OpenGL, so web views draw in software;
// and without a session bus the D-Bus library forks to start one, and the child can block on the
// sanitizer's allocator lock, so no bus is looked for. Variables already set are kept.
void UseSanitizerSafeEnvironment();

}  // namespace halvio::test
