#pragma once

// The update check of one program run. At start a probe tries the update server; when it answers,
// WM_UPDATE_PROBE reaches the main window, which sends the one request. The answer is checked
// after every received piece; a field counts only once it is complete (followed by ";", or ended
// by the server closing the connection), so that a piece ending inside "Z=20" decides nothing.
// A newer release hands over to the updater at once when no lecture is open, else the question
// waits for the next open. A server that cannot be reached, stays silent or sends too much only
// ends the check (the trace says why). Nothing here waits on the network: the probe and the
// request are asynchronous sockets with time-outs. UI thread only.

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "platform/messages.h"
#include "update/update_answer.h"
#include "update/update_socket.h"

class QWidget;

namespace halvio {

struct UpdateCheckSettings {
    QString host;  // empty: no check at all
    int port = 80;
    QString servletPath;
    QString productCode;
    int programVersion = 0;
    int connectTimeoutMs = 5000;
    int answerTimeoutMs = 15000;  // longest silence of a connected server
    QString programFolder;        // holds the updater; ends with '/'
};

class CUpdateCheck : public QObject, private IUpdateSocketOwner {
public:
    struct Hooks {
        std::function<bool()> lectureOpen;
        std::function<void(const QJsonObject&)> trace;  // the fields of an "update" event
    };
    // window receives WM_UPDATE_PROBE and, at the hand-over, SC_CLOSE; it is the parent of the
    // messages shown. It must outlive the check.
    CUpdateCheck(UpdateCheckSettings settings, QWidget* window, Hooks hooks);
    ~CUpdateCheck() override;

    // Starts the probe; does nothing without a host or when it has run before.
    void StartProbe();
    // WM_UPDATE_PROBE: wParam 1 when the probe reached the server. Sends the request.
    void OnUpdateProbe(WPARAM wParam);
    // After a lecture is displayed: while an update is pending, asks whether to close the lecture
    // and update. True when the updater was started with archive as the lecture to reopen.
    bool AskPendingUpdate(const QString& archive);

    // A probe or the request is under way.
    bool busy() const { return probe_ != nullptr || socket_ != nullptr; }
    bool answered() const { return answered_; }
    bool updatePending() const { return updatePending_; }
    const QByteArray& requestText() const { return requestText_; }
    const QByteArray& answerText() const { return answerText_; }
    const QString& downloadPrefix() const { return downloadPrefix_; }

    // The question asked at the next open.
    static const QString& PendingQuestion();

private:
    void OnSocketConnected(CUpdateSocket* socket) override;
    void OnSocketReceive(CUpdateSocket* socket, const QByteArray& piece) override;
    void OnSocketClose(CUpdateSocket* socket) override;
    void OnSocketError(CUpdateSocket* socket, QAbstractSocket::SocketError error) override;

    void EndProbe(bool connected, const QString& error = QString());
    void OnRequestTimeout();
    // Ends the request; the socket goes once its signals are done.
    void EndRequest();
    // Runs after every piece on the fields complete so far; complete: the server has closed.
    void CheckAnswer(bool complete);
    // Records which lecture to reopen ("NULL": none) and starts the updater.
    bool HandOver(const QString& filename);
    void RecordFilename(const QString& filename);
    bool StartUpdater();
    void Trace(const QString& state, QJsonObject fields = {}) const;

    UpdateCheckSettings settings_;
    QWidget* window_;
    Hooks hooks_;

    std::unique_ptr<QTcpSocket> probe_;
    QTimer probeTimer_;
    bool probed_ = false;
    bool answered_ = false;

    QByteArray requestText_;
    CUpdateSocket* socket_ = nullptr;  // a child of this check
    bool connected_ = false;
    QTimer requestTimer_;
    QByteArray answerText_;  // the received text from its first "V="
    UpdateAnswerParser parser_;
    QString downloadPrefix_;
    bool decided_ = false;  // a newer release was found; later pieces change nothing
    bool updatePending_ = false;
};

}  // namespace halvio
