#pragma once

// The single-instance rule. The first player holds a lock named from the instance name and serves
// a per-user local socket; a second start finds it there, reads the running player's window title
// and posts it a message or hands it a path to open (as UTF-8, so any path arrives whole). Only
// processes of the same user can reach the socket (its folder is the user's private runtime
// folder, and the server checks the peer's user id).

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "platform/messages.h"

class QLocalServer;
class QLockFile;

namespace halvio {

class InstanceLock {
public:
    explicit InstanceLock(const QString& name);
    ~InstanceLock();

    // True when this process is the first instance (it then holds the lock until destroyed).
    bool TryAcquire();
    bool held() const { return held_; }

    // File name stem and socket name derived from the instance name.
    static QString LockPath(const QString& name);
    static QString SocketName(const QString& name);

private:
    QString name_;
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

// Served by the running player.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    using TitleFn = std::function<QString()>;
    // post is called on the UI thread for every message a second instance posts.
    using PostFn = std::function<void(unsigned message, WPARAM wParam, LPARAM lParam)>;
    // Called on the UI thread for every path a second instance hands over; true when the path is
    // taken (the second instance is told so). Without one no path is taken.
    using OpenFn = std::function<bool(const QString& path)>;

    InstanceServer(const QString& name, TitleFn title, PostFn post, QObject* parent = nullptr);
    void SetOpenHandler(OpenFn open) { open_ = std::move(open); }
    ~InstanceServer() override;
    bool listening() const;

private:
    void OnConnection();

    TitleFn title_;
    PostFn post_;
    OpenFn open_;
    QLocalServer* server_;
};

// Used by a second instance. Each waits at most timeoutMs.
std::optional<QString> QueryInstanceTitle(const QString& name, int timeoutMs = 2000);
bool PostInstanceMessage(const QString& name, unsigned message, WPARAM wParam, LPARAM lParam,
                         int timeoutMs = 2000);
// True only when the running player took the path.
bool HandInstancePath(const QString& name, const QString& path, int timeoutMs = 2000);

// Ends the program through QCoreApplication::quit on SIGTERM, SIGINT and SIGHUP, so that a
// player told to end by the system closes as when it is quit (its lock and socket go). close runs
// first, on the UI thread. Needs a QCoreApplication; once per process.
void QuitOnTerminationSignals(std::function<void()> close = {});

}  // namespace halvio
