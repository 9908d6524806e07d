#include "player/app/lecture_controller.h"

#include <QDateTime>
#include <QDockWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "kob/dlg/kob_dlg.h"
#include "platform/codepage.h"
#include "platform/settings.h"
#include "player/app/active_objects.h"
#include "player/app/main_frame.h"
#include "player/app/page_tool_bar.h"
#include "player/app/playback_tool_bar.h"
#include "player/app/trace.h"
#include "player/app/update_check.h"
#include "player/display/qv_display_form_view.h"
#include "player/display/web_profiles.h"
#include "player/panels/docking_dialog_bar.h"
#include "player/panels/lecture_info_dlg.h"

namespace halvio {

namespace {

// Playback remembers its position this often (in lecture time), so that a player that is killed
// loses no more than this.
constexpr int kRememberEveryMs = 5000;
// A lecture within this of its end counts as finished: nothing to resume.
constexpr int kFinishedWithinMs = 2000;

}  // namespace

// The speech-track player as the engine drives it.
class CLectureController::Speech : public ISpeechTrack {
public:
    explicit Speech(CQVAPlayer& qva) : qva_(qva) {}
    void QVASetRate(int factor) override { qva_.QVASetRate(factor); }
    void QVASetSpeed(double speed) override { qva_.QVASetSpeed(speed); }
    bool QVAPlayInit() override { return qva_.QVAPlayInit(); }
    void QVAOpen(const QString& path) override { qva_.QVAOpen(path); }
    void QVAPlayFrom(unsigned ms) override { qva_.QVAPlayFrom(ms); }
    void QVAPause() override { qva_.QVAPause(); }
    void QVAClose() override { qva_.QVAClose(); }
    void QVASetFile(const QString& path) override { qva_.QVASetFile(path); }
    int QVAGetLength(const QString& path) override { return qva_.QVAGetLength(path); }

private:
    CQVAPlayer& qva_;
};

// The panel: its contents tree and its video part.
class CLectureController::Panel : public IPanelVideo {
public:
    Panel(CLectureInfoDlg* panel, CMainFrame* frame) : panel_(panel), frame_(frame) {}
    void SetVideoNotify(unsigned message, int periodMs, bool postPositions) override {
        if (panel_)
            panel_->SetVideoNotify(message, static_cast<unsigned>(std::max(periodMs, 0)), postPositions,
                                   frame_);
    }
    void OpenVideo(const QString& path) override {
        if (panel_) panel_->OpenVideo(path);
    }
    void PauseVideo() override {
        if (panel_) panel_->PauseVideo();
    }
    void ResumeVideo() override {
        if (panel_) panel_->ResumeVideo();
    }
    void SeekVideo(double seconds) override {
        if (panel_) panel_->SeekVideo(seconds);
    }
    int GetVideoPositionMs() override { return panel_ ? static_cast<int>(panel_->GetVideoPositionMs()) : 0; }
    int GetVideoDurationMs() override { return panel_ ? static_cast<int>(panel_->GetVideoDurationMs()) : 0; }
    void CloseVideo() override {
        if (panel_) panel_->CloseVideo();
    }
    bool IsVideoShown() const override { return panel_ && panel_->IsVideoShown(); }
    QSize GetVideoSize() const override {
        const QSize size = panel_ ? panel_->GetVideoSize() : QSize();
        return size.isEmpty() ? QSize() : size;
    }
    QString CurrentVideoFile() const override { return panel_ ? panel_->videoFileName() : QString(); }
    void SetVideoPosition(double seconds) override {
        if (panel_) panel_->SetVideoPosition(seconds);
    }
    void SetVideoRate(double rate) override {
        if (panel_) panel_->SetVideoRate(rate);
    }
    void SelectContentsEntry(int page) override {
        if (panel_) panel_->SelectContentsEntry(page);
    }
    void ShowPanelBar() override {
        if (frame_->panelBar() && frame_->panelBar()->isHidden()) frame_->panelBar()->show();
    }

private:
    QPointer<CLectureInfoDlg> panel_;
    CMainFrame* frame_;
};

// What the panel's video part asks of the frame: the lecture's media, its position, the docking
// bar and the stop command.
class CLectureController::VideoHost : public IPanelVideoHost {
public:
    explicit VideoHost(CLectureController* owner) : owner_(owner) {}
    int LectureMediaMode() const override {
        return owner_->session_.lectureOpen() ? owner_->session_.state().mediaMode : 0;
    }
    QString LectureMediaLocation() const override {
        return owner_->session_.lectureOpen() ? Cp949ToQString(owner_->session_.state().mediaLocation)
                                              : QString();
    }
    int LecturePositionSeconds() const override { return owner_->engine_.position() / 1000; }
    void FitVideoSize(int width, int height) override {
        if (auto* bar = qobject_cast<CDockingDialogBar*>(owner_->frame_->panelBar()))
            bar->FitToVideoSize(width, height);
    }
    void StopLecture() override { owner_->engine_.Stop(); }
    QWidget* MainWindow() const override { return owner_->frame_; }

private:
    CLectureController* owner_;
};

// The page selector of the page tool bar and the slider of the playback tool bar.
class CLectureController::Selector : public IPageSelector {
public:
    explicit Selector(CMainFrame* frame) : frame_(frame) {}
    int CurrentPage() const override { return frame_->pageToolBar()->CurrentPage(); }
    void SelectPageDirect(int page) override { frame_->pageToolBar()->SelectPageDirect(page); }
    void SetCurPage(int page) override { frame_->pageToolBar()->SetCurPage(page); }
    int SliderPosition() const override { return frame_->playbackToolBar()->SliderPosition(); }
    void SetPosition(int ms) override { frame_->playbackToolBar()->SetPosition(ms); }
    void SetLength(int ms) override {
        frame_->playbackToolBar()->SetLength(static_cast<unsigned>(std::max(ms, 0)));
    }

private:
    CMainFrame* frame_;
};

// The window parts of the open and close sequence.
class CLectureController::Frame : public ILectureFrame {
public:
    Frame(CLectureController* owner) : owner_(owner) {}

    QString Unpack(const QString& archive, const QString& destination) override {
        // The progress dialog shows while the archive unpacks; the frame keeps repainting.
        auto dialog = std::make_unique<CKOBDlg>(nullptr);
        dialog->Create();
        dialog->show();
        const QString result = dialog->UnKOB(archive, destination);
        return result;
    }
    void ShowLectureInfo(const LectureState& s) override {
        if (!owner_->panel_) return;
        owner_->panel_->SetLectureFolder(owner_->session_.lectureFolder());
        // A lecture recorded as video plays it at once: its player starts now, while the pages load.
        if (s.mediaMode == 1) owner_->panel_->PrepareVideo();
        owner_->panel_->SetLectureInfo(Cp949ToQString(s.subject), Cp949ToQString(s.course),
                                       Cp949ToQString(s.instructor),
                                       QDateTime::fromSecsSinceEpoch(s.authoringTime));
    }
    void ResetLectureInfo() override {
        if (owner_->panel_) owner_->panel_->ResetLectureInfo();
    }
    void SetContents(const std::vector<ContentsEntry>& contents) override {
        if (!owner_->panel_) return;
        if (contents.empty())
            owner_->panel_->ClearContents();
        else
            owner_->panel_->FillContents(contents);
    }
    void SetPanelImage(const QString& name) override {
        if (owner_->panel_) owner_->panel_->SetPanelImage(name);
    }
    void SetSliderEnabled(bool enabled) override {
        owner_->frame_->playbackToolBar()->SetTrackControlsEnabled(enabled);
    }
    void SetUpperPaneHeight(int height) override { owner_->frame_->SetUpperPaneHeight(height); }
    void ShowPageToolBar() override { owner_->frame_->ShowPageToolBar(); }
    void HidePageSelector() override { owner_->frame_->pageToolBar()->HideSelector(); }
    void ResetZoom() override { owner_->view_->ResetZoom(); }
    void SetDocumentTitle(const QString& title) override { owner_->frame_->SetDocumentTitle(title); }

private:
    CLectureController* owner_;
};

// The display view as the engine, the open sequence and the frame drive it.
class CLectureController::DisplayView : public IDisplayView {
public:
    explicit DisplayView(CQVDisplayFormView* view) : view_(view) {}
    void RepaintNow() override { view_->RepaintNow(); }
    void Invalidate() override { view_->Invalidate(); }
    void InvalidateRows(int page, const std::vector<int>& rows) override {
        view_->InvalidateRows(page, rows);
    }
    void UpdateScrollSizes() override { view_->UpdateScrollSizes(); }
    void RecalcZoom() override { view_->RecalcZoom(); }
    void SetZoomMode(int mode) override { view_->SetZoomMode(mode); }
    int ZoomMode() const override { return view_->ZoomMode(); }
    void ResetZoom() override { view_->ResetZoom(); }
    void ScrollToObject(int page, int row) override { view_->ScrollToObject(page, row); }
    void StopPageMedia(int page) override { view_->StopPageMedia(page); }
    void Print() override { view_->Print(); }

private:
    CQVDisplayFormView* view_;
};

CLectureController::CLectureController(CMainFrame* frame, CLectureInfoDlg* panel, CQVDisplayFormView* view,
                                       Trace* trace, const QString& unpackFolder, bool unattended)
    : frame_(frame),
      panel_(panel),
      view_(view),
      trace_(trace),
      speech_(std::make_unique<Speech>(qva_)),
      panelAdapter_(std::make_unique<Panel>(panel, frame)),
      displayView_(std::make_unique<DisplayView>(view)),
      selector_(std::make_unique<Selector>(frame)),
      frameAdapter_(std::make_unique<Frame>(this)),
      engine_({&pages_, speech_.get(), panelAdapter_.get(), displayView_.get(), selector_.get(), nullptr}),
      session_({&doc_, &engine_, speech_.get(), panelAdapter_.get(), displayView_.get(), selector_.get(),
                frameAdapter_.get()},
               unpackFolder),
      resumeMode_(Settings::Load().resumeMode) {
    if (resumeMode_ != "never") resume_ = std::make_unique<CResumeStore>(CResumeStore::DefaultFilePath());
    qva_.QVASetNotifyWindow(frame);
    doc_.SetObserver(this);
    doc_.SetChildWindowFactory(view_);
    view_->SetDocument(&doc_);
    view_->SetViewState(this);
    view_->SetViewActions(this);
    // Resuming keeps its books from the same events the trace sees.
    auto traceFn = [this](const QString& event, const QJsonObject& fields) {
        TraceEvent(event, fields);
        OnEventForResume(event, fields);
    };
    engine_.SetTrace(traceFn);
    session_.SetTrace(traceFn);
    session_.SetUpdateQuestion(
        [this](const QString& archive) { return frame_->updateCheck().AskPendingUpdate(archive); });
    active_ = std::make_unique<CActiveObjects>(
        CActiveObjects::Parts{&engine_, &doc_, &session_, view_, frame_, traceFn, unattended, panel,
                              qobject_cast<CDockingDialogBar*>(frame_->panelBar())});
    engine_.SetActiveObjects(active_.get());
    if (panel_) {
        connect(panel_, &CLectureInfoDlg::ContentsPageChosen, this,
                [this](int page) { frame_->pageToolBar()->SetCurPage(page); });
        videoHost_ = std::make_unique<VideoHost>(this);
        panel_->SetVideoHost(videoHost_.get());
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

CLectureController::~CLectureController() {
    // The output thread posts to the frame: end it before anything else goes.
    qva_.QVAPause();
    qva_.QVAClose();
    if (panel_) {
        panel_->SetVideoHost(nullptr);
        panel_->disconnect(this);
    }
    engine_.SetActiveObjects(nullptr);
    active_.reset();
    doc_.SetObserver(nullptr);
}

void CLectureController::TraceEvent(const QString& event, const QJsonObject& fields) const {
    if (trace_) trace_->Write(event, fields);
    if (listener_) listener_(event, fields);
}

void CLectureController::OnEventForResume(const QString& event, const QJsonObject& fields) {
    if (!resume_ || lectureKey_.isEmpty()) return;
    if (event == "end") {
        // Played to its end: nothing left to come back to.
        resume_->Forget(lectureKey_);
        offer_.reset();
        lastRememberedMs_ = -1;
        frame_->UpdateCommandUI();
    } else if (event == "position") {
        const int ms = fields.value("ms").toInt();
        // After the walk has taken this report, so that the page is the one it turned to.
        if (lastRememberedMs_ < 0 || std::abs(ms - lastRememberedMs_) >= kRememberEveryMs) {
            lastRememberedMs_ = ms;
            QMetaObject::invokeMethod(this, &CLectureController::RememberPosition, Qt::QueuedConnection);
        }
    } else if (event == "stop" || event == "pause") {
        RememberPosition();
    }
}

void CLectureController::RememberPosition() {
    if (!resume_ || lectureKey_.isEmpty() || !session_.lectureOpen() || !engine_.TrackReady()) return;
    const int ms = engine_.position();
    if (offer_) {
        // Playing on from the start after opening must not lose the point the student left.
        if (ms < offer_->positionMs) return;
        offer_.reset();
        frame_->UpdateCommandUI();
    }
    lastRememberedMs_ = ms;
    const int length = int(frame_->playbackToolBar()->length());
    if (length > 0 && ms >= length - kFinishedWithinMs) {
        resume_->Forget(lectureKey_);  // at its end: nothing to come back to
        return;
    }
    resume_->Remember(lectureKey_, {ms, std::max(frame_->pageToolBar()->CurrentPage(), 0), length});
}

std::optional<int> CLectureController::ResumeOffer() const {
    if (!offer_ || !session_.lectureOpen()) return std::nullopt;
    return offer_->positionMs;
}

void CLectureController::Resume() {
    if (!offer_ || !session_.lectureOpen()) return;
    const ResumePoint point = *offer_;
    const bool running = engine_.flags().playing && !engine_.flags().paused;
    SeekTo(point.positionMs);  // the pause around it keeps the point, as the offer still stands
    offer_.reset();
    if (!running && !engine_.flags().playing) engine_.Play();
    TraceEvent("resume", {{"position", frame_->playbackToolBar()->SliderPosition()},
                          {"page", frame_->pageToolBar()->CurrentPage() + 1}});
    frame_->UpdateCommandUI();
}

void CLectureController::SeekTo(int ms) {
    if (!session_.lectureOpen() || !engine_.TrackReady()) return;
    CPlaybackToolBar* bar = frame_->playbackToolBar();
    ms = std::clamp(ms, 0, int(std::min<unsigned>(bar->length(), INT_MAX)));
    // The slider seeks only while the lecture stands still: pause around it, as a student would.
    const bool running = engine_.flags().playing && !engine_.flags().paused;
    if (running) engine_.Pause();
    bar->SetPosition(ms);
    engine_.OnSlider(SliderCode::ThumbTrack);
    engine_.OnSlider(SliderCode::EndTrack);
    if (running && engine_.flags().paused) engine_.Pause();  // Pause toggles back to playing
}

void CLectureController::SeekBy(int deltaMs) {
    const bool stands = !engine_.flags().playing || engine_.flags().paused;
    // While it plays the slider follows the reports; standing, it may have been moved.
    const int from = stands ? frame_->playbackToolBar()->SliderPosition() : engine_.position();
    SeekTo(from + deltaMs);
}

void CLectureController::SeekToPageStart() {
    const int page = frame_->pageToolBar()->CurrentPage();
    if (page < 0 || page >= pages_.PageCount() || pages_.RowCount(page) == 0) return;
    SeekTo(CPlaybackEngine::ParseTime(pages_.RowTime(page, 0)));
}

bool CLectureController::OpenLecture(const QString& path) {
    if (session_.lectureOpen()) RememberPosition();
    lectureKey_.clear();
    offer_.reset();
    lastRememberedMs_ = -1;
    const bool opened = session_.OpenLecture(path);
    if (opened && resume_) {
        lectureKey_ = CResumeStore::LectureKey(path);
        const std::optional<ResumePoint> left = resume_->Find(lectureKey_);
        const int length = int(frame_->playbackToolBar()->length());
        if (left && left->positionMs > 0 && engine_.TrackReady() &&
            (length <= 0 || left->positionMs < length - kFinishedWithinMs))
            offer_ = left;
        if (offer_) TraceEvent("resumeOffer", {{"position", offer_->positionMs}, {"page", offer_->page + 1}});
        if (offer_ && resumeMode_ == "always") Resume();
    }
    // A lecture with SWF movies or web pages starts the web engine now, in the background, so that
    // the first of them shows at once when its row fires.
    if (CWebProfiles* web = CWebProfiles::Instance(); web && opened && HasWebContent())
        web->PrewarmWebEngine();
    if (opened && panel_ && HasRowsOf(ObjectKind::Video)) panel_->PrepareVideo();
    return opened;
}

bool CLectureController::HasRowsOf(ObjectKind wanted) const {
    for (int page = 0; page < doc_.eventListCount(); ++page) {
        const CEventList* list = doc_.eventList(page);
        for (int row = 1; list && row < list->rowCount(); ++row)
            if (list->row(row).object->kind() == wanted) return true;
    }
    return false;
}

bool CLectureController::HasWebContent() const {
    for (int page = 0; page < doc_.eventListCount(); ++page) {
        const CEventList* list = doc_.eventList(page);
        for (int row = 1; list && row < list->rowCount(); ++row) {
            const ObjectKind kind = list->row(row).object->kind();
            if (kind == ObjectKind::Flash || kind == ObjectKind::Web) return true;
        }
    }
    return false;
}
void CLectureController::CloseLecture() {
    if (session_.lectureOpen()) RememberPosition();
    lectureKey_.clear();
    offer_.reset();
    session_.CloseLecture();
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
            CloseLecture();
            break;
        case LectureCommand::Print:
            view_->Print();
            break;
    }
}

CommandState CLectureController::State(LectureCommand command) const { return engine_.State(command); }

void CLectureController::OnPageSelected() { engine_.OnPageSelected(); }

void CLectureController::OnSlider(SliderCode code) { engine_.OnSlider(code); }

void CLectureController::SetSpeed(double rate) { engine_.SetSpeed(rate); }

bool CLectureController::HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
    return engine_.HandleMessage(message, wParam, lParam);
}

ViewState CLectureController::CurrentViewState() const {
    const auto& f = engine_.flags();
    const LectureState& s = session_.state();
    ViewState v;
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
    v.currentPage = std::max(frame_->pageToolBar()->CurrentPage(), 0);
    return v;
}

void CLectureController::ShowZoom(const QString& text) { frame_->ShowZoom(text); }
void CLectureController::SuspendForLink() { engine_.SuspendForLink(); }
void CLectureController::ResumeAfterLink() { engine_.ResumeAfterLink(); }
void CLectureController::SelectPage(int index) { frame_->pageToolBar()->SetCurPage(index); }

IDisplayView* CLectureController::displayView() const { return displayView_.get(); }

void CLectureController::PageCountChanged(int pageCount) { frame_->pageToolBar()->SetPageCount(pageCount); }

void CLectureController::DocumentCleared() {
    // The remembered web object went with the pages (its browser with it).
    if (active_) active_->ForgetDocument();
    view_->Invalidate();
}

}  // namespace halvio
