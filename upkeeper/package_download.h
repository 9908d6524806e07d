#pragma once

// One HTTP fetch of an update package (or its manifest or signature) into a device, asynchronous
// on the calling thread. Always fetched anew from the server, never from a cache. Reports bytes so
// far and bytes expected (0 when the server does not say). The body goes to the device as it
// arrives, through a small read buffer, so a body is never held whole in memory; its SHA-256 is
// computed on the way. Bounded: a body larger than the ceiling, announced or received, ends it as
// TooLarge; a server silent too long, the whole fetch taking too long, or too few bytes in a
// window end it too. Stop cancels at once.

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace halvio {

struct DownloadLimits {
    qint64 maxBytes = 0;        // the body's ceiling
    int idleTimeoutMs = 0;      // a server that sends nothing this long fails the fetch; 0: no limit
    qint64 deadlineMs = 0;      // the whole fetch; 0: no limit
    qint64 minBytesPerSec = 0;  // at least this many bytes per second over each window; 0: no limit
    int rateWindowMs = 0;       // the window of the minimum rate
};

class CPackageDownload : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Done, Failed, Cancelled, TooLarge, TimedOut, TooSlow };
    // What the network layer may hold before this object has written it out.
    static constexpr qint64 kReadBufferBytes = 256 * 1024;

    CPackageDownload(QNetworkAccessManager* network, QObject* parent = nullptr);
    // A fetch still running is aborted; finished is not emitted.
    ~CPackageDownload() override;

    // sink is open for writing and outlives the fetch.
    void Start(const QUrl& url, QIODevice* sink, const DownloadLimits& limits);
    void Stop();

    bool running() const { return running_; }
    qint64 received() const { return received_; }
    qint64 total() const { return total_; }
    // SHA-256 of the bytes written to the sink; complete once finished.
    QByteArray sha256() const { return hash_.result(); }

    static QString OutcomeName(Outcome outcome);

signals:
    void progress(qint64 received, qint64 total);
    void finished(halvio::CPackageDownload::Outcome outcome);

private:
    void OnReadyRead();
    void OnProgress(qint64 received, qint64 total);
    void OnFinished();
    void OnRateCheck();
    void End(Outcome why);

    QNetworkAccessManager* network_;
    QPointer<QNetworkReply> reply_;
    QIODevice* sink_ = nullptr;
    DownloadLimits limits_;
    QTimer* deadline_;
    QTimer* rateCheck_;
    qint64 receivedAtWindowStart_ = 0;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    qint64 received_ = 0;
    qint64 total_ = 0;
    bool running_ = false;
    // Why the fetch was ended from this side; Done while it ends by itself.
    Outcome ended_ = Outcome::Done;
};

}  // namespace halvio
