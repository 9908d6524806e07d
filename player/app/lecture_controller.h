#pragma once

// The open lecture and its playback, as the main frame sees them (ILectureCommands): it owns the
// document, the speech-track player, the playback engine, the open/close sequence and the resume
// bookkeeping, and wires them to the window's parts (window_parts.h).
//
// It is the target of the lecture's window messages: the speech player's WM_SOUND_POSITION,
// WM_SOUND_RESET and WM_SOUND_END, the panel video's WM_MEDIA_TICK and WM_MEDIA_END and the Flash
// window's WM_REPLAY arrive in its WindowProc and go to the engine.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "platform/messages.h"
#include "player/app/frame_interfaces.h"
#include "player/app/resume_tracker.h"
#include "player/app/web_warm_up.h"
#include "player/app/window_parts.h"
#include "player/audio/qva_player.h"
#include "player/display/view_interfaces.h"
#include "player/document/document_observer.h"
#include "player/document/halvio_player_doc.h"
#include "player/engine/document_pages.h"
#include "player/engine/lecture_session.h"
#include "player/engine/playback_engine.h"

namespace halvio {

class CActiveObjects;
class CLectureInfoDlg;
class CMainFrame;
class CQVDisplayFormView;
class Trace;

class CLectureController : public QObject,
                           public WindowMessageReceiver,
                           public ILectureCommands,
                           public IViewState,
                           public IViewActions,
                           private DocumentObserver {
    Q_OBJECT
public:
    // None of the pointers is owned; all outlive the controller. trace may be null.
    // unattended: no student is there (HALVIO_UI_SCRIPT=auto): the active rows answer for one.
    CLectureController(CMainFrame* frame, CLectureInfoDlg* panel, CQVDisplayFormView* view, Trace* trace,
                       const QString& unpackFolder, bool unattended = false);
    ~CLectureController() override;

    bool OpenLecture(const QString& path) override;
    void CloseLecture() override;
    bool IsLectureOpen() const override;
    double LectureVersion() const override;
    void Run(LectureCommand command) override;
    CommandState State(LectureCommand command) const override;
    void GoToPage(int page) override;
    void OnSlider(SliderCode code) override;
    void SetSpeed(double rate) override;
    std::optional<int> ResumeOffer() const override;
    void Resume() override;
    void SeekBy(int deltaMs) override;
    void SeekToPageStart() override;
    // The slider's seek to ms (clamped to the track); playback goes on if it ran.
    void SeekTo(int ms);

    // The lecture's window messages.
    LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

    // What the display view reads and asks.
    ViewState CurrentViewState() const override;
    void ShowZoom(const QString& text) override;
    void SuspendForLink() override;
    void ResumeAfterLink() override;
    void SelectPage(int index) override;

    // The display view as the frame drives it.
    IDisplayView* displayView() const;

    CPlaybackEngine& engine() { return engine_; }
    CLectureSession& session() { return session_; }
    CActiveObjects& activeObjects() { return *active_; }

    // Sees every engine, session and active-row event as the trace does (also without a trace),
    // on the UI thread.
    using EventListener = std::function<void(const QString& event, const QJsonObject& fields)>;
    // Returns the listener's number, for RemoveEventListener.
    int AddEventListener(EventListener listener) {
        listeners_.emplace_back(++lastListener_, std::move(listener));
        return lastListener_;
    }
    void RemoveEventListener(int id) {
        std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
    }
    // Told after every open (whether it succeeded, the path as given) and before the open lecture
    // closes or another one opens.
    struct LectureHooks {
        std::function<void(bool opened, const QString& path)> opened;
        std::function<void()> closing;
    };
    void SetLectureHooks(LectureHooks hooks) { hooks_ = std::move(hooks); }
    const std::vector<ContentsEntry>& contents() const { return parts_.contents(); }
    // Told of the archive of each lecture that opened, and with an empty text before the open
    // lecture closes (also when another opens in its place).
    void SetLectureObserver(std::function<void(const QString& archive)> observer) {
        lectureObserver_ = std::move(observer);
    }
    CHalvioPlayerDoc& document() { return doc_; }

protected:
    bool event(QEvent* event) override;

private:
    void PageCountChanged(int pageCount) override;
    void DocumentCleared() override;
    void TraceEvent(const QString& event, const QJsonObject& fields) const;
    bool HasRowsOf(ObjectKind kind) const;

    CMainFrame* frame_;
    QPointer<CLectureInfoDlg> panel_;  // the frame's docking bar owns it
    CQVDisplayFormView* view_;
    Trace* trace_;
    std::vector<std::pair<int, EventListener>> listeners_;
    int lastListener_ = 0;
    LectureHooks hooks_;
    std::function<void(const QString&)> lectureObserver_;

    CHalvioPlayerDoc doc_;
    CDocumentPages pages_{doc_};
    CQVAPlayer qva_;
    CWindowParts parts_;
    CPlaybackEngine engine_;
    CLectureSession session_;
    std::unique_ptr<CActiveObjects> active_;
    CResumeTracker resume_;
    CWebWarmUp warmUp_;
    bool sliderDragged_ = false;  // the thumb moved while the lecture played, and is not released yet
};

}  // namespace halvio
