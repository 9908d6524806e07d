#pragma once

// The playback engine: Play, Stop, Pause, Continue, the walk through the current page's event
// table, page flips, page jumps and slider seeks.
//
// The clock rule: the sound track's reported position is the only playback clock. In media mode 0
// it arrives as WM_SOUND_POSITION from the speech track (every 100 ms of played sound); in media
// mode 1 the engine reads the panel video's position on every WM_MEDIA_TICK. The engine never
// measures time itself, and a row is due when its time text is not greater than the play clock
// text of the last accepted position, compared as byte strings. The playback speed changes only
// how fast that clock runs against real time: positions are track time at every speed.
//
// Positions are milliseconds. Everything runs on the UI thread.

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "player/engine/engine_interfaces.h"

namespace halvio {

class CPlaybackEngine {
public:
    struct Parts {
        IEngineDocument* document = nullptr;
        ISpeechTrack* speech = nullptr;
        IPanelVideo* video = nullptr;
        ILecturePanel* panel = nullptr;
        IDisplayView* view = nullptr;
        IPageBar* pages = nullptr;
        IPositionBar* positionBar = nullptr;
        IActiveObjects* active = nullptr;  // may be null: active rows are then passed over
    };
    // event names: play, stop, pause, continue, position, fire, pass, page, hold, release, end, speed.
    using TraceFn = std::function<void(const QString& event, const QJsonObject& fields)>;

    explicit CPlaybackEngine(Parts parts);

    void SetTrace(TraceFn trace) { trace_ = std::move(trace); }
    // Called after an operation changed what the commands' states are made of (the flags, the
    // open lecture, its track or the current page); position reports alone do not call it.
    void SetStateChanged(std::function<void()> changed) { stateChanged_ = std::move(changed); }
    void SetActiveObjects(IActiveObjects* active) { parts_.active = active; }
    // What the student is to do while a hold lasts (answer the quiz, wait for the movie, continue
    // after a web page or a link with Ctrl+Space); empty while nothing holds the lecture.
    QString HoldHint() const;
    // Called with the new HoldHint() whenever it changes: as a hold begins, before its window
    // appears, and as it ends.
    void SetHoldHintChanged(std::function<void(const QString&)> changed) {
        holdHintChanged_ = std::move(changed);
    }

    // Set by the open sequence.
    struct Track {
        int mediaMode = 0;
        bool soundReady = false;
        QString soundFilePath;
        bool mediaReady = false;
        QString mediaPath;
    };
    void SetTrack(const Track& track);
    const Track& track() const { return track_; }
    void SetLectureOpen(bool open);
    bool lectureOpen() const { return lectureOpen_; }

    // Commands.
    void Play();
    void Stop();
    void Pause();
    void Continue();
    void PreviousPage();
    void NextPage();

    // The walk.
    void Step();
    void StopStep();
    void SeekToPage(int ms);
    void SeekToText(const std::string& text);
    static int ParseTime(const std::string& text);
    void StopPageMedia();

    // The current page, 0-based; -1 while the page bar has no pages. The engine owns it: the page
    // bar, the contents selection and the view follow it.
    int currentPage() const { return page_; }
    // The pages of a lecture being opened, before they load: the page bar gets n tabs, and page 1
    // is the current page.
    void SetPageCount(int n);
    // The student's page jump (a tab, Previous, Next, a contents entry, a page link, printing):
    // limited to the pages there are, shown, and the lecture goes on from the page's start if it
    // ran. The same page again jumps to its start too.
    void GoToPage(int page);

    // The position slider's scroll codes (as the tool bar reports them).
    void OnSlider(SliderCode code);

    // The lecture's messages (WM_SOUND_*, WM_MEDIA_*, WM_REPLAY); returns true when handled.
    bool HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam);
    void OnSoundPosition(int ms);
    void OnSoundReset();
    void OnSoundEnd(int lengthMs);
    void OnReplay();
    void OnMediaTick();
    void OnMediaEnd();

    // The link popup of the display view holds the lecture while it is open.
    void SuspendForLink();
    void ResumeAfterLink();

    // Holding the track for an active object: mode 0 pauses and closes the speech track; mode 1
    // pauses the panel video.
    void HoldTrack();

    // Whether a command is enabled and checked now.
    CommandState State(LectureCommand c) const;

    // The playback state. Read by the view, the frame's command states and the active objects; only
    // the engine's own operations change it.
    struct Flags {
        bool playing = false;
        bool paused = false;
        bool flashShowing = false;
        bool videoObjectPlaying = false;
        bool webObjectActive = false;
        bool linkSuspended = false;
        bool quizShowing = false;
        bool busy = false;
        bool mediaClosing = false;
        bool seekPending = false;
        int seekTarget = 0;  // whole seconds
    };
    const Flags& flags() const { return flags_; }

    // The open sequence: from BeginOpen on the lecture counts as stopped and position reports do
    // not drive the walk; EndOpen lets them (after its Play, or when the player hands over to the
    // updater instead).
    void BeginOpen();
    void EndOpen();
    // The close sequence's first step: a media-mode-1 lecture ignores its media reports from now
    // on; playback stops, the page media stop and the panel's media closes.
    void StopForClose();

    // The holds of the active rows. Each sets its flag before any window appears, so that the
    // reports arriving meanwhile are ignored, and holds the track (HoldTrack). page and row name
    // the row that holds (0-based page), for the trace.
    // The quiz dialog is about to open; ReleaseQuizHold after it closed resumes the track at the
    // slider position (false when the speech track could not restart: the walk is then reset).
    // AbortQuizHold ends the hold without resuming, when the lecture closed under the dialog.
    void HoldForQuiz(int page, int row);
    bool ReleaseQuizHold();
    void AbortQuizHold();
    // A Flash window opens; released by WM_REPLAY, Play, Stop or Pause.
    void HoldForFlash(int page, int row);
    // A web object's browser opens. False when another web object already held the lecture (the
    // track stays held once; the caller replaces that object's browser).
    bool HoldForWeb(int page, int row);
    // A video object starts in the panel (media mode 0): the speech track pauses while the video
    // opens, and position reports do not drive the walk until EndVideoStart, which runs Play so
    // that speech and video go on together.
    void BeginVideoStart(int page, int row);
    void EndVideoStart();
    // The lecture stopped, paused or closed while the video opened: the start ends without Play.
    void AbandonVideoStart();

    // The speed 0.5..2.0, rounded to the nearest step of 0.25. A track playing in media mode 0 goes on
    // from the last reported position at the new speed. Traced as speed {rate}.
    void SetSpeed(double rate);
    double speed() const { return speed_; }
    // The speed a rate stands for: the nearest step of 0.25 within 0.5..2.0 (1.0 for no number).
    static double StepSpeed(double rate);

    int position() const { return position_; }
    void SetPosition(int ms) { position_ = ms; }
    bool TrackReady() const { return track_.mediaMode == 0 ? track_.soundReady : track_.mediaReady; }
    // The row the walk examines next (1 after every reset).
    int nextRow() const { return nextRow_; }

    // Resets everything a closed lecture leaves behind.
    void Reset();

    // Sends a trace event (the active objects use it for hold/fire).
    void Trace(const QString& event, const QJsonObject& fields = {}) const {
        if (trace_) trace_(event, fields);
    }

private:
    bool Held() const;
    // Play, with what started it for the trace of a released hold ("play", "continue", "replay").
    void PlayBy(const char* by);
    // Ends a Flash window, then a web object's or a link popup's hold; true when a web or link hold
    // ended (the track was already held by it). by: the command that ends them, for the trace.
    bool ReleaseWindowHolds(const char* by);
    void TraceHold(const char* kind, int page, int row);
    // The current page becomes page (limited to the page bar's pages), shown in the page bar.
    void ShowPage(int page);
    // A new current page: the jump of the student's choice, or the engine's own page flip.
    void PageChanged(bool byUser);
    // Tells the state observer when the commands' state changed since it was last told.
    void NotifyStateChanged();
    // The page jump's common part: page media stopped, the position moved to the page's start
    // (for the user's jumps), the contents entry selected, the view rescaled and repainted.
    void ShowSelectedPage(bool byUser);
    void FireRow(int page, int row, ObjectKind kind);
    const std::string& StartTime(int page) const;

    Parts parts_;
    TraceFn trace_;
    Track track_;
    Flags flags_;
    bool lectureOpen_ = false;
    int position_ = 0;
    double speed_ = 1.0;
    int page_ = -1;
    int pageCount_ = 0;  // the page bar's pages
    std::function<void()> stateChanged_;
    std::function<void(const QString&)> holdHintChanged_;
    QString toldHoldHint_;
    void NotifyHoldHint();
    // What the commands' states are made of.
    struct StateKey {
        bool lectureOpen = false;
        bool trackReady = false;
        bool playing = false;
        bool paused = false;
        bool webObjectActive = false;
        bool linkSuspended = false;
        int page = -1;
        int pageCount = 0;
        bool operator==(const StateKey&) const = default;
    };
    class StateGuard;
    std::optional<StateKey> toldState_;  // what the observer was last told of

    int nextRow_ = 1;
    // Counts the walk's resets: a firing that ran a dialog in which the walk was reset (a failed
    // restart, Stop, a page jump, the lecture closing) ends the step that fired it.
    unsigned walkResets_ = 0;
    bool pageRepainted_ = false;
    std::optional<std::pair<int, int>> lastFired_;
    std::optional<std::pair<int, int>> lastShown_;
    // Rows of the current page that fell due since the view last repainted for the walk: what the
    // next invalidation covers.
    std::vector<int> dueUnshown_;
};

}  // namespace halvio
