/*
 * Support for the test programs: it gives a run its own folder and environment, runs queued work
 * ahead of the application object, starts programs and collects their output, and polls for
 * conditions. The folder sits in a static pointer, so it lasts until the process ends and is then
 * removed. Programs started without an explicit environment inherit the variables set here, so
 * those must be in place first. The RunTool and RunProgram overloads all end in the RunProgram
 * that takes an environment.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <vector>

namespace halvio::test {

namespace {
// Null until IsolateUserFiles fills it; IsolatedHome returns an empty string until then.
std::unique_ptr<QTemporaryDir>& Home() {
    static std::unique_ptr<QTemporaryDir> home;
    return home;
}

// Filled during static initialisation, in whatever order the files come.
std::vector<void (*)()>& WorkBeforeApplication() {
    // Made by the first call, so a static BeforeApplication in another file can push to it even
    // before this file's own statics are initialised.
    static std::vector<void (*)()> work;
    return work;
}
}  // namespace

BeforeApplication::BeforeApplication(void (*work)()) { WorkBeforeApplication().push_back(work); }

// The list is not emptied, so a second call would run all the work again.
void RunBeforeApplication() {
    for (void (*work)() : WorkBeforeApplication()) work();
}

void IsolateUserFiles() {
    // QTemporaryDir replaces the XXXXXX with random characters. A second call would put a new
    // folder in its place and delete the earlier one with its contents.
    Home() = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/halvio-test-XXXXXX");
    const QByteArray root = Home()->path().toUtf8();
    setenv("HALVIO_REGISTRY", (root + "/registry.ini").constData(), 1);
    setenv("HALVIO_SETTINGS", (root + "/settings.ini").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").constData(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/run").constData(), 1);
    QDir().mkpath(Home()->path() + "/run");
    // The XDG rules want the runtime folder open to its owner only (0700); mkpath alone would
    // leave the mode to the umask.
    QFile::setPermissions(Home()->path() + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // SDL's disk driver writes sound to a file instead of a device. A driver already chosen is
    // kept, and the 0 below likewise keeps a file name already set.
    if (!getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (root + "/sdlaudio.raw").constData(), 0);
}

int WebRendererProcesses() {
    // Parent of every process, then the renderers whose chain of parents leads here.
    QHash<qint64, qint64> parents;
    QList<qint64> renderers;
    const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number) continue;
        QFile stat("/proc/" + name + "/stat");
        // A process can end between the listing and this read; it is then left out.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        // For "70 (a) b) S 42 ..." the last ')' is the one before the state; skipping it and the
        // space leaves "S 42 ...", so rest[1] is the parent, 42.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 2) continue;
        parents.insert(pid, rest[1].toLongLong());
        QFile cmdline("/proc/" + name + "/cmdline");
        // The engine rewrites its processes' titles: the arguments may be one text with spaces.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(" --type=renderer"))
            renderers.append(pid);
    }
    const qint64 self = QCoreApplication::applicationPid();
    int count = 0;
    // This waits for the full map because the listing may give a child before its parent. With
    // parents 50 -> 40 -> self, renderer 50 is counted on the second step. An unknown parent gives
    // 0, which ends the walk, and the depth limit ends it even if pids reused during the scan form
    // a loop.
    for (qint64 pid : renderers) {
        for (int depth = 0; depth < 16 && pid > 1; ++depth) {
            pid = parents.value(pid, 0);
            if (pid == self) {
                ++count;
                break;
            }
        }
    }
    return count;
}

QString IsolatedHome() { return Home() ? Home()->path() : QString(); }

void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // ASSERT_ returns from this helper only, so the calling test carries on after a failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened and an empty one look the same to the caller.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!pred()) {
        // One last look, since the condition may have come true after the check above. pred runs
        // many times, so it must bear being repeated.
        if (deadline.hasExpired()) return pred();
        // The 10 ms cap keeps a steady stream of events from holding off the deadline check.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QString BuiltProgram(const QString& name) {
    const char* bin = getenv("HALVIO_BIN_DIR");
    QString dir = bin ? QString::fromLocal8Bit(bin) : QCoreApplication::applicationDirPath();
    return dir + "/" + name;
}

ToolRun RunTool(const QString& name, const QStringList& args, std::chrono::milliseconds timeout) {
    return RunProgram(BuiltProgram(name), args, QProcessEnvironment::systemEnvironment(), timeout);
}

ToolRun RunTool(const QString& name, const QStringList& args, const QProcessEnvironment& env,
                std::chrono::milliseconds timeout) {
    return RunProgram(BuiltProgram(name), args, env, timeout);
}

ToolRun RunProgram(const QString& name, const QStringList& args, std::chrono::milliseconds timeout) {
    return RunProgram(name, args, QProcessEnvironment::systemEnvironment(), timeout);
}

ToolRun RunProgram(const QString& name, const QStringList& args, const QProcessEnvironment& env,
                   std::chrono::milliseconds timeout) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(name, args);
    ToolRun run;
    // Also false when the program could not be started, so that fails the test here too and leaves
    // exitCode at -1.
    if (!p.waitForFinished(static_cast<int>(timeout.count()))) {
        p.kill();
        // Waits for the killed process to be gone, so that what it wrote before then can still be
        // read below.
        p.waitForFinished();
        ADD_FAILURE() << name.toStdString() << " did not finish in time";
    } else if (p.exitStatus() == QProcess::NormalExit) {
        run.exitCode = p.exitCode();
    }
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

void UseSanitizerSafeEnvironment() {
    // A variable set to an empty string counts as unset here and is replaced.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/halvio-test-bus");
}

}  // namespace halvio::test
