#pragma once

// The update server's request: one request line and an empty line, no other header, sent once per
// connection. V=3 and R=23 are constant parts of the protocol.

#include <QByteArray>
#include <QString>

namespace halvio {

// "GET /<servletPath>?V=3&R=23&L=<productCode> HTTP/1.0\r\n\r\n"
QByteArray BuildUpdateRequest(const QString& servletPath, const QString& productCode);

}  // namespace halvio
