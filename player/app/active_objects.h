#pragma once

// The firing of the active rows in the real window: a quiz opens its dialog and holds the lecture
// until it is answered, an SWF opens its own window and holds until the movie is done, a web
// object opens its browser on the page and holds until the student continues. The engine owns the
// hold flags; this class owns the windows. UI thread only.
//
// Unattended runs (HALVIO_UI_SCRIPT=auto) answer for the student: a quiz is answered through its
// own controls half a second after it shows (a wrong answer first where there is one), and a web
// hold is continued after a second. A movie plays to its end as it would for a person; one that
// cannot tell its end is continued after a second.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <QString>
#include "player/holds/quiz_dlg.h"

#include <functional>
#include <memory>
#include <optional>

#include "player/engine/engine_interfaces.h"

class QWidget;

namespace halvio {

class CDockingDialogBar;
class CHalvioPlayerDoc;
class CLectureInfoDlg;
class CPlaybackEngine;
class CLectureSession;
class CQVDisplayFormView;
class CQVFlashDlg;
class CWebObject;

class CActiveObjects : public QObject, public IActiveObjects {
    Q_OBJECT
public:
    using TraceFn = std::function<void(const QString& event, const QJsonObject& fields)>;
    struct Parts {
        CPlaybackEngine* engine = nullptr;
        const CHalvioPlayerDoc* document = nullptr;
        const CLectureSession* session = nullptr;
        CQVDisplayFormView* view = nullptr;
        QWidget* mainWindow = nullptr;  // parent of the quiz dialog
        QObject* lecture = nullptr;     // WM_REPLAY and the video rows' WM_MEDIA_TICK go to it
        TraceFn trace;
        bool unattended = false;
        CLectureInfoDlg* panel = nullptr;       // plays video rows
        CDockingDialogBar* panelBar = nullptr;  // the panel's bar: shown and sized for them
    };
    explicit CActiveObjects(Parts parts);
    ~CActiveObjects() override;

    bool Fire(int page, int row, ObjectKind kind) override;
    void DestroyFlashWindow() override;
    void DestroyActiveWebBrowser() override;
    void CloseActiveWindows() override;
    // The document's pages are gone: forget the objects remembered from them, without touching them.
    void ForgetDocument() {
        activeWeb_ = nullptr;
        videoStart_.reset();
        disconnect(lateFit_);
    }

    // What is open now (tests and the screenshots read them).
    CQuizDlg* quizDialog() const { return quiz_; }
    CWebObject* activeWebObject() const { return activeWeb_; }
    CQVFlashDlg* flashWindow() const { return flash_.get(); }

    // How long a video row waits for its clip to open before it goes on without the clip's size
    // (the bar then takes the size once the clip opens).
    void SetVideoOpenWait(int ms) { videoOpenWaitMs_ = ms; }
    bool videoStarting() const { return videoStart_.has_value(); }

    // Milliseconds an unattended run waits before it answers a quiz and before it continues a web
    // hold; tests shorten them.
    void SetUnattendedDelays(int quizMs, int webMs) {
        quizDelayMs_ = quizMs;
        webDelayMs_ = webMs;
    }

private:
    bool FireQuiz(int page, int row);
    bool FireFlash(int page, int row);
    bool FireWeb(int page, int row);
    bool FireVideo(int page, int row);
    // The video row's second half, once the panel's player knows the clip's size (or gave up).
    void FinishVideoStart();
    // The screen area the main window is on, less the desktop's panels.
    QRect AvailableArea() const;
    // Fits the panel's docking bar to a video window size, with the main window's updates locked.
    void FitBar(QSize size);
    void Trace(const QString& event, const QJsonObject& fields) const;

    Parts parts_;
    QPointer<CQuizDlg> quiz_;
    bool quizAbandoned_ = false;
    std::unique_ptr<CQVFlashDlg> flash_;
    CWebObject* activeWeb_ = nullptr;
    unsigned webHolds_ = 0;  // counts web holds, so that an unattended continue ends only its own
    // A video row waiting for its clip to open.
    struct VideoStart {
        int page = 0;
        int row = 0;
        QString path;
        int right = 0;
        int bottom = 0;
        int rowTimeMs = 0;
        QMetaObject::Connection opened;
    };
    std::optional<VideoStart> videoStart_;
    // A clip that opened after its row went on without its size: the bar takes the size then.
    QMetaObject::Connection lateFit_;
    int videoOpenWaitMs_ = 5000;
    int quizDelayMs_ = 500;
    int webDelayMs_ = 1000;
};

// Unattended answers, through the dialog's own controls. SetWrongAnswer returns false when the
// question has no wrong answer (an unknown kind, or no shown choice); SetRightAnswer returns false
// when it has no right one (a short answer without accepted answers).
bool SetWrongAnswer(CQuizDlg& dialog);
bool SetRightAnswer(CQuizDlg& dialog);

}  // namespace halvio
