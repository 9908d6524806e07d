#pragma once

// The open lecture and its playback, as the main frame sees them (ILectureCommands): it owns the
// document, the speech-track player, the playback engine and the open/close sequence, and adapts
// the frame's bars, the panel and the display view to the engine's small interfaces.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "player/app/frame_interfaces.h"
#include "player/app/resume_store.h"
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
    void OnPageSelected() override;
    void OnSlider(SliderCode code) override;
    void SetSpeed(double rate) override;
    bool HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam) override;
    std::optional<int> ResumeOffer() const override;
    void Resume() override;
    void SeekBy(int deltaMs) override;
    void SeekToPageStart() override;
    // The slider's seek to ms (clamped to the track); playback goes on if it ran.
    void SeekTo(int ms);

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
    void SetEventListener(EventListener listener) { listener_ = std::move(listener); }
    CHalvioPlayerDoc& document() { return doc_; }

private:
    void PageCountChanged(int pageCount) override;
    void DocumentCleared() override;
    void TraceEvent(const QString& event, const QJsonObject& fields) const;
    bool HasWebContent() const;
    bool HasRowsOf(ObjectKind kind) const;
    // Remembers where the open lecture stands now (nothing while an offer to go further back is
    // still pending there).
    void RememberPosition();
    void OnEventForResume(const QString& event, const QJsonObject& fields);

    class Speech;
    class VideoHost;
    class Panel;
    class DisplayView;
    class Selector;
    class Frame;

    CMainFrame* frame_;
    QPointer<CLectureInfoDlg> panel_;  // the frame's docking bar owns it
    CQVDisplayFormView* view_;
    Trace* trace_;
    EventListener listener_;

    CHalvioPlayerDoc doc_;
    CDocumentPages pages_{doc_};
    CQVAPlayer qva_;
    std::unique_ptr<Speech> speech_;
    std::unique_ptr<Panel> panelAdapter_;
    std::unique_ptr<VideoHost> videoHost_;
    std::unique_ptr<DisplayView> displayView_;
    std::unique_ptr<Selector> selector_;
    std::unique_ptr<Frame> frameAdapter_;
    CPlaybackEngine engine_;
    CLectureSession session_;
    std::unique_ptr<CActiveObjects> active_;

    QString resumeMode_;  // playback/resume
    std::unique_ptr<CResumeStore> resume_;
    QString lectureKey_;  // of the open lecture; empty: nothing is remembered for it
    std::optional<ResumePoint> offer_;
    int lastRememberedMs_ = -1;
};

}  // namespace halvio
