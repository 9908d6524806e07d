#include "player/app/active_objects.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "platform/codepage.h"
#include "platform/message_sink.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "player/display/qv_display_form_view.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/quiz_object.h"
#include "player/document/web_object.h"
#include "player/document/window_size.h"
#include "player/engine/lecture_session.h"
#include "player/engine/playback_engine.h"
#include "player/holds/quiz_dlg.h"
#include "player/holds/qv_flash_dlg.h"
#include "player/panels/docking_dialog_bar.h"
#include "player/panels/lecture_info_dlg.h"

namespace halvio {

namespace {

CDrawObject* RowObject(const CHalvioPlayerDoc& doc, int page, int row) {
    const CEventList* list = doc.eventList(page);
    return list ? list->object(row) : nullptr;
}

QString FileNameOf(const CDrawObject& object) { return Cp949ToQString(object.record().fileName); }

// A choice box to the wanted state through its own click, so the dialog's rules (a single answer
// unchecks the others) apply as they do for a person.
void SetBox(QCheckBox* box, bool checked) {
    if (box->isChecked() != checked) box->click();
}

void SetChoices(CQuizDlg& dialog, const std::function<bool(int)>& checked) {
    const int n = QuizChoiceCount(dialog.quiz().choiceCode);
    // Unchecking first, so that checking a box later is not undone by the single-answer rule.
    for (int i = 0; i < n; ++i)
        if (!checked(i)) SetBox(dialog.choiceBox(i), false);
    for (int i = 0; i < n; ++i)
        if (checked(i)) SetBox(dialog.choiceBox(i), true);
}

std::string FirstAcceptedAnswer(const QuizData& quiz) {
    for (const std::string& a : quiz.answers) {
        const std::string bytes(a.c_str());
        if (!bytes.empty()) return bytes;
    }
    return {};
}

}  // namespace

bool SetWrongAnswer(CQuizDlg& dialog) {
    const QuizData& quiz = dialog.quiz();
    switch (quiz.questionKind) {
        case 0: {
            const int n = QuizChoiceCount(quiz.choiceCode);
            if (n == 0) return false;
            int wrong = -1;
            for (int i = 0; i < n && wrong < 0; ++i)
                if (quiz.correct[static_cast<std::size_t>(i)] != 1) wrong = i;
            // Every shown choice is right: leaving them all unchecked is the wrong answer.
            SetChoices(dialog, [wrong](int i) { return i == wrong; });
            return true;
        }
        case 1: {
            QString text = QStringLiteral("모르겠습니다");
            for (const std::string& a : quiz.answers)
                if (QStringToCp949(text) == std::string(a.c_str())) text += QLatin1Char('?');
            dialog.answerEdit()->setText(text);
            return true;
        }
        case 2:
            (quiz.trueFalse == 1 ? dialog.buttonX() : dialog.buttonO())->click();
            return true;
        default:
            return false;
    }
}

bool SetRightAnswer(CQuizDlg& dialog) {
    const QuizData& quiz = dialog.quiz();
    switch (quiz.questionKind) {
        case 0:
            SetChoices(dialog, [&quiz](int i) { return quiz.correct[static_cast<std::size_t>(i)] == 1; });
            return true;
        case 1: {
            const std::string answer = FirstAcceptedAnswer(quiz);
            if (answer.empty()) return false;
            dialog.answerEdit()->setText(Cp949ToQString(answer));
            return true;
        }
        case 2: {
            QPushButton* right = quiz.trueFalse == 1 ? dialog.buttonO() : dialog.buttonX();
            if (!right->isChecked()) right->click();
            return true;
        }
        default:
            return true;
    }
}

CActiveObjects::CActiveObjects(Parts parts) : parts_(std::move(parts)) {}

CActiveObjects::~CActiveObjects() { CloseActiveWindows(); }

void CActiveObjects::Trace(const QString& event, const QJsonObject& fields) const {
    if (parts_.trace) parts_.trace(event, fields);
}

bool CActiveObjects::Fire(int page, int row, ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Quiz:
            return FireQuiz(page, row);
        case ObjectKind::Web:
            return FireWeb(page, row);
        case ObjectKind::Flash:
            return FireFlash(page, row);
        case ObjectKind::Video:
            return FireVideo(page, row);
        default:
            return false;
    }
}

bool CActiveObjects::FireQuiz(int page, int row) {
    auto* object = dynamic_cast<CQuizObject*>(RowObject(*parts_.document, page, row));
    if (!object) return false;
    QElapsedTimer fired;
    fired.start();
    // The flag is set before the dialog opens: the reports arriving while it shows are ignored.
    parts_.engine->HoldForQuiz(page, row);
    CQuizDlg dialog(object->quiz(), parts_.session->state().course, parts_.mainWindow);
    connect(&dialog, &CQuizDlg::Shown, this, [this, page, row, fired] {
        Trace("shown", {{"kind", "quiz"}, {"page", page + 1}, {"row", row}, {"ms", fired.elapsed()}});
    });
    connect(&dialog, &CQuizDlg::AnswerChecked, this, [this, page, row](const QString& answer, bool correct) {
        Trace("quiz", {{"page", page + 1}, {"row", row}, {"answer", answer}, {"correct", correct}});
    });
    if (parts_.unattended) {
        QTimer::singleShot(quizDelayMs_, &dialog, [&dialog] {
            if (SetWrongAnswer(dialog)) dialog.checkButton()->click();
            if (dialog.answered()) return;
            if (SetRightAnswer(dialog)) dialog.checkButton()->click();
            // A question nobody can answer (no accepted answer) would hold an unattended run for
            // ever.
            if (!dialog.answered()) dialog.CloseUnanswered();
        });
    }
    quiz_ = &dialog;
    quizAbandoned_ = false;
    dialog.exec();
    quiz_ = nullptr;
    if (quizAbandoned_) {
        // The lecture closed under the dialog: nothing resumes, and the object may be gone.
        parts_.engine->AbortQuizHold();
        return true;
    }
    parts_.engine->ReleaseQuizHold();
    return true;
}

bool CActiveObjects::FireWeb(int page, int row) {
    auto* object = dynamic_cast<CWebObject*>(RowObject(*parts_.document, page, row));
    if (!object || object->record().fileName.empty()) return false;
    // Only one web object is current: a second one replaces the first's browser, and the track
    // stays held once.
    const bool holdBegins = parts_.engine->HoldForWeb(page, row);
    if (!holdBegins && activeWeb_) activeWeb_->DestroyBrowser();
    activeWeb_ = object;
    // The same browser the view makes for a due row: a child of the view, navigated to the file,
    // and placed as the view places it. One the view made and placed already stays where it is.
    const bool made = !object->browser();
    object->CreateChildWindow(*parts_.view, parts_.session->lectureFolder());
    if (made)
        parts_.view->PlaceChildWindow(*object);
    else
        object->browser()->Show();
    const PageRect& r = object->record().rect;
    Trace("web", {{"page", page + 1},
                  {"row", row},
                  {"file", FileNameOf(*object)},
                  {"rect", QJsonArray{r.left, r.top, r.right, r.bottom}}});
    const unsigned hold = holdBegins ? ++webHolds_ : webHolds_;
    if (parts_.unattended && holdBegins) {
        QTimer::singleShot(webDelayMs_, this, [this, hold] {
            if (hold == webHolds_ && parts_.engine->flags().webObjectActive) parts_.engine->Continue();
        });
    }
    return true;
}

bool CActiveObjects::FireFlash(int page, int row) {
    CDrawObject* object = RowObject(*parts_.document, page, row);
    if (!object) return false;
    if (object->record().fileName.empty()) {
        // The engine counted the row as done before it fired: the message cannot fire it twice.
        ShowMessage(QStringLiteral("미디어 파일이 없습니다"));
        return false;
    }
    QElapsedTimer fired;
    fired.start();
    DestroyFlashWindow();
    // The flag is set and the track held before the window appears.
    parts_.engine->HoldForFlash(page, row);
    flash_ = std::make_unique<CQVFlashDlg>(nullptr);
    flash_->Create(CQVFlashDlg::kTemplateId, nullptr);
    const QString path = ChildWindowFilePath(parts_.session->lectureFolder(), object->record().fileName);
    flash_->SetFlashInit(path, WM_REPLAY, parts_.lecture, 0);

    const QRect area = AvailableArea();
    const PageRect& r = object->record().rect;
    const QRect outer = FlashWindowRect(r.right, r.bottom, CQVFlashDlg::CaptionHeight(), area.size())
                            .translated(area.topLeft());
    flash_->MoveWindow(outer);
    connect(flash_.get(), &CQVFlashDlg::FirstFrameShown, this, [this, page, row, fired] {
        Trace("shown", {{"kind", "flash"}, {"page", page + 1}, {"row", row}, {"ms", fired.elapsed()}});
    });
    connect(flash_.get(), &CQVFlashDlg::MovieDone, this, [this, page, row](const QString& why) {
        Trace("flashDone", {{"page", page + 1}, {"row", row}, {"why", why}});
    });
    if (parts_.unattended) {
        // Nobody presses Continue under a movie that cannot tell its end: an unattended run does,
        // as it continues a web hold.
        auto pressContinue = [this, window = QPointer<CQVFlashDlg>(flash_.get())] {
            QTimer::singleShot(webDelayMs_, window, [window] {
                if (window && window->continueButton()) window->continueButton()->click();
            });
        };
        connect(flash_.get(), &CQVFlashDlg::OpenEnded, this, pressContinue);
        if (flash_->openEnded()) pressContinue();
    }
    flash_->show();
    const std::optional<SwfHeader>& header = flash_->header();
    Trace("flash", {{"page", page + 1},
                    {"row", row},
                    {"file", FileNameOf(*object)},
                    {"x", outer.x()},
                    {"y", outer.y()},
                    {"width", outer.width()},
                    {"height", outer.height()},
                    {"frames", header ? header->frameCount : -1},
                    {"rate", header ? header->frameRate : -1.0}});
    return true;
}

bool CActiveObjects::FireVideo(int page, int row) {
    CDrawObject* object = RowObject(*parts_.document, page, row);
    CLectureInfoDlg* panel = parts_.panel;
    if (!object || !panel) return false;
    if (object->record().fileName.empty()) {
        ShowMessage(QStringLiteral("미디어 파일이 없습니다"));
        return false;
    }
    // Looked up as the lecture's author wrote it, on a system that ignores letter case; a name
    // leading out of the lecture folder finds nothing.
    const QString path = ResolveInFolder(parts_.session->lectureFolder(), FileNameOf(*object));
    if (path.isEmpty()) return false;
    if (panel->IsVideoShown()) {
        if (panel->videoFileName().compare(path, Qt::CaseInsensitive) == 0) return false;
        panel->OpenVideo(path);
        panel->SetVideoNotify(WM_MEDIA_TICK, 1000, false, parts_.lecture);
    }
    // Speech pauses and reports are ignored until the video runs.
    parts_.engine->BeginVideoStart(page, row);
    if (!panel->IsVideoShown()) {
        panel->OpenVideo(path);
        panel->SetVideoNotify(WM_MEDIA_TICK, 1000, false, parts_.lecture);
    }
    const PageRect& r = object->record().rect;
    if (videoStart_) disconnect(videoStart_->opened);
    disconnect(lateFit_);
    videoStart_ = VideoStart{
        page,    row,      path,
        r.right, r.bottom, CPlaybackEngine::ParseTime(parts_.document->eventList(page)->row(row).time),
        {}};
    // The window size needs the clip's own size, which the player knows once it has opened the
    // file: the rest of the start waits for that, a while at most.
    if (!panel->GetVideoSize().isEmpty()) {
        FinishVideoStart();
        return true;
    }
    videoStart_->opened = connect(panel, &CLectureInfoDlg::VideoOpened, this, [this](const QString& file) {
        if (videoStart_ && file == videoStart_->path) FinishVideoStart();
    });
    const QString waiting = path;
    QTimer::singleShot(videoOpenWaitMs_, this, [this, waiting] {
        if (videoStart_ && videoStart_->path == waiting) FinishVideoStart();
    });
    return true;
}

QRect CActiveObjects::AvailableArea() const {
    const QScreen* screen =
        parts_.mainWindow ? parts_.mainWindow->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

void CActiveObjects::FitBar(QSize size) {
    // Window updates locked, so that the main window repaints once at the new layout.
    CDockingDialogBar* bar = parts_.panelBar;
    if (!bar) return;
    QWidget* main = parts_.mainWindow;
    if (main) main->setUpdatesEnabled(false);
    bar->FitToVideoSize(size.width(), size.height());
    if (main) {
        main->setUpdatesEnabled(true);
        main->update();
    }
}

void CActiveObjects::FinishVideoStart() {
    if (!videoStart_) return;
    const VideoStart start = *videoStart_;
    disconnect(start.opened);
    videoStart_.reset();
    CPlaybackEngine& engine = *parts_.engine;
    CLectureInfoDlg& panel = *parts_.panel;
    // Stopped, paused or moved on while the clip opened: the start is over, and nothing plays.
    const auto& f = engine.flags();
    if (!f.playing || f.paused || !f.videoObjectPlaying) {
        engine.AbandonVideoStart();
        return;
    }
    const QSize clip = panel.GetVideoSize();
    const QSize size = VideoWindowSize(start.right, start.bottom, clip, CQVFlashDlg::CaptionHeight(),
                                       AvailableArea().size());
    CDockingDialogBar* bar = parts_.panelBar;
    auto showBar = [bar] {
        if (bar && bar->isHidden()) bar->show();
    };
    int catchUp = 0;
    if (start.path.endsWith(QLatin1String(".asx"), Qt::CaseInsensitive)) {
        showBar();
    } else {
        // A row met late (the lecture resumed past it) starts its clip where the lecture is.
        catchUp = (engine.position() - start.rowTimeMs) / 1000;
        if (catchUp >= 1) {
            panel.SetVideoPosition(catchUp);
        } else if (bar) {
            FitBar(size);
            // A machine slow to open the clip: the row went on without its size, and the bar
            // takes it once the clip opens, unless another video has come meanwhile.
            if (clip.isEmpty()) {
                lateFit_ = connect(&panel, &CLectureInfoDlg::VideoOpened, this,
                                   [this, start](const QString& file, QSize opened) {
                                       if (file != start.path) return;
                                       disconnect(lateFit_);
                                       const QSize fit = VideoWindowSize(start.right, start.bottom, opened,
                                                                         CQVFlashDlg::CaptionHeight(),
                                                                         AvailableArea().size());
                                       FitBar(fit);
                                       Trace("videoFit", {{"page", start.page + 1},
                                                          {"row", start.row},
                                                          {"clipWidth", opened.width()},
                                                          {"clipHeight", opened.height()},
                                                          {"width", fit.width()},
                                                          {"height", fit.height()}});
                                   });
            }
        }
        panel.ResumeVideo();
        showBar();
    }
    Trace("videoRow", {{"page", start.page + 1},
                       {"row", start.row},
                       {"file", QFileInfo(start.path).fileName()},
                       {"clipWidth", clip.width()},
                       {"clipHeight", clip.height()},
                       {"width", size.width()},
                       {"height", size.height()},
                       {"caption", CQVFlashDlg::CaptionHeight()},
                       {"catchUp", catchUp}});
    engine.EndVideoStart();
}

void CActiveObjects::DestroyFlashWindow() {
    // Never called from inside the window: it posts its message, and the engine handles that
    // later.
    flash_.reset();
}

void CActiveObjects::DestroyActiveWebBrowser() {
    if (activeWeb_) activeWeb_->DestroyBrowser();
    activeWeb_ = nullptr;
}

void CActiveObjects::CloseActiveWindows() {
    if (quiz_) {
        quizAbandoned_ = true;
        quiz_->CloseUnanswered();
    }
    DestroyFlashWindow();
    DestroyActiveWebBrowser();
    disconnect(lateFit_);
    if (videoStart_) {
        disconnect(videoStart_->opened);
        videoStart_.reset();
        parts_.engine->AbandonVideoStart();
    }
}

}  // namespace halvio
