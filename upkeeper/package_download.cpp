/*
 * Streams one HTTP body into the caller's device, counting and hashing it on the way. Start
 * connects the reply's signals and arms the two timers. Every early ending goes through End, which
 * records the reason and aborts the reply; OnFinished then settles the outcome and emits finished.
 * Start resets neither the counters, the hash nor ended_, so each fetch needs a new object.
 */
#include "upkeeper/package_download.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace halvio {

CPackageDownload::CPackageDownload(QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), network_(network), deadline_(new QTimer(this)), rateCheck_(new QTimer(this)) {
    deadline_->setSingleShot(true);
    connect(deadline_, &QTimer::timeout, this, [this] { End(Outcome::TimedOut); });
    connect(rateCheck_, &QTimer::timeout, this, &CPackageDownload::OnRateCheck);
}

// Disconnected before the abort: otherwise OnFinished would run, and emit finished, while the
// object is being destroyed.
CPackageDownload::~CPackageDownload() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

QString CPackageDownload::OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Done:
            return QStringLiteral("done");
        case Outcome::Failed:
            return QStringLiteral("failed");
        case Outcome::Cancelled:
            return QStringLiteral("cancelled");
        case Outcome::TooLarge:
            return QStringLiteral("too large");
        case Outcome::TimedOut:
            return QStringLiteral("timed out");
        case Outcome::TooSlow:
            return QStringLiteral("too slow");
    }
    return {};
}

void CPackageDownload::Start(const QUrl& url, QIODevice* sink, const DownloadLimits& limits) {
    sink_ = sink;
    limits_ = limits;
    running_ = true;
    QNetworkRequest request(url);
    // A package kept by a proxy or cache could be an older release than the answer named.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // This timeout ends the reply with an error of its own, without End, so it comes out as Failed
    // and not as TimedOut.
    if (limits.idleTimeoutMs > 0) request.setTransferTimeout(limits.idleTimeoutMs);
    reply_ = network_->get(request);
    // Without a bound the network layer reads ahead as fast as the server sends, into memory.
    reply_->setReadBufferSize(kReadBufferBytes);
    // Refuses an announced oversize before the body is taken. Without a Content-Length the count
    // in OnReadyRead is the only guard.
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits_.maxBytes) End(Outcome::TooLarge);
    });
    connect(reply_, &QNetworkReply::readyRead, this, &CPackageDownload::OnReadyRead);
    connect(reply_, &QNetworkReply::downloadProgress, this, &CPackageDownload::OnProgress);
    connect(reply_, &QNetworkReply::finished, this, &CPackageDownload::OnFinished);
    // A server that trickles a byte now and then keeps the idle timeout from ever firing.
    if (limits.deadlineMs > 0) deadline_->start(int(std::min<qint64>(limits.deadlineMs, INT_MAX)));
    if (limits.minBytesPerSec > 0 && limits.rateWindowMs > 0) rateCheck_->start(limits.rateWindowMs);
}

void CPackageDownload::Stop() { End(Outcome::Cancelled); }

// Windows lie end to end, so a fast start earns no credit for later ones. With 1024 bytes per
// second and a window of 60000 ms, 61440 bytes are wanted: 61439 end the fetch, 61440 pass.
void CPackageDownload::OnRateCheck() {
    const qint64 wanted = limits_.minBytesPerSec * limits_.rateWindowMs / 1000;
    if (received_ - receivedAtWindowStart_ < wanted) return End(Outcome::TooSlow);
    receivedAtWindowStart_ = received_;
}

// ended_ still being Done means that nothing has stopped the fetch from this side; after End no
// further byte reaches the sink.
void CPackageDownload::OnReadyRead() {
    if (!reply_ || ended_ != Outcome::Done) return;
    // In pieces: what is read is written before more is taken from the network.
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = reply_->read(buffer, sizeof buffer);
        if (n <= 0) return;
        received_ += n;
        // Tested before the write, so the sink never holds more than maxBytes; a body of exactly
        // maxBytes passes.
        if (received_ > limits_.maxBytes) return End(Outcome::TooLarge);
        // A short write counts as failure, and only pieces written in full enter the hash.
        if (sink_->write(buffer, n) != n) return End(Outcome::Failed);
        hash_.addData(QByteArrayView(buffer, n));
    }
}

// Qt reports an unknown total as -1, which becomes 0 here.
void CPackageDownload::OnProgress(qint64 received, qint64 total) {
    if (!running_) return;
    total_ = total > 0 ? total : 0;
    emit progress(received, total_);
}

// The first reason wins. Calls after it, or after the fetch has finished, do nothing, so a late
// timer or Stop cannot change the outcome.
void CPackageDownload::End(Outcome why) {
    if (!running_ || ended_ != Outcome::Done) return;
    ended_ = why;
    // The reply reports finished from inside abort.
    if (reply_) reply_->abort();
}

void CPackageDownload::OnFinished() {
    if (!running_ || !reply_) return;
    // What is still buffered belongs to the body when the fetch ended well.
    if (ended_ == Outcome::Done && reply_->bytesAvailable() > 0) OnReadyRead();
    running_ = false;
    deadline_->stop();
    rateCheck_->stop();
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Read only after the drain above, which may itself have set TooLarge or Failed.
    Outcome outcome = ended_;
    // A reason recorded by End outranks the reply's error, which after an abort only tells of the
    // cancelling. A reply without an HTTP status gives 0 and so fails.
    if (outcome == Outcome::Done &&
        (reply_->error() != QNetworkReply::NoError || status < 200 || status > 299))
        outcome = Outcome::Failed;
    // The reply is let go before the signal, so a receiver that deletes this object leaves the
    // destructor nothing to abort.
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    emit finished(outcome);
}

}  // namespace halvio
