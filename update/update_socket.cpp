#include "update/update_socket.h"

#include <QPointer>

namespace halvio {

CUpdateSocket::CUpdateSocket(IUpdateSocketOwner* owner, QObject* parent) : QTcpSocket(parent), owner_(owner) {
    connect(this, &QTcpSocket::connected, this, [this] { owner_->OnSocketConnected(this); });
    connect(this, &QTcpSocket::readyRead, this, &CUpdateSocket::OnReceive);
    connect(this, &QTcpSocket::disconnected, this, &CUpdateSocket::OnClose);
    connect(this, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The server closing its end is the normal end of an answer, reported by OnClose.
        if (error == QAbstractSocket::RemoteHostClosedError || closed_) return;
        closed_ = true;
        owner_->OnSocketError(this, error);
    });
}

void CUpdateSocket::OnReceive() {
    // The owner may end the check (and delete this socket later) on any piece.
    QPointer<CUpdateSocket> self(this);
    while (self && !closed_ && bytesAvailable() > 0) {
        const QByteArray piece = read(kReceiveBytes);
        if (piece.isEmpty()) break;
        bytesReceived_ += piece.size();
        text_ += piece;
        owner_->OnSocketReceive(this, piece);
    }
}

void CUpdateSocket::Close() {
    closed_ = true;
    abort();
}

void CUpdateSocket::OnClose() {
    if (closed_) return;
    OnReceive();  // what arrived together with the close
    if (closed_) return;
    closed_ = true;
    owner_->OnSocketClose(this);
}

}  // namespace halvio
