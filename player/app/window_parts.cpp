/*
 * Thin adapters that let the engine and the session drive the window through interfaces, without
 * knowing its widget classes. Calls mostly pass straight through; the adapters add conversion of
 * the lecture's CP949 text, clamping of odd values and checks for a panel that is gone. Five of
 * them carry calls from the lecture to the window, while VideoHost carries the panel's questions
 * and requests back to the session and the engine. Apart from a copy of the contents list they
 * hold no lecture state, so answers come from the live objects at the time of the call.
 */
#include "player/app/window_parts.h"

#include <QDateTime>

#include <algorithm>

#include "kob/dlg/kob_dlg.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "player/app/main_frame.h"
#include "player/app/playback_tool_bar.h"
#include "player/audio/qva_player.h"
#include "player/display/qv_display_form_view.h"
#include "player/engine/playback_engine.h"
#include "player/panels/docking_dialog_bar.h"

namespace halvio {

// Holds the player by reference and forwards every call unchanged, so results and failures are the
// player's own.
class CWindowParts::Speech : public ISpeechTrack {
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
    unsigned QVAPlayId() const override { return qva_.QVAPlayId(); }

private:
    CQVAPlayer& qva_;
};

// Every call checks the panel first, because the QPointer turns null when the panel is destroyed.
// Without a panel, commands are dropped and queries answer with 0, false or an empty value, so the
// caller needs no check of its own.
class CWindowParts::Video : public IPanelVideo {
public:
    Video(CLectureInfoDlg* panel, QObject* lecture) : panel_(panel), lecture_(lecture) {}
    void SetVideoNotify(unsigned message, int periodMs, bool postPositions) override {
        // The period is clamped before the cast: a negative one such as -1 would otherwise become
        // 4294967295 as a 32-bit unsigned value.
        if (panel_)
            panel_->SetVideoNotify(message, static_cast<unsigned>(std::max(periodMs, 0)), postPositions,
                                   lecture_);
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
        // A size with either side zero or negative, such as 0 x 240, becomes the invalid QSize(),
        // so callers meet only one form of "no size".
        return size.isEmpty() ? QSize() : size;
    }
    QString CurrentVideoFile() const override { return panel_ ? panel_->videoFileName() : QString(); }
    void SetVideoPosition(double seconds) override {
        if (panel_) panel_->SetVideoPosition(seconds);
    }
    void SetVideoRate(double rate) override {
        if (panel_) panel_->SetVideoRate(rate);
    }

private:
    QPointer<CLectureInfoDlg> panel_;
    QObject* lecture_;
};

// Shows the lecture's texts, contents and picture in the panel, and keeps the contents list
// itself. The session is held by reference and its folder is read at each call, so the adapter
// follows whichever lecture is open.
class CWindowParts::Panel : public ILecturePanel {
public:
    Panel(CLectureInfoDlg* panel, CMainFrame* frame, const CLectureSession& session)
        : panel_(panel), frame_(frame), session_(session) {}
    void ShowLectureInfo(const LectureState& s) override {
        if (!panel_) return;
        panel_->SetLectureFolder(session_.lectureFolder());
        // A lecture recorded as video plays it at once: its player starts now, while the pages
        // load, and opens a local video ahead, so that Play shows its first picture at once.
        if (s.mediaMode == 1)
            panel_->PrepareVideo(s.MediaIsLocal() && !s.mediaFile.empty()
                                     ? PathInFolder(session_.lectureFolder(), Cp949ToQString(s.mediaFile))
                                     : QString());
        panel_->SetLectureInfo(Cp949ToQString(s.subject), Cp949ToQString(s.course),
                               Cp949ToQString(s.instructor), QDateTime::fromSecsSinceEpoch(s.authoringTime));
    }
    void ResetLectureInfo() override {
        if (panel_) panel_->ResetLectureInfo();
    }
    void SetContents(const std::vector<ContentsEntry>& contents) override {
        // Copied before the panel check, so that contents() stays right even after the panel has
        // been destroyed.
        contents_ = contents;
        if (!panel_) return;
        // An empty list takes the clearing path, so entries of the lecture before do not stay on
        // show.
        if (contents.empty())
            panel_->ClearContents();
        else
            panel_->FillContents(contents);
    }
    void SetPanelImage(const QString& name) override {
        if (panel_) panel_->SetPanelImage(name);
    }
    void SelectContentsEntry(int page) override {
        if (panel_) panel_->SelectContentsEntry(page);
    }
    void ShowPanelBar() override {
        // isHidden() is true only for a bar that is itself hidden. A bar that is merely out of
        // sight because its window is not shown yet is left alone.
        if (frame_->panelBar() && frame_->panelBar()->isHidden()) frame_->panelBar()->show();
    }

    // The reference stays valid as long as this adapter lives, but its content changes with the
    // next SetContents.
    const std::vector<ContentsEntry>& contents() const { return contents_; }

private:
    QPointer<CLectureInfoDlg> panel_;
    CMainFrame* frame_;
    const CLectureSession& session_;
    std::vector<ContentsEntry> contents_;  // of the open lecture, for its search index
};

// Unlike the panel adapters, this one holds a plain pointer and checks nothing, so the view must
// exist whenever a call arrives.
class CWindowParts::View : public IDisplayView {
public:
    explicit View(CQVDisplayFormView* view) : view_(view) {}
    void RepaintNow() override { view_->RepaintNow(); }
    void Invalidate() override { view_->Invalidate(); }
    void InvalidateRows(int page, const std::vector<int>& rows) override {
        view_->InvalidateRows(page, rows);
    }
    void UpdateScrollSizes() override { view_->UpdateScrollSizes(); }
    void RecalcZoom() override { view_->RecalcZoom(); }
    void SetZoomMode(int mode) override { view_->SetZoomMode(mode); }
    int ZoomMode() const override { return view_->ZoomMode(); }
    int ZoomPercent() const override { return view_->ZoomPercent(); }
    void ResetZoom() override { view_->ResetZoom(); }
    void ScrollToObject(int page, int row) override { view_->ScrollToObject(page, row); }
    void StopPageMedia(int page) override { view_->StopPageMedia(page); }
    void Print() override { view_->Print(); }
    void PrintPreview() override { view_->PrintPreview(); }

private:
    CQVDisplayFormView* view_;
};

// Joins the frame and the view behind one interface, since the zoom belongs to the view and the
// rest to the frame and its tool bar.
class CWindowParts::Frame : public ILectureFrame {
public:
    Frame(CMainFrame* frame, CQVDisplayFormView* view) : frame_(frame), view_(view) {}
    QString Unpack(const QString& archive, const QString& destination) override {
        // The progress dialog shows while the archive unpacks; the frame keeps repainting.
        auto dialog = std::make_unique<CKOBDlg>(nullptr);
        // show() returns at once and UnKOB then does the work before this call returns. The dialog
        // has no parent and belongs to this function, so it is destroyed on return, whatever UnKOB
        // answers.
        dialog->Create();
        dialog->show();
        return dialog->UnKOB(archive, destination);
    }
    void SetSliderEnabled(bool enabled) override {
        frame_->playbackToolBar()->SetTrackControlsEnabled(enabled);
    }
    void SetUpperPaneHeight(int height) override { frame_->SetUpperPaneHeight(height); }
    void ShowPageToolBar() override { frame_->ShowPageToolBar(); }
    void ResetZoom() override { view_->ResetZoom(); }
    void SetDocumentTitle(const QString& title) override { frame_->SetDocumentTitle(title); }

private:
    CMainFrame* frame_;
    CQVDisplayFormView* view_;
};

// The way back from the panel's video to the lecture. The session's state is read only while a
// lecture is open; otherwise the mode is 0 and the location empty.
class CWindowParts::VideoHost : public IPanelVideoHost {
public:
    VideoHost(CMainFrame* frame, const CLectureSession& session, CPlaybackEngine& engine)
        : frame_(frame), session_(session), engine_(engine) {}
    int LectureMediaMode() const override { return session_.lectureOpen() ? session_.state().mediaMode : 0; }
    QString LectureMediaLocation() const override {
        return session_.lectureOpen() ? Cp949ToQString(session_.state().mediaLocation) : QString();
    }
    // Whole seconds, rounded down: 12999 ms gives 12.
    int LecturePositionSeconds() const override { return engine_.position() / 1000; }
    void FitVideoSize(int width, int height) override {
        // The cast gives null when there is no panel bar or it is of another class, and the
        // request is then ignored.
        if (auto* bar = qobject_cast<CDockingDialogBar*>(frame_->panelBar()))
            bar->FitToVideoSize(width, height);
    }
    void StopLecture() override { engine_.Stop(); }
    QWidget* MainWindow() const override { return frame_; }

private:
    CMainFrame* frame_;
    const CLectureSession& session_;
    CPlaybackEngine& engine_;
};

// Only stores pointers and references and calls nothing on them. The panel goes to two adapters,
// each with its own QPointer, so both notice its destruction independently.
CWindowParts::CWindowParts(CMainFrame* frame, CLectureInfoDlg* panel, CQVDisplayFormView* view,
                           CQVAPlayer& speech, QObject* lecture, const CLectureSession& session,
                           CPlaybackEngine& engine)
    : speech_(std::make_unique<Speech>(speech)),
      video_(std::make_unique<Video>(panel, lecture)),
      panel_(std::make_unique<Panel>(panel, frame, session)),
      view_(std::make_unique<View>(view)),
      frame_(std::make_unique<Frame>(frame, view)),
      videoHost_(std::make_unique<VideoHost>(frame, session, engine)) {}

// Defined here because the header only declares the nested classes, and unique_ptr needs the
// complete types to delete them.
CWindowParts::~CWindowParts() = default;

// The pointers handed out here and below stay owned by this object and must not be used after it
// is destroyed.
ISpeechTrack* CWindowParts::speech() const { return speech_.get(); }
IPanelVideo* CWindowParts::video() const { return video_.get(); }
ILecturePanel* CWindowParts::panel() const { return panel_.get(); }
const std::vector<ContentsEntry>& CWindowParts::contents() const { return panel_->contents(); }
IDisplayView* CWindowParts::view() const { return view_.get(); }
ILectureFrame* CWindowParts::frame() const { return frame_.get(); }
IPanelVideoHost* CWindowParts::videoHost() const { return videoHost_.get(); }

}  // namespace halvio
