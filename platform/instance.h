#pragma once

// The single-instance rule. The first player holds a lock named from the instance name and serves
// a per-user local socket; a second start finds it there, reads the running player's window title
// and posts it a message. Only processes of the same user can reach the socket (its folder is the
// user's private runtime folder, and the server checks the peer's user id).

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

    InstanceServer(const QString& name, TitleFn title, PostFn post, QObject* parent = nullptr);
    ~InstanceServer() override;
    bool listening() const;

private:
    void OnConnection();

    TitleFn title_;
    PostFn post_;
    QLocalServer* server_;
};

// Used by a second instance. Each waits at most timeoutMs.
std::optional<QString> QueryInstanceTitle(const QString& name, int timeoutMs = 2000);
bool PostInstanceMessage(const QString& name, unsigned message, WPARAM wParam, LPARAM lParam,
                         int timeoutMs = 2000);

}  // namespace halvio
