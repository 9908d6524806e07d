/*
 * Connects the open lecture with the main window and passes control between them. Commands, slider
 * moves and window messages go to the engine or the session; what these report comes back through
 * one trace function that feeds the trace, the listeners, the resume bookkeeping and the web
 * warm-up. A seek works through the play bar's slider and needs playback at a standstill, so a
 * running lecture is paused around it. Opening and closing follow a fixed order: whoever follows
 * the old lecture is told while the session still has it.
 */
#include "player/app/lecture_controller.h"

#include <QAccessible>

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/settings.h"
#include "platform/ui/announcer.h"
#include "player/app/active_objects.h"
#include "player/app/announcements.h"
#include "player/app/main_frame.h"
#include "player/app/page_tool_bar.h"
#include "player/app/playback_tool_bar.h"
#include "player/app/trace.h"
#include "player/display/qv_display_form_view.h"
#include "player/display/web_profiles.h"
#include "player/panels/docking_dialog_bar.h"
#include "player/panels/lecture_info_dlg.h"
#include "update/update_check.h"

namespace halvio {

// Members are built in the order the header declares them, not the order written here. parts_
// comes before engine_ and session_ and is given references to both while they do not exist yet,
// so its constructor may keep them but not use them. The engine and the session in turn take
// pointers out of the finished parts_. Moving one of these declarations breaks that.
CLectureController::CLectureController(CMainFrame* frame, CLectureInfoDlg* panel, CQVDisplayFormView* view,
                                       Trace* trace, const QString& unpackFolder, bool unattended)
    : frame_(frame),
      panel_(panel),
      view_(view),
      trace_(trace),
      parts_(frame, panel, view, qva_, this, session_, engine_),
      engine_({&pages_, parts_.speech(), parts_.video(), parts_.panel(), parts_.view(), frame->pageToolBar(),
               frame->playbackToolBar(), nullptr}),
      session_({&doc_, &engine_, parts_.speech(), parts_.video(), parts_.panel(), parts_.view(),
                frame->pageToolBar(), frame->playbackToolBar(), parts_.frame()},
               unpackFolder),
      resume_(Settings::Load().resumeMode, CResumeStore::DefaultFilePath(), session_, engine_,
              {[frame] { return int(frame->playbackToolBar()->length()); },
               [frame] { frame->UpdateCommandUI(); }}),
      warmUp_(pages_, engine_,
              {[] {
                   // The profiles are looked up at each call; without an instance the preparation
                   // is skipped.
                   if (CWebProfiles* web = CWebProfiles::Instance()) web->PrepareFlashPage();
               },
               [] {
                   if (CWebProfiles* web = CWebProfiles::Instance()) web->DropPreparedPage();
               },
               [](bool flash, bool web) {
                   if (CWebProfiles* profiles = CWebProfiles::Instance())
                       profiles->PrepareProfiles(flash, web);
               }}) {
    qva_.QVASetNotifyWindow(this);
    doc_.SetObserver(this);
    doc_.SetChildWindowFactory(view_);
    view_->SetDocument(&doc_);
    view_->SetViewState(this);
    view_->SetViewActions(this);
    // Resuming keeps its books from the same events the trace sees.
    auto traceFn = [this](const QString& event, const QJsonObject& fields) {
        // The trace and the listeners come first, so a listener that asks for the resume offer
        // sees it as it stood before this event. Events that the controller writes through
        // TraceEvent itself, such as "seek", reach neither resume_ nor warmUp_.
        TraceEvent(event, fields);
        resume_.OnEvent(event, fields);
        warmUp_.OnEvent(event, fields);
    };
    engine_.SetTrace(traceFn);
    engine_.SetStateChanged([frame] { frame->ScheduleCommandUpdate(); });
    engine_.SetHoldHintChanged([frame](const QString& hint) { frame->ShowHoldHint(hint); });
    session_.SetTrace(traceFn);
    session_.SetUpdateQuestion(
        [this](const QString& archive) { return frame_->updateCheck().AskPendingUpdate(archive); });
    active_ = std::make_unique<CActiveObjects>(
        CActiveObjects::Parts{&engine_, &doc_, &session_, view_, frame_, this, traceFn, unattended, panel,
                              qobject_cast<CDockingDialogBar*>(frame_->panelBar())});
    engine_.SetActiveObjects(active_.get());
    if (panel_) {
        connect(panel_, &CLectureInfoDlg::ContentsPageChosen, this,
                [this](int page) { engine_.GoToPage(page); });
        panel_->SetVideoHost(parts_.videoHost());
        connect(panel_, &CLectureInfoDlg::VideoOpened, this,
                [this](const QString& file, QSize size, double duration) {
                    TraceEvent("video", {{"file", file},
                                         {"width", size.width()},
                                         {"height", size.height()},
                                         {"duration", duration}});
                });
        connect(panel_, &CLectureInfoDlg::VideoFrameShown, this, [this](const QString& file) {
            TraceEvent("videoFrame", {{"file", file}});
        });
        connect(panel_, &CLectureInfoDlg::StreamPolled, this, [this](long state, int reopen) {
            TraceEvent("stream", {{"state", static_cast<int>(state)}, {"reopen", reopen}});
        });
    }
}

// The thread ends first, then the callbacks are taken back while the objects they lead to still
// exist. panel_ is a QPointer and may be null by now, as the docking bar owns the panel.
CLectureController::~CLectureController() {
    // The output thread posts to this object: end it before anything else goes.
    qva_.QVAPause();
    qva_.QVAClose();
    if (panel_) {
        panel_->SetVideoHost(nullptr);
        panel_->disconnect(this);
    }
    engine_.SetStateChanged(nullptr);
    engine_.SetHoldHintChanged(nullptr);
    // The engine outlives active_, so it gives up its pointer before the object goes.
    engine_.SetActiveObjects(nullptr);
    active_.reset();
    doc_.SetObserver(nullptr);
}

bool CLectureController::event(QEvent* e) {
    if (DispatchWindowMessage(*this, e)) return true;
    return QObject::event(e);
}

LRESULT CLectureController::WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) {
    engine_.HandleMessage(message, wParam, lParam);
    return 0;
}

void CLectureController::TraceEvent(const QString& event, const QJsonObject& fields) const {
    if (trace_) trace_->Write(event, fields);
    // A copy: a listener may remove itself.
    const auto listeners = listeners_;
    // Working from the copy, a listener that an earlier one removes during this event is still
    // called this once, and one added during it first hears the next event.
    for (const auto& [id, listener] : listeners) listener(event, fields);
    if (QAccessible::isActive()) Announce(frame_, AnnouncementFor(event, fields));
}

// The offer counts only while a lecture is open; the position is in milliseconds.
std::optional<int> CLectureController::ResumeOffer() const {
    if (!resume_.offer() || !session_.lectureOpen()) return std::nullopt;
    return resume_.offer()->positionMs;
}

void CLectureController::Resume() {
    if (!resume_.offer() || !session_.lectureOpen()) return;
    // Taken by value: the seek below raises events that reach resume_, which owns the offer.
    const ResumePoint point = *resume_.offer();
    const bool running = engine_.flags().playing && !engine_.flags().paused;
    SeekTo(point.positionMs);  // the pause around it keeps the point, as the offer still stands
    resume_.Resumed();
    // SeekTo has already restarted a lecture that ran, so Play is for a stopped one. A paused
    // lecture is moved to the point and stays paused.
    if (!running && !engine_.flags().playing) engine_.Play();
    TraceEvent("resume", {{"position", frame_->playbackToolBar()->SliderPosition()},
                          {"page", engine_.currentPage() + 1}});
    frame_->UpdateCommandUI();
}

// Does nothing without an open lecture and a ready track.
void CLectureController::SeekTo(int ms) {
    if (!session_.lectureOpen() || !engine_.TrackReady()) return;
    CPlaybackToolBar* bar = frame_->playbackToolBar();
    // The length is unsigned, so it is capped at INT_MAX before the cast; otherwise the upper
    // bound could turn negative. With a length of 60000, -500 becomes 0 and 75000 becomes 60000.
    ms = std::clamp(ms, 0, int(std::min<unsigned>(bar->length(), INT_MAX)));
    // The slider seeks only while the lecture stands still: pause around it, as a student would.
    const bool running = engine_.flags().playing && !engine_.flags().paused;
    if (running) engine_.Pause();
    bar->SetPosition(ms);
    // A drag followed by its release: the engine gets the same two codes as from the thumb itself.
    engine_.OnSlider(SliderCode::ThumbTrack);
    engine_.OnSlider(SliderCode::EndTrack);
    TraceEvent("seek", {{"position", bar->SliderPosition()}, {"page", engine_.currentPage() + 1}});
    // The flag is asked again because of the toggle: if the engine no longer stood paused, this
    // call would pause it.
    if (running && engine_.flags().paused) engine_.Pause();  // Pause toggles back to playing
}

void CLectureController::SeekBy(int deltaMs) {
    const bool stands = !engine_.flags().playing || engine_.flags().paused;
    // While it plays the slider follows the reports; standing, it may have been moved.
    const int from = stands ? frame_->playbackToolBar()->SliderPosition() : engine_.position();
    // No range check is needed here: at 4000 a step of -10000 asks for -6000, which SeekTo turns
    // into 0.
    SeekTo(from + deltaMs);
}

// A page starts at the time of its first row. Without a current page, or on a page without rows,
// the position stays as it is.
void CLectureController::SeekToPageStart() {
    const int page = engine_.currentPage();
    if (page < 0 || page >= pages_.PageCount() || pages_.RowCount(page) == 0) return;
    SeekTo(CPlaybackEngine::ParseTime(pages_.RowTime(page, 0)));
}

bool CLectureController::OpenLecture(const QString& path) {
    // The closing hook and the observer's empty text both come before the session opens the new
    // file, and both are left out when no lecture was open.
    if (hooks_.closing && session_.lectureOpen()) hooks_.closing();
    resume_.LectureOpening();
    warmUp_.LectureClosed();  // the rows read from now on belong to no lecture yet
    if (lectureObserver_ && session_.lectureOpen()) lectureObserver_(QString());
    const bool opened = session_.OpenLecture(path);
    // Before the opened hook and the observer, so that either of them asking ResumeOffer gets the
    // answer for this lecture.
    resume_.LectureOpened(opened, path);
    if (hooks_.opened) hooks_.opened(opened, path);
    if (lectureObserver_ && opened) lectureObserver_(path);
    if (const std::optional<ResumePoint>& offer = resume_.offer()) {
        // Pages count from 0 inside and from 1 in the trace: page 0 is written as 1.
        TraceEvent("resumeOffer", {{"position", offer->positionMs}, {"page", offer->page + 1}});
        if (resume_.resumesAtOnce()) Resume();
    }
    // The web engine starts, and a Flash row's page is prepared, shortly before such a row (warmUp_).
    warmUp_.LectureOpened();  // whatever lecture is open now, if any
    if (opened && panel_ && HasRowsOf(ObjectKind::Video)) panel_->PrepareVideo();
    return opened;
}

// Stops at the first match. A page without a list is passed over, and the scan begins at row 1, so
// row 0 does not count.
bool CLectureController::HasRowsOf(ObjectKind wanted) const {
    for (int page = 0; page < doc_.eventListCount(); ++page) {
        const CEventList* list = doc_.eventList(page);
        for (int row = 1; list && row < list->rowCount(); ++row)
            if (list->row(row).object->kind() == wanted) return true;
    }
    return false;
}

void CLectureController::CloseLecture() {
    // Called here whether or not a lecture is open, unlike in OpenLecture; the observer below
    // hears only of an open one.
    if (hooks_.closing) hooks_.closing();
    // Told before the session lets the lecture go, while its state can still be read; the warm-up
    // follows once it is closed.
    resume_.LectureClosing();
    if (lectureObserver_ && session_.lectureOpen()) lectureObserver_(QString());
    session_.CloseLecture();
    warmUp_.LectureClosed();
}

bool CLectureController::IsLectureOpen() const { return session_.lectureOpen(); }
double CLectureController::LectureVersion() const {
    return session_.lectureOpen() ? session_.state().version : 0;
}

void CLectureController::Run(LectureCommand command) {
    switch (command) {
        case LectureCommand::Play:
            engine_.Play();
            break;
        case LectureCommand::Stop:
            engine_.Stop();
            break;
        case LectureCommand::Pause:
            engine_.Pause();
            break;
        case LectureCommand::Continue:
            engine_.Continue();
            break;
        case LectureCommand::PreviousPage:
            engine_.PreviousPage();
            break;
        case LectureCommand::NextPage:
            engine_.NextPage();
            break;
        case LectureCommand::Close:
            // Not straight to the session, so that the hook, the resume bookkeeping and the
            // observer are told as well.
            CloseLecture();
            break;
        case LectureCommand::Print:
            view_->Print();
            break;
    }
}

CommandState CLectureController::State(LectureCommand command) const { return engine_.State(command); }

void CLectureController::GoToPage(int page) { engine_.GoToPage(page); }

// A standing lecture leaves the slider to the engine. While one plays, the moves are handled here,
// because a seek then needs the pause that SeekTo puts around it.
void CLectureController::OnSlider(SliderCode code) {
    const bool running = engine_.flags().playing && !engine_.flags().paused;
    if (!running || !session_.lectureOpen() || !engine_.TrackReady()) {
        // Playback may have stopped in the middle of a drag. The mark is dropped, so that a
        // release after playback starts again does not seek for the old drag.
        sliderDragged_ = false;
        engine_.OnSlider(code);
        return;
    }
    // While the lecture plays, a released thumb or a click beside it seeks as Left and Right do.
    CPlaybackToolBar* bar = frame_->playbackToolBar();
    switch (code) {
        case SliderCode::ThumbTrack:
            sliderDragged_ = true;
            // Only the bar follows the thumb here; nothing is sought until the release.
            bar->SetPosition(bar->SliderPosition());
            break;
        case SliderCode::PageLeft:
        case SliderCode::PageRight:
            SeekTo(bar->SliderPosition());
            break;
        // The mark is cleared before SeekTo runs, so any number of ThumbTrack codes and one
        // EndTrack make a single seek.
        case SliderCode::EndTrack:
            // The release after a click beside the thumb has sought already.
            if (std::exchange(sliderDragged_, false)) SeekTo(bar->SliderPosition());
            break;
        default:
            break;
    }
}

void CLectureController::SetSpeed(double rate) { engine_.SetSpeed(rate); }

// A fresh snapshot at each call, put together from the engine's flags, the session's state and the
// frame; nothing is cached.
ViewState CLectureController::CurrentViewState() const {
    const auto& f = engine_.flags();
    const LectureState& s = session_.state();
    ViewState v;
    // This is the frame's exit, not the end of a lecture.
    v.closing = frame_->exiting();
    v.lectureOpen = session_.lectureOpen();
    v.playing = f.playing;
    v.paused = f.paused;
    v.busy = f.busy;
    v.flashShowing = f.flashShowing;
    v.videoObjectPlaying = f.videoObjectPlaying;
    v.linkSuspended = f.linkSuspended;
    v.webObjectActive = f.webObjectActive;
    v.positionMs = engine_.position();
    v.pageWidth = s.pageWidth;
    v.pageHeight = s.pageHeight;
    v.logo = s.logo;
    v.lectureVersion = session_.lectureOpen() ? s.version : 0;
    v.lectureFolder = session_.lectureFolder();
    // A negative page, meaning none, reaches the view as 0; lectureOpen tells whether there is a
    // lecture behind it.
    v.currentPage = std::max(engine_.currentPage(), 0);
    return v;
}

void CLectureController::ShowZoom(const QString& text) { frame_->ShowZoom(text); }
void CLectureController::SuspendForLink() { engine_.SuspendForLink(); }
void CLectureController::ResumeAfterLink() { engine_.ResumeAfterLink(); }
void CLectureController::SelectPage(int index) { engine_.GoToPage(index); }

IDisplayView* CLectureController::displayView() const { return parts_.view(); }

void CLectureController::PageCountChanged(int pageCount) { engine_.SetPageCount(pageCount); }

// active_ can be null here: the constructor sets the observer before it makes active_, and the
// destructor clears the observer only after active_ is gone.
void CLectureController::DocumentCleared() {
    // The remembered web object went with the pages (its browser with it).
    if (active_) active_->ForgetDocument();
    view_->Invalidate();
}

}  // namespace halvio
