#pragma once

// The embedded media player of the lecture panel over libmpv. Its methods follow the media
// control's dispatch table the panel calls. Positions and durations are seconds. UI thread only;
// it may be destroyed at any time.
//
// mpv decodes and times the media on threads of its own and wakes this object through its wakeup
// callback, which posts to the UI thread; the UI thread only reads events and properties and gives
// asynchronous commands. Pictures come from mpv's software renderer on a drawing thread of ours
// into an image that the widget paints as it is: the picture is drawn at its own size when the
// area holds it (centred, black around it), else scaled once by mpv to fit, keeping its shape.
// Sound keeps its pitch at other rates (mpv's time stretch).
//
// Open state (GetOpenState):
//   6  open: mpv has loaded the file (paused, playing, stopped or at its end);
//   3  still opening;
//   0  closed: no file name, a file mpv cannot play, an ASX file naming nothing playable, or a
//      network opening still loading after the open timeout (a server that accepts and never
//      answers would otherwise keep the panel waiting for good). The panel renews a closed
//      opening and, at last, tells the user.
//
// ASX files (name ending .asx in any case) are read here. The refs of the chosen entry are tried
// in turn until one opens: http, https, rtsp and mms addresses, or a file inside the ASX file's
// own folder (looked up without regard to letter case; a path leading out of the folder is
// refused). An <ENTRYREF> to another ASX file in that folder is followed a few levels deep; an ASF
// stream saved under the .asx name plays as the media it is.

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

struct mpv_event;
class QNetworkAccessManager;
class QNetworkReply;

namespace halvio {

class CMediaPlayer2 : public QWidget {
    Q_OBJECT
public:
    static constexpr long kOpenStateClosed = 0;
    static constexpr long kOpenStateOpening = 3;
    static constexpr long kOpenStateOpen = 6;

    explicit CMediaPlayer2(QWidget* parent = nullptr);
    ~CMediaPlayer2() override;

    // At the end of the media the position is the duration exactly (the last frame's time falls
    // a frame short, and the panel compares the two for equality). 0 while stopped.
    double GetCurrentPosition() const;
    void SetCurrentPosition(double seconds);
    double GetDuration() const;
    long GetImageSourceWidth() const;
    long GetImageSourceHeight() const;

    // Opens the named file, URL or ASX playlist; the empty text closes.
    void SetFileName(const QString& name);
    // Opens a local file ahead, paused and unseen, while nothing is open: a SetFileName with the
    // same name then finds it open, its first picture drawn. Anything else given drops it.
    void Preload(const QString& path);
    QString GetFileName() const { return fileName_; }
    long GetOpenState() const;

    void Play();
    void Pause();
    // Pauses at the start; the media stays open.
    void Stop();

    // Playback rate (1.0 normal), kept across openings and taken by an opening before it plays.
    void SetPlaybackRate(double rate);
    double GetPlaybackRate() const { return rate_; }

    // Display properties the panel sets; remembered only, except auto-start: a file given while
    // it is set plays as soon as it opens.
    void SetShowControls(bool on) { showControls_ = on; }  // 1017
    bool GetShowControls() const { return showControls_; }
    void SetEnableContextMenu(bool on) { enableContextMenu_ = on; }  // 1086
    bool GetEnableContextMenu() const { return enableContextMenu_; }
    void SetAutoStart(bool on) { autoStart_ = on; }  // 23
    bool GetAutoStart() const { return autoStart_; }

    // What mpv was given to play (after ASX resolution); empty when nothing.
    QUrl source() const { return source_; }
    // Why the last opening is closed, for logs and tests; empty while it is not.
    QString failure() const { return failure_; }
    // Where the last picture is painted, in widget coordinates; empty before the first.
    QRect PictureRect() const;

    // How long a network opening may load before it counts as failed (5 s by default); the next
    // ref of an ASX entry is then tried.
    void SetOpenTimeout(int ms) { openTimeoutMs_ = ms; }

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

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Core;
    void HandleEvents();
    void HandleEvent(const mpv_event& event);
    void OnFileLoaded();
    void OnSizeChanged();
    void OnFrameReady();
    void CheckOpened();
    void Close();
    void Open(const QString& name);
    void OpenNextCandidate();
    // An <ENTRYREF> to a playlist on the web: fetched, read, and its entry's refs become the
    // candidates (at `depth`, as nested local playlists count).
    void FetchPlaylist(const QUrl& url, int depth);
    void OnPlaylistFetched(QNetworkReply* reply, int depth);
    void FailCandidate(const QString& reason);
    void UpdateTarget();
    QSize DisplaySize() const;
    // Loaded and asked for (not only preloaded).
    bool Shown() const { return loaded_ && !fileName_.isEmpty(); }

    std::unique_ptr<Core> core_;
    QString fileName_;
    QString opening_;  // the name mpv is given: fileName_, or the one preloaded
    QString failure_;
    QStringList reasons_;  // why earlier candidates of this opening failed
    std::vector<QUrl> candidates_;
    std::size_t candidate_ = 0;
    QUrl source_;
    bool failed_ = false;
    bool loaded_ = false;  // mpv has loaded the current candidate
    bool stopped_ = false;
    bool showControls_ = false;
    bool enableContextMenu_ = false;
    bool autoStart_ = false;
    bool openedSent_ = false;
    bool sizeSent_ = false;
    bool frameSent_ = false;
    int openTimeoutMs_ = 5000;
    double rate_ = 1.0;
    QTimer openTimer_;
    QNetworkAccessManager* network_ = nullptr;  // made for the first playlist on the web
    QPointer<QNetworkReply> fetch_;
    // mpv's view of the current media, from its property events.
    double timePos_ = 0.0;
    double duration_ = 0.0;
    long width_ = 0;
    long height_ = 0;
    long displayWidth_ = 0;
    long displayHeight_ = 0;
    bool eof_ = false;
    // A seek asked for, begun by mpv, landed: mpv tells the seek's target as the position until
    // it has landed.
    enum class Seek { None, Asked, Running };
    Seek seek_ = Seek::None;
    // The opening whose events count: mpv's playlist entry of the last loadfile, once it answers.
    quint64 loadRequest_ = 0;
    qint64 entryId_ = -1;
    qint64 startedId_ = -1;  // the entry mpv last started (file-loaded events belong to it)
    bool startedLoaded_ = false;
    int startedEndReason_ = -1;
    int startedError_ = 0;
    // The picture: what the drawing thread last finished, and where it goes.
    QImage frame_;
    quint64 frameGeneration_ = 0;
};

}  // namespace halvio
