#pragma once

// The Flash window: a top-level window that plays one SWF movie with the SWF player (Ruffle, in a
// web view on the Flash profile, flash_scheme.h) and tells the window that opened it, once, when
// the movie is done:
//   "stopped"  the movie stopped after it had played: its main timeline stopped (its last frame
//              said stop), or the player itself stopped (failed);
//   "played"   a movie that is still playing (it loops) has played all its frames once: frame count
//              / frame rate after its first frame was shown, from the file's header (or the
//              player's reading of it when the header cannot be read), and a short grace (three
//              frames, 0.5 to 2 s) in which a late-running movie may still stop;
//   "closed"   the user closed the window (it hides; its owner deletes it);
//   "continue" the student pressed the window's Continue button, which only a movie whose main
//              timeline cannot tell its end has: one of a single frame (its animation lives in a
//              sprite or a script). Such a movie is never "played" by its frame count; the window
//              says how to go on (OpenEndedText), and after the settings' flash/openEndedMaxMs it
//              is "played". (The SWF player, kept from page scripts and the network, hands a
//              movie's fscommand to nobody, so "quit" cannot be heard.)
//   "refused"  the movie declares or inflates to more than the settings' flash/maxMovieBytes (or
//              claims an LZMA dictionary that large): the SWF player never sees it;
//   "noFrame"  the player was given the movie and showed no frame of it within the settings'
//              flash/firstFrameTimeoutMs.
// The last two put CannotPlayText() in the window in place of the movie and in a message box, and
// are done when the box is answered. A movie whose file is missing or unreadable shows the
// player's own error and is done only when the user closes the window: how long it would have
// played cannot be known. Without the player installed the window says so (in Korean) and is
// likewise done when closed. Deleting the window before any of this tells nobody.
//
// UI thread only. Usage: Create(kTemplateId, nullptr), SetFlashInit(...), MoveWindow(...), show().
// With the player installed, Create takes its page from the web profiles' owner (web_profiles.h),
// which must then exist until the window goes.

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "player/display/flash_scheme.h"
#include "player/swf/swf_header.h"

class QElapsedTimer;
class QLabel;
class QPushButton;
class QTimer;
class QWebEngineView;

namespace halvio {

class FlashPage;

class CQVFlashDlg : public QDialog {
    Q_OBJECT
public:
    // The only window template there is.
    static constexpr int kTemplateId = 11000;

    explicit CQVFlashDlg(QWidget* parent = nullptr);
    ~CQVFlashDlg() override;

    // Makes the window's contents (hidden): the web view, or the notice that the player is missing.
    // False for another template id. parent, when given, becomes the window's parent window.
    bool Create(int templateId, QWidget* parent);

    // path: the SWF file, the lecture folder and the file name ('\' or '/' separated; names are
    // looked up without regard to case). When the movie is done, message is posted to window once
    // (PostWindowMessage, no parameters). reserved is unused (0).
    void SetFlashInit(const QString& path, unsigned message, QObject* window, unsigned reserved);

    // Places the window by its outer rectangle, the caption included (FlashWindowRect with
    // CaptionHeight()): the frame goes to the corner, the contents get the rest.
    void MoveWindow(const QRect& outer);

    // The caption height that MoveWindow takes off the outer height.
    static int CaptionHeight();

    // The movie's header, read from the file by SetFlashInit; empty when it could not be read.
    const std::optional<SwfHeader>& header() const { return header_; }
    // Why the header could not be read.
    const QString& headerError() const { return headerError_; }
    // The file that plays (path as found on disk).
    const QString& moviePath() const { return moviePath_; }
    // What the player read from the movie (width, height, frameRate, numFrames); empty before.
    const QVariantMap& playerMetadata() const { return metadata_; }
    // Whether the message has been posted.
    bool isDone() const { return done_; }
    // The web view, null when the player is missing; the notice shown instead (or over it, once a
    // movie cannot be played), null otherwise.
    QWebEngineView* view() const { return view_; }
    QLabel* notice() const { return notice_; }

    // The file a path given to SetFlashInit names: '\' becomes '/', and below the deepest folder of
    // the path that exists, names are looked up without regard to case. A file that cannot be found
    // keeps its path.
    static QString FindMovie(const QString& path);

    // What the window of an open-ended movie says under it (see the top).
    static QString OpenEndedText();
    // Whether the movie cannot tell its end (one frame on its main timeline), and the window's
    // Continue button (null for other movies).
    bool openEnded() const { return openEnded_; }
    QPushButton* continueButton() const { return continueButton_; }

    // The notice shown when the player is not installed, naming where it was looked for.
    static QString MissingPlayerText();
    // What the window and its message box say about a movie it will not, or cannot, play.
    static QString CannotPlayText();
    // The size check SetFlashInit made; empty when the bound is off or the file is missing.
    const std::optional<SwfSizeCheck>& sizeCheck() const { return sizeCheck_; }

public slots:
    void done(int result) override;

signals:
    // The player has loaded the movie and its first frame is on the screen.
    void FirstFrameShown();
    // The movie is done; emitted just before the message is posted.
    void MovieDone(const QString& why);
    // The movie turned out to be open-ended: the Continue button shows.
    void OpenEnded();

private:
    void OnReport(const QString& event, const QVariantMap& values);
    void StartWhenReady();
    void PlayedThrough();
    void Finish(const QString& why);
    // Stops the movie, says so in the window and in a message box, then finishes with why.
    void CannotPlay(const QString& why);
    void ShowNotice(const QString& text);
    void MarkOpenEnded();
    // Lets go of the page (and with it the movie) and of the movie's folder on the scheme.
    void DropPage();
    // Frame count / frame rate in milliseconds, from the header or else the player; -1 if unknown.
    qint64 PlayingTimeMs() const;
    // How much longer a movie that still plays when its time is up is given to stop.
    qint64 GraceMs() const;
    static constexpr qint64 kMinGraceMs = 500;
    static constexpr qint64 kMaxGraceMs = 2000;

    bool created_ = false;
    bool initialised_ = false;
    bool started_ = false;
    bool shown_ = false;
    bool done_ = false;
    bool destroying_ = false;
    bool failing_ = false;  // CannotPlay has begun: nothing the player says counts
    bool movieReadable_ = false;
    bool openEnded_ = false;
    int openEndedMaxMs_ = 0;
    int firstFrameTimeoutMs_ = 0;
    QString moviePath_;
    QString movieToken_;
    unsigned message_ = 0;
    QPointer<QObject> window_;
    std::optional<SwfHeader> header_;
    QString headerError_;
    std::optional<SwfSizeCheck> sizeCheck_;
    QVariantMap metadata_;
    FlashPage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QLabel* notice_ = nullptr;
    QTimer* playedTimer_ = nullptr;
    QTimer* graceTimer_ = nullptr;
    QTimer* firstFrameTimer_ = nullptr;
    QTimer* openEndedTimer_ = nullptr;
    QWidget* continueBar_ = nullptr;
    QPushButton* continueButton_ = nullptr;
};

}  // namespace halvio
