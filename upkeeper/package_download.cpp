/*
 * Streams the body of one HTTP GET into a device the caller supplies. Start connects the reply's
 * signals, and each arriving piece is counted, checked against the limit and written. Problems and
 * stop requests only set a flag and abort the reply. The reply's finished signal then brings
 * control to OnFinished, which turns the flags, the reply's error and the HTTP status into a
 * single outcome.
 */
#include "upkeeper/package_download.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace halvio {

CPackageDownload::CPackageDownload(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), network_(network) {}

// The reply is disconnected first because abort emits finished, which must not reach an object
// that is being destroyed.
CPackageDownload::~CPackageDownload() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void CPackageDownload::Start(const QUrl& url, QIODevice* sink, qint64 maxBytes, int timeoutMs) {
    sink_ = sink;
    maxBytes_ = maxBytes;
    running_ = true;
    QNetworkRequest request(url);
    // A package kept by a proxy or cache could be an older release than the answer named.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (timeoutMs > 0) request.setTransferTimeout(timeoutMs);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes_) Fail(true);
    });
    connect(reply_, &QNetworkReply::readyRead, this, &CPackageDownload::OnReadyRead);
    connect(reply_, &QNetworkReply::downloadProgress, this, &CPackageDownload::OnProgress);
    connect(reply_, &QNetworkReply::finished, this, &CPackageDownload::OnFinished);
}

void CPackageDownload::OnReadyRead() {
    if (!reply_ || failed_ || tooLarge_) return;
    const QByteArray bytes = reply_->readAll();
    // Counting comes before writing, so the sink gets nothing past the limit: with maxBytes 4096,
    // pieces of 4000 and 200 bytes make 4200, and the second is not written.
    received_ += bytes.size();
    if (received_ > maxBytes_) return Fail(true);
    if (sink_->write(bytes) != bytes.size()) Fail(false);
}

void CPackageDownload::OnProgress(qint64 received, qint64 total) {
    if (!running_) return;
    total_ = total > 0 ? total : 0;
    emit progress(received, total_);
    // Tested after the emit, so a Stop called by a directly connected progress slot takes effect
    // in this same report.
    if (stopRequested_ && reply_ && running_) {
        cancelled_ = true;
        reply_->abort();
    }
}

// The flag is set before the abort because abort can run OnFinished before it returns, and
// OnFinished reads the flag.
void CPackageDownload::Fail(bool tooLarge) {
    (tooLarge ? tooLarge_ : failed_) = true;
    if (reply_) reply_->abort();
}

void CPackageDownload::OnFinished() {
    if (!running_ || !reply_) return;
    // Cleared before the last read, so a finished signal raised by an abort in there is turned
    // away at the top.
    running_ = false;
    // What is still buffered belongs to the body when the fetch ended well.
    if (!failed_ && !tooLarge_ && !cancelled_ && reply_->bytesAvailable() > 0) OnReadyRead();
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    Outcome outcome = Outcome::Done;
    // An aborted reply also carries an error, so the object's own flags are tested first. A reply
    // without an HTTP status reads as 0 and counts as failed.
    if (tooLarge_)
        outcome = Outcome::TooLarge;
    else if (cancelled_)
        outcome = Outcome::Cancelled;
    else if (failed_ || reply_->error() != QNetworkReply::NoError || status < 200 || status > 299)
        outcome = Outcome::Failed;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();
    emit finished(outcome);
}

}  // namespace halvio
