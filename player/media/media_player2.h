#pragma once

// The embedded media player of the lecture panel: a video area over QMediaPlayer (GStreamer) with
// its sound output. Its methods follow the media control's dispatch table the panel calls.
// Positions and durations are seconds. UI thread only; it may be destroyed at any time.
//
// Open state (GetOpenState):
//   6  open: LoadedMedia, BufferingMedia, BufferedMedia, EndOfMedia, and a paused or playing
//      media whatever its status (StalledMedia while playing counts as open);
//   3  still opening: LoadingMedia (the panel keeps waiting);
//   0  closed: no file name, NoMedia, InvalidMedia, any player error, an ASX file naming
//      nothing playable, or a network opening still loading after the open timeout (a server
//      that accepts and never answers would otherwise keep the panel waiting for good). The panel
//      renews a closed opening and, at last, tells the user.
//
// ASX files (name ending .asx in any case) are read here and their first entry's ref plays:
// http, https and rtsp addresses, or a file inside the ASX file's own folder (looked up without
// regard to letter case; a path leading out of the folder is refused).

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;

namespace halvio {

class CMediaPlayer2 : public QWidget {
    Q_OBJECT
public:
    static constexpr long kOpenStateClosed = 0;
    static constexpr long kOpenStateOpening = 3;
    static constexpr long kOpenStateOpen = 6;

    explicit CMediaPlayer2(QWidget* parent = nullptr);
    ~CMediaPlayer2() override;

    // At the end of the media the position is the duration exactly (the backend's last position
    // falls a frame or so short, and the panel compares the two for equality).
    double GetCurrentPosition() const;
    void SetCurrentPosition(double seconds);
    double GetDuration() const;
    long GetImageSourceWidth() const;
    long GetImageSourceHeight() const;

    // Opens the named file, URL or ASX playlist; the empty text closes.
    void SetFileName(const QString& name);
    QString GetFileName() const { return fileName_; }
    long GetOpenState() const;

    void Play();
    void Pause();
    void Stop();

    // Playback rate (1.0 normal), kept across openings. The framework's sound follows the rate
    // without keeping its pitch.
    void SetPlaybackRate(double rate);
    double GetPlaybackRate() const { return rate_; }

    // Display properties the panel sets; remembered only.
    void SetShowControls(bool on) { showControls_ = on; }  // 1017
    bool GetShowControls() const { return showControls_; }
    void SetEnableContextMenu(bool on) { enableContextMenu_ = on; }  // 1086
    bool GetEnableContextMenu() const { return enableContextMenu_; }
    void SetAutoStart(bool on) { autoStart_ = on; }  // 23
    bool GetAutoStart() const { return autoStart_; }

    // What the player was given to play (after ASX resolution); empty when nothing.
    QUrl source() const;
    // Why the last opening is closed, for logs and tests; empty while it is not.
    QString failure() const { return failure_; }

    // How long a network opening may stay in LoadingMedia before it counts as closed (5 s by
    // default).
    void SetOpenTimeout(int ms) { openTimeoutMs_ = ms; }

    // How long a loaded media said to play may keep its position before the player counts it as
    // stuck and seeks to set it going (4 s by default); each seek doubles the wait, up to 8 times.
    void SetStallTimeout(int ms) { stallTimeoutMs_ = ms; }
    // How many times a stuck pipeline was set going again, over this player's life.
    int stallRecoveries() const { return stallRecoveries_; }

    // The ASX href resolved against the ASX file's folder, or an empty URL with a reason.
    static QUrl ResolveAsxRef(const QString& href, const QString& asxFolder, QString* reason);

signals:
    // The current file name's media is open and its picture size known (its length too, unless
    // it is a stream that tells it later). Once per opening.
    void Opened();
    // The picture size of the current file name is known. Once per opening.
    void SizeKnown();
    // The first picture of the current file name is shown. Once per opening.
    void FrameShown();

private:
    void Close();
    void StartOpening();
    void CheckOpened();
    QSize SourceSize() const;
    void ApplyRate();
    void WatchForStall();
    void CheckStall();

    QVideoWidget* video_ = nullptr;
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* audio_ = nullptr;
    QString fileName_;
    QString failure_;
    bool errored_ = false;
    bool showControls_ = false;
    bool enableContextMenu_ = false;
    bool autoStart_ = false;
    bool openedSent_ = false;
    bool frameSent_ = false;
    bool sizeSent_ = false;
    bool closing_ = false;
    int openTimeoutMs_ = 5000;
    double rate_ = 1.0;
    bool rateApplied_ = false;  // the pipeline of this opening has rate_
    QElapsedTimer openingSince_;
    QTimer stallTimer_;
    int stallTimeoutMs_ = 4000;
    int stallWaitMs_ = 0;  // the wait of the running watch; doubles with each renewal
    qint64 stallPosition_ = -1;
    int stallRecoveries_ = 0;
};

}  // namespace halvio
