/*
 * Puts the request together in one expression, with both arguments encoded as UTF-8.
 */
#include "update/update_request.h"

namespace halvio {

QByteArray BuildUpdateRequest(const QString& servletPath, const QString& productCode) {
    return "GET /" + servletPath.toUtf8() + "?V=3&R=23&L=" + productCode.toUtf8() + " HTTP/1.0\r\n\r\n";
}

}  // namespace halvio
