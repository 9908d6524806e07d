#pragma once

// One HTTP fetch of an update package (or its signature) into a device, asynchronous on the
// calling thread. Always fetched anew from the server, never from a cache. Reports bytes so far
// and bytes expected (0 when the server does not say); Stop cancels at the next progress report.
// A body larger than maxBytes, announced or received, ends the fetch as TooLarge.

#include <QObject>
#include <QPointer>
#include <QUrl>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace halvio {

class CPackageDownload : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Done, Failed, Cancelled, TooLarge };

    CPackageDownload(QNetworkAccessManager* network, QObject* parent = nullptr);
    ~CPackageDownload() override;

    // sink is open for writing and outlives the fetch. timeoutMs: a server silent this long fails it.
    void Start(const QUrl& url, QIODevice* sink, qint64 maxBytes, int timeoutMs);
    void Stop() { stopRequested_ = true; }

    bool running() const { return running_; }
    qint64 received() const { return received_; }
    qint64 total() const { return total_; }

signals:
    void progress(qint64 received, qint64 total);
    void finished(halvio::CPackageDownload::Outcome outcome);

private:
    void OnReadyRead();
    void OnProgress(qint64 received, qint64 total);
    void OnFinished();
    void Fail(bool tooLarge);

    QNetworkAccessManager* network_;
    QPointer<QNetworkReply> reply_;
    QIODevice* sink_ = nullptr;
    qint64 maxBytes_ = 0;
    qint64 received_ = 0;
    qint64 total_ = 0;
    bool running_ = false;
    bool stopRequested_ = false;
    bool cancelled_ = false;
    bool failed_ = false;
    bool tooLarge_ = false;
};

}  // namespace halvio
