/*
 * Runs one lecture on a single clock: the track's reports move the position, and the position
 * decides which rows fire and when the page turns. With media mode 0 the clock is the speech
 * track's position message, with mode 1 the lecture video's tick. Both reach Step through
 * HandleMessage. Quizzes, Flash, web pages, links and video objects hold the track by a flag each
 * while playing stays true, and reports arriving during a hold are dropped. Play resumes from the
 * position bar's slider, so a seek must move the slider before Play is called.
 */
#include "player/engine/playback_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/message_sink.h"
#include "player/document/play_clock.h"

namespace halvio {

namespace {

// StartTime returns a reference, so its empty answer needs an object that outlives the call.
const std::string kEmpty;

// Row texts may hold a zero byte; the comparison stops there, as a C string comparison does.
bool TextGreater(const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) > 0; }

// Integer division drops the remainder: 12345 gives 12300.
int RoundDown100(int ms) { return ms / 100 * 100; }

}  // namespace

// Tells the state observer, once the operation it guards is over, whether the commands' state
// changed. Operations nest; only a change is told.
class CPlaybackEngine::StateGuard {
public:
    // A nested operation reports when its own guard ends, so the observer can see a state between
    // two steps. A user's page jump during play tells of the stop first and then of the new play.
    explicit StateGuard(CPlaybackEngine* engine) : engine_(engine) {}
    ~StateGuard() { engine_->NotifyStateChanged(); }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

private:
    CPlaybackEngine* engine_;
};

CPlaybackEngine::CPlaybackEngine(Parts parts) : parts_(parts) {}

// The hints are tried in a fixed order, so a quiz over a link hold shows the quiz text. A plain
// pause and a video object's hold have no hint of their own.
QString CPlaybackEngine::HoldHint() const {
    if (!lectureOpen_ || !flags_.playing) return {};
    if (flags_.quizShowing) return QStringLiteral("퀴즈에 답하면 강의가 이어집니다.");
    if (flags_.flashShowing) return QStringLiteral("플래시 동영상이 끝나면 강의가 이어집니다.");
    if (flags_.webObjectActive)
        return QStringLiteral("웹 페이지를 다 보았으면 Ctrl+Space를 눌러 강의를 계속 진행하십시오.");
    if (flags_.linkSuspended)
        return QStringLiteral("링크를 다 보았으면 Ctrl+Space를 눌러 강의를 계속 진행하십시오.");
    return {};
}

// The new hint is stored before the callback runs, so a callback that leads back here finds
// nothing changed and does not call itself again.
void CPlaybackEngine::NotifyHoldHint() {
    const QString hint = HoldHint();
    if (hint == toldHoldHint_) return;
    toldHoldHint_ = hint;
    if (holdHintChanged_) holdHintChanged_(hint);
}

// The play position is not part of the key, so the stream of position reports does not wake the
// observer; a page turn does.
void CPlaybackEngine::NotifyStateChanged() {
    NotifyHoldHint();
    const StateKey now{lectureOpen_,           TrackReady(),         flags_.playing, flags_.paused,
                       flags_.webObjectActive, flags_.linkSuspended, page_,          pageCount_};
    if (toldState_ == now) return;
    toldState_ = now;
    if (stateChanged_) stateChanged_();
}

void CPlaybackEngine::SetTrack(const Track& track) {
    StateGuard guard(this);
    track_ = track;
}

void CPlaybackEngine::SetLectureOpen(bool open) {
    StateGuard guard(this);
    lectureOpen_ = open;
}

// Playing is not asked here because it stays true during a hold. Callers that need a track that is
// actually running must test both.
bool CPlaybackEngine::Held() const {
    return flags_.paused || flags_.flashShowing || flags_.videoObjectPlaying || flags_.linkSuspended ||
           flags_.webObjectActive || flags_.quizShowing;
}

// The start time is the time of row 0. A page that is out of range or has no rows gives the empty
// text, which sorts before every clock text, so such a page counts as already due: Step turns to
// it at once and SeekToPage does not stop before it.
const std::string& CPlaybackEngine::StartTime(int page) const {
    if (page < 0 || page >= parts_.document->PageCount() || parts_.document->RowCount(page) == 0)
        return kEmpty;
    return parts_.document->RowTime(page, 0);
}

void CPlaybackEngine::Play() { PlayBy("play"); }

// Starts a stopped lecture or ends a hold or pause. The holds' windows are released first, then
// position and page are taken from the slider, and then the track of the current media mode is
// started. The text in by goes only into the trace, naming who ended the hold.
void CPlaybackEngine::PlayBy(const char* by) {
    StateGuard guard(this);
    if (!TrackReady()) return;
    bool fromHold = false;
    if (!flags_.playing) {
        if (flags_.paused || flags_.flashShowing) return;
    } else {
        // A quiz is not in this list: with nothing but a quiz showing, Play returns here and the
        // quiz keeps its hold until ReleaseQuizHold or AbortQuizHold.
        if (!flags_.paused && !flags_.flashShowing && !flags_.videoObjectPlaying && !flags_.linkSuspended &&
            !flags_.webObjectActive)
            return;  // already running
        fromHold = true;
        ReleaseWindowHolds(by);
    }

    // The slider counts, not the last reported position, so a slider moved while paused or stopped
    // takes effect. For a video the seek target is cut to whole seconds: a slider at 12345 gives
    // position 12300 and target 12.
    position_ = RoundDown100(parts_.positionBar->SliderPosition());
    if (track_.mediaMode == 1) flags_.seekTarget = position_ / 1000;
    SeekToPage(position_);
    if (fromHold) {
        if (flags_.videoObjectPlaying)
            Trace("release", {{"kind", "video"}, {"by", by}, {"position", position_}});
        flags_.videoObjectPlaying = false;
        flags_.paused = false;
        flags_.flashShowing = false;
        flags_.linkSuspended = false;
    }
    StopPageMedia();

    if (track_.mediaMode == 0) {
        parts_.speech->QVASetRate(1);
        if (!parts_.speech->QVAPlayInit()) {
            ShowMessage(QStringLiteral("음악카드 재생 초기화 실패 - QVAPlayInit() error"));
            StopStep();
            return;
        }
        parts_.speech->QVAOpen(track_.soundFilePath);
        parts_.speech->QVAPlayFrom(static_cast<unsigned>(position_));
    } else {
        // StopForClose sets this flag and Reset clears it; in between, a late Play must not open
        // the lecture video again.
        if (flags_.mediaClosing) return;
        if (parts_.video->IsVideoShown()) {
            flags_.seekPending = false;
            parts_.video->SeekVideo(flags_.seekTarget);
            parts_.video->ResumeVideo();
        }
        // Asked again rather than in an else branch, so a video that is gone after the seek and
        // resume is opened anew. A newly opened video is not sought here; the pending flag leaves
        // that to the first media tick.
        if (!parts_.video->IsVideoShown()) {
            parts_.video->SetVideoNotify(WM_MEDIA_TICK, 100, true);
            parts_.video->OpenVideo(track_.mediaPath);
            flags_.seekPending = true;
        }
        parts_.panel->ShowPanelBar();
    }
    flags_.playing = true;
    flags_.paused = false;
    flags_.videoObjectPlaying = false;
    Trace("play", {{"position", position_}});
}

// Rounds to the nearest quarter and keeps it between 0.5 and 2.0: 1.3 becomes 5.2, then 5, then
// 1.25, while 3.0 becomes 12, is cut to 8 and gives 2.0. A rate that is not finite gives normal
// speed.
double CPlaybackEngine::StepSpeed(double rate) {
    if (!std::isfinite(rate)) return 1.0;
    return std::clamp(std::round(rate * 4.0), 2.0, 8.0) / 4.0;
}

void CPlaybackEngine::SetSpeed(double rate) {
    StateGuard guard(this);
    const double speed = StepSpeed(rate);
    // Comparing doubles exactly works because StepSpeed yields quarters, which a double holds
    // without rounding.
    if (speed == speed_) return;
    speed_ = speed;
    parts_.speech->QVASetSpeed(speed_);
    parts_.video->SetVideoRate(speed_);
    Trace("speed", {{"rate", speed_}});
    // A running track restarts where it was heard last; held or paused ones pick the speed up when
    // they play again.
    if (track_.mediaMode == 0 && flags_.playing && !Held() && track_.soundReady)
        parts_.speech->QVAPlayFrom(static_cast<unsigned>(position_));
}

// A speech track is closed as well as paused, so whoever ends the hold must initialise and open it
// again. A lecture video stays open and needs only a resume.
void CPlaybackEngine::HoldTrack() {
    if (track_.mediaMode == 0) {
        parts_.speech->QVAPause();
        parts_.speech->QVAClose();
    } else if (parts_.video->IsVideoShown()) {
        parts_.video->PauseVideo();
    }
}

// True means a web or link hold ended, whose track is already held, so Stop and Pause need not
// hold it again. Ending a Flash hold alone gives false. A web hold returns before the link flag is
// looked at, which is why the callers clear that flag themselves.
bool CPlaybackEngine::ReleaseWindowHolds(const char* by) {
    if (flags_.flashShowing) {
        if (parts_.active) parts_.active->DestroyFlashWindow();
        flags_.flashShowing = false;
        Trace("release", {{"kind", "flash"}, {"by", by}, {"position", position_}});
    }
    if (flags_.webObjectActive) {
        // Cleared before the browser goes, so a call back into the engine while the window is
        // destroyed finds the hold over.
        flags_.webObjectActive = false;
        if (parts_.active) parts_.active->DestroyActiveWebBrowser();
        Trace("release", {{"kind", "web"}, {"by", by}, {"position", position_}});
        return true;
    }
    if (flags_.linkSuspended) {
        flags_.linkSuspended = false;
        Trace("release", {{"kind", "link"}, {"by", by}, {"position", position_}});
        return true;
    }
    return false;
}

// Pages count from 0 in the engine and from 1 in the trace. A negative row means the hold belongs
// to no row, as with a link.
void CPlaybackEngine::TraceHold(const char* kind, int page, int row) {
    QJsonObject fields{{"kind", kind}, {"page", page + 1}, {"position", position_}};
    if (row >= 0) fields.insert("row", row);
    Trace("hold", fields);
    NotifyHoldHint();  // before the hold's window appears
}

void CPlaybackEngine::Stop() {
    StateGuard guard(this);
    if (!TrackReady() || !flags_.playing) return;
    if (!ReleaseWindowHolds("stop") && !flags_.paused) HoldTrack();
    // The flags are cleared before StopStep, which stops the page's media only when the lecture is
    // not paused.
    flags_.playing = false;
    flags_.paused = false;
    flags_.linkSuspended = false;
    StopStep();
    StopPageMedia();
    Trace("stop", {{"position", position_}});
}

void CPlaybackEngine::Pause() {
    StateGuard guard(this);
    if (!TrackReady() || !flags_.playing) return;
    if (flags_.paused) {
        Play();  // Pause toggles
        return;
    }
    if (!ReleaseWindowHolds("pause") && track_.mediaMode == 0) {
        parts_.speech->QVAPause();
        parts_.speech->QVAClose();
    }
    // Set before StopStep so that the page's own media are not stopped by a pause.
    flags_.paused = true;
    flags_.linkSuspended = false;
    StopStep();
    if (track_.mediaMode == 1 && parts_.video->IsVideoShown()) parts_.video->PauseVideo();
    Trace("pause", {{"position", position_}});
}

void CPlaybackEngine::Continue() {
    StateGuard guard(this);
    if ((flags_.webObjectActive || flags_.linkSuspended) && flags_.playing) {
        Trace("continue", {{"position", position_}});
        StopPageMedia();
        PlayBy("continue");
    }
}

void CPlaybackEngine::PreviousPage() { GoToPage(page_ - 1); }
void CPlaybackEngine::NextPage() { GoToPage(page_ + 1); }

// Sets the row walk back to row 1 and forgets what was shown. Raising the counter tells a Step
// still waiting in FireRow that its walk is no longer valid.
void CPlaybackEngine::StopStep() {
    ++walkResets_;
    pageRepainted_ = false;
    nextRow_ = 1;
    // With a speech track the shown video is a page object and is closed. In mode 1 it is the
    // lecture itself and must stay.
    if (track_.mediaMode == 0 && parts_.video->IsVideoShown()) parts_.video->CloseVideo();
    if (!flags_.paused) parts_.view->StopPageMedia(page_);
    parts_.view->RepaintNow();
    lastShown_.reset();
    dueUnshown_.clear();
}

// Fires the rows of the current page that have fallen due since the last report, in row order.
// With rows 1 and 2 due and row 3 later, both fire, the next row is 3, and the next report starts
// there. The walk stops at the first enabled row that is not due, even if a later row has an
// earlier time.
void CPlaybackEngine::Step() {
    if (!pageRepainted_) {
        pageRepainted_ = true;
        parts_.view->RepaintNow();
    }
    const int pages = parts_.document->PageCount();
    const int last = pages - 1;
    // Kept in a local because firing a row can run a dialog that changes the current page; the
    // check after FireRow compares the two.
    const int page = page_;
    if (page < 0 || page >= pages) return;
    lastFired_.reset();
    const std::string clock = PlayClockText(position_);

    for (;;) {
        if (nextRow_ >= parts_.document->RowCount(page)) {
            // Page flip: at most one per report, when the next page's start time has come.
            if (page >= last) break;
            // Reached only when the page's rows are all done. After a jump over several pages,
            // each report turns one page and the following reports catch up.
            if (TextGreater(StartTime(page + 1), clock)) break;
            parts_.view->StopPageMedia(page);
            ShowPage(page + 1);
            PageChanged(false);
            nextRow_ = 1;
            pageRepainted_ = false;
            dueUnshown_.clear();
            parts_.view->UpdateScrollSizes();
            parts_.view->Invalidate();
            Trace("page", {{"page", page + 2}, {"by", "engine"}});
            return;
        }
        const int row = nextRow_;
        if (!parts_.document->RowEnabled(page, row) || !flags_.playing) {
            ++nextRow_;
            continue;
        }
        if (TextGreater(parts_.document->RowTime(page, row), clock)) break;
        // The row counts as done before it fires, so a message shown while firing cannot make
        // a later report fire it twice.
        ++nextRow_;
        dueUnshown_.push_back(row);
        const unsigned resets = walkResets_;
        FireRow(page, row, parts_.document->RowKind(page, row));
        // The walk was reset while the row fired (a quiz whose track could not restart, or a
        // Stop, page jump or close in its dialog): the rows from row 1 on must wait for the next
        // report, or the same quiz would show again at once, for ever.
        if (walkResets_ != resets || page_ != page) return;
    }
    // Only what fell due changes on the page: the rest is not painted again.
    if (lastFired_ && lastFired_ != lastShown_) {
        // Rows that fell due without setting lastFired_, such as video objects, stay in the list
        // and are painted with the next row that does.
        parts_.view->InvalidateRows(page, dueUnshown_);
        dueUnshown_.clear();
        lastShown_ = lastFired_;
    }
}

// Quiz, Flash and web rows go to the active object handler, and so does a video row while speech
// is the track. In mode 1 a video row is just scrolled into view like text. A row the handler
// declines, or that has no handler, is traced as passed and still counts as done.
void CPlaybackEngine::FireRow(int page, int row, ObjectKind kind) {
    const bool active = kind == ObjectKind::Quiz || kind == ObjectKind::Flash || kind == ObjectKind::Web ||
                        (kind == ObjectKind::Video && track_.mediaMode == 0);
    const QJsonObject fields{{"page", page + 1},
                             {"row", row},
                             {"kind", static_cast<int>(kind)},
                             {"time", QString::fromStdString(parts_.document->RowTime(page, row))},
                             {"position", position_}};
    if (!active) {
        Trace("fire", fields);
        parts_.view->ScrollToObject(page, row);
        lastFired_ = {page, row};
        return;
    }
    if (!parts_.active) {
        Trace("pass", fields);
        return;
    }
    if (parts_.active->Fire(page, row, kind)) {
        Trace("fire", fields);
        if (kind != ObjectKind::Video && kind != ObjectKind::Flash) lastFired_ = {page, row};
    } else {
        Trace("pass", fields);
    }
}

void CPlaybackEngine::StopPageMedia() { parts_.view->StopPageMedia(-1); }

int CPlaybackEngine::ParseTime(const std::string& text) { return ParseTimeText(text); }

// The video takes seconds, so 12300 ms is sought as 12.3. A speech track is not moved here; the
// next Play starts it from the slider.
void CPlaybackEngine::SeekToText(const std::string& text) {
    position_ = ParseTime(text);
    parts_.positionBar->SetPosition(position_);
    if (track_.mediaMode == 1 && parts_.video->IsVideoShown()) parts_.video->SeekVideo(position_ * 0.001);
}

// Takes the page before the first one that starts later than ms. With starts at 0, 10 and 20
// seconds, 15 seconds stops at index 2 and selects page 1; 25 seconds finds no later start and
// keeps the last page.
void CPlaybackEngine::SeekToPage(int ms) {
    const std::string clock = PlayClockText(ms);
    const int pages = parts_.document->PageCount();
    if (pages <= 0) return;
    int select = pages - 1;
    for (int i = 0; i < pages; ++i) {
        if (TextGreater(StartTime(i), clock)) {
            select = i <= 1 ? 0 : i - 1;
            break;
        }
    }
    const int shown = page_;
    ShowPage(select);
    // A seek that lands on another page takes the contents selection with it.
    if (page_ != shown) parts_.panel->SelectContentsEntry(page_ + 1);
    parts_.view->Invalidate();
}

void CPlaybackEngine::SetPageCount(int n) {
    StateGuard guard(this);
    pageCount_ = std::max(n, 0);
    parts_.pages->SetPageCount(pageCount_);
    ShowPage(0);
}

void CPlaybackEngine::GoToPage(int page) {
    StateGuard guard(this);
    ShowPage(page);
    PageChanged(true);
}

// Page numbers outside the range are clamped, so going back from the first page stays there.
// Without pages the current page is -1.
void CPlaybackEngine::ShowPage(int page) {
    page_ = pageCount_ > 0 ? std::clamp(page, 0, pageCount_ - 1) : -1;
    parts_.pages->ShowPage(page_);
}

// While playing, a user's jump stops the track, moves the slider to the page's start and plays
// from there. A turn made by Step leaves the track running. The busy flag turns away a second page
// change that arrives meanwhile.
void CPlaybackEngine::PageChanged(bool byUser) {
    if (parts_.document->PageCount() == 0 || page_ < 0) return;
    if (flags_.playing && !flags_.paused) {
        if (flags_.busy) return;
        // The lecture continues from the start of the chosen page.
        flags_.busy = true;
        if (byUser) Stop();
        ShowSelectedPage(byUser);
        flags_.busy = false;
        if (byUser) Play();
        return;
    }
    ShowSelectedPage(byUser);
}

void CPlaybackEngine::ShowSelectedPage(bool byUser) {
    StopPageMedia();
    const int page = page_;
    if (byUser) {
        Trace("page", {{"page", page + 1}, {"by", "user"}});
        SeekToText(StartTime(page));
    }
    parts_.panel->SelectContentsEntry(page + 1);
    parts_.view->UpdateScrollSizes();
    parts_.view->Invalidate();
}

// Works only while stopped or paused. Dragging just snaps the slider to 100 ms steps; the page
// follows when the drag ends. The stored position is left alone, since Play reads the slider.
void CPlaybackEngine::OnSlider(SliderCode code) {
    StateGuard guard(this);
    if (!lectureOpen_ || !TrackReady() || (flags_.playing && !flags_.paused)) return;
    if (code != SliderCode::PageLeft && code != SliderCode::PageRight && code != SliderCode::ThumbTrack &&
        code != SliderCode::EndTrack)
        return;
    const int ms = RoundDown100(parts_.positionBar->SliderPosition());
    parts_.positionBar->SetPosition(ms);
    if (code == SliderCode::EndTrack) {
        StopPageMedia();
        SeekToPage(ms);
    }
}

bool CPlaybackEngine::HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
    StateGuard guard(this);
    switch (message) {
        case WM_SOUND_POSITION:
            // A report of the play before a seek would move the lecture back to where it was.
            if (lParam != 0 && static_cast<unsigned>(lParam) != parts_.speech->QVAPlayId()) return true;
            OnSoundPosition(static_cast<int>(wParam));
            return true;
        case WM_SOUND_RESET:
            OnSoundReset();
            return true;
        case WM_SOUND_END:
            OnSoundEnd(static_cast<int>(wParam));
            return true;
        case WM_REPLAY:
            OnReplay();
            return true;
        case WM_MEDIA_TICK:
            OnMediaTick();
            return true;
        case WM_MEDIA_END:
            OnMediaEnd();
            return true;
        default:
            return false;
    }
}

// While busy, the slider and position still follow the sound, but no row fires.
void CPlaybackEngine::OnSoundPosition(int ms) {
    StateGuard guard(this);
    if (!flags_.playing || Held()) return;
    parts_.positionBar->SetPosition(ms);
    position_ = ms;
    Trace("position", {{"ms", ms}});
    if (!flags_.busy) Step();
}

void CPlaybackEngine::OnSoundReset() {
    StateGuard guard(this);
    parts_.positionBar->SetPosition(0);
    position_ = 0;
    StopStep();
}

void CPlaybackEngine::OnSoundEnd(int lengthMs) {
    StateGuard guard(this);
    flags_.playing = false;
    flags_.paused = false;
    StopStep();
    Trace("end", {{"ms", lengthMs}, {"position", position_}});
}

void CPlaybackEngine::OnReplay() {
    StateGuard guard(this);
    // Play ends the Flash hold (the window goes) and restarts the track; with the flag cleared
    // first, Play would find the lecture running and leave the track held.
    if (flags_.flashShowing) PlayBy("replay");
}

void CPlaybackEngine::OnMediaTick() {
    StateGuard guard(this);
    if (track_.mediaMode != 1 || flags_.mediaClosing || !flags_.playing || Held()) return;
    const int d = parts_.video->GetVideoDurationMs();
    const int p = parts_.video->GetVideoPositionMs();
    // A stream of unknown length reads 0 = 0 while it starts: only a shown video's length counts,
    // or, once the panel closed its ended video, nothing at all.
    if (d == p && (d > 0 || !parts_.video->IsVideoShown())) {
        if (parts_.video->IsVideoShown()) parts_.video->CloseVideo();
        flags_.playing = false;
        flags_.paused = false;
        StopStep();
        Trace("end", {{"ms", d}, {"position", position_}});
    } else if (flags_.seekPending) {
        // The first tick after opening carries out the seek PlayBy left pending and gives the bar
        // its length. A target of 12 puts the slider at 12000. No row fires on this tick, so the
        // position from before the seek cannot trigger any.
        parts_.video->SeekVideo(flags_.seekTarget);
        flags_.seekPending = false;
        parts_.positionBar->SetLength(d);
        parts_.positionBar->SetPosition(flags_.seekTarget * 1000);
    } else {
        parts_.positionBar->SetPosition(p);
        position_ = p;
        Trace("position", {{"ms", p}});
        Step();
    }
}

// With a speech track this is the end of a page's video object, and Play restarts the sound if the
// object still held it. In mode 1 it is the end of the lecture.
void CPlaybackEngine::OnMediaEnd() {
    StateGuard guard(this);
    if (track_.mediaMode == 0) {
        if (parts_.video->IsVideoShown()) parts_.video->CloseVideo();
        if (flags_.videoObjectPlaying) Play();
        return;
    }
    if (parts_.video->IsVideoShown()) parts_.video->CloseVideo();
    if (!flags_.mediaClosing) {
        flags_.playing = false;
        flags_.paused = false;
        StopStep();
    }
}

void CPlaybackEngine::BeginOpen() {
    StateGuard guard(this);
    flags_.playing = flags_.paused = flags_.flashShowing = flags_.linkSuspended = flags_.videoObjectPlaying =
        false;
    flags_.busy = true;
}

void CPlaybackEngine::EndOpen() {
    StateGuard guard(this);
    flags_.busy = false;
}

void CPlaybackEngine::StopForClose() {
    StateGuard guard(this);
    // Set first, so that an end message or a Play arriving during the close neither resets the
    // walk nor reopens the video.
    if (track_.mediaMode == 1) flags_.mediaClosing = true;
    if (parts_.active) parts_.active->CloseActiveWindows();
    Stop();
    // Stop returns early when nothing is playing, so the page media are stopped here for that case
    // too.
    StopPageMedia();
    if (flags_.mediaClosing) parts_.video->CloseVideo();
}

// The flag goes up before the track is held, so a position report arriving in between is already
// dropped.
void CPlaybackEngine::HoldForQuiz(int page, int row) {
    StateGuard guard(this);
    flags_.quizShowing = true;
    HoldTrack();
    TraceHold("quiz", page, row);
}

// Restarts the speech itself because Play would take the lecture for running and return. False
// means the sound could not be initialised; StopStep has then reset the walk, which makes the
// waiting Step return.
bool CPlaybackEngine::ReleaseQuizHold() {
    StateGuard guard(this);
    flags_.quizShowing = false;
    if (track_.mediaMode == 1) {
        Trace("release", {{"kind", "quiz"}, {"by", "answer"}, {"position", position_}});
        if (parts_.video->IsVideoShown()) parts_.video->ResumeVideo();
        return true;
    }
    position_ = RoundDown100(parts_.positionBar->SliderPosition());
    Trace("release", {{"kind", "quiz"}, {"by", "answer"}, {"position", position_}});
    SeekToPage(position_);
    StopPageMedia();
    parts_.speech->QVASetRate(1);
    if (!parts_.speech->QVAPlayInit()) {
        ShowMessage(QStringLiteral("음악카드 재생 초기화 실패 - QVAPlayInit() error"));
        StopStep();
        return false;
    }
    parts_.speech->QVAOpen(track_.soundFilePath);
    parts_.speech->QVAPlayFrom(static_cast<unsigned>(position_));
    return true;
}

// Ends the hold without restarting the track, for a quiz that ends by a stop instead of an answer.
// Does nothing when no quiz is showing.
void CPlaybackEngine::AbortQuizHold() {
    StateGuard guard(this);
    if (!flags_.quizShowing) return;
    flags_.quizShowing = false;
    Trace("release", {{"kind", "quiz"}, {"by", "stop"}, {"position", position_}});
}

void CPlaybackEngine::HoldForFlash(int page, int row) {
    StateGuard guard(this);
    flags_.flashShowing = true;
    HoldTrack();
    TraceHold("flash", page, row);
}

// Returns false, changing nothing, when a web page already holds the lecture.
bool CPlaybackEngine::HoldForWeb(int page, int row) {
    StateGuard guard(this);
    if (flags_.webObjectActive) return false;
    flags_.webObjectActive = true;
    HoldTrack();
    TraceHold("web", page, row);
    return true;
}

// Must be followed by EndVideoStart or AbandonVideoStart, which clear the busy flag. It closes the
// speech directly, as FireRow hands over video rows only when speech is the track.
void CPlaybackEngine::BeginVideoStart(int page, int row) {
    StateGuard guard(this);
    flags_.videoObjectPlaying = true;
    parts_.speech->QVAPause();
    parts_.speech->QVAClose();
    flags_.busy = true;
    TraceHold("video", page, row);
}

// Busy is cleared first so that the rows can fire again once Play has ended the video hold and
// restarted the sound.
void CPlaybackEngine::EndVideoStart() {
    StateGuard guard(this);
    flags_.busy = false;
    Play();
}

// Drops the hold but does not restart the sound that BeginVideoStart closed.
void CPlaybackEngine::AbandonVideoStart() {
    StateGuard guard(this);
    flags_.busy = false;
    flags_.videoObjectPlaying = false;
}

void CPlaybackEngine::SuspendForLink() {
    StateGuard guard(this);
    if (!flags_.playing || flags_.paused || flags_.linkSuspended || flags_.webObjectActive) return;
    flags_.linkSuspended = true;
    HoldTrack();
    TraceHold("link", page_, -1);
}

// A web page that is still active keeps the lecture held; only the link's share of the hold ends.
void CPlaybackEngine::ResumeAfterLink() {
    StateGuard guard(this);
    if (!flags_.webObjectActive)
        Play();
    else
        flags_.linkSuspended = false;
}

CommandState CPlaybackEngine::State(LectureCommand c) const {
    CommandState s;
    const bool ready = TrackReady();
    const int page = page_;
    const int last = parts_.document ? parts_.document->PageCount() - 1 : -1;
    switch (c) {
        case LectureCommand::Play:
            s.enabled = lectureOpen_;
            s.checked = ready && flags_.playing && !flags_.paused;
            break;
        case LectureCommand::Stop:
            s.enabled = lectureOpen_;
            s.checked = ready && !flags_.playing;
            break;
        case LectureCommand::Pause:
            s.enabled = lectureOpen_;
            if (ready) s.checked = flags_.paused;
            break;
        case LectureCommand::Continue:
            s.enabled = lectureOpen_ && (flags_.webObjectActive || flags_.linkSuspended);
            break;
        case LectureCommand::PreviousPage:
            s.enabled = lectureOpen_ && page > 0 && page <= last;
            break;
        case LectureCommand::NextPage:
            // With no pages both values are -1, so the command stays disabled.
            s.enabled = lectureOpen_ && page < last;
            break;
        case LectureCommand::Print:
            s.enabled = lectureOpen_ && !flags_.playing && !flags_.paused;
            break;
        case LectureCommand::Close:
            s.enabled = lectureOpen_;
            break;
    }
    return s;
}

// The speed and the page count are kept: the chosen speed carries over to the next lecture, and
// SetPageCount renews the pages. Clearing the flags also ends the closing state that blocks a
// video from opening.
void CPlaybackEngine::Reset() {
    StateGuard guard(this);
    flags_ = Flags{};
    track_ = Track{};
    lectureOpen_ = false;
    position_ = 0;
    nextRow_ = 1;
    pageRepainted_ = false;
    lastFired_.reset();
    lastShown_.reset();
    dueUnshown_.clear();
}

}  // namespace halvio
