#include "player/app/halvio_player_app.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include "platform/instance.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "player/app/command_ids.h"
#include "player/app/handover_file.h"
#include "player/app/lecture_controller.h"
#include "player/app/lecture_notes_link.h"
#include "player/app/main_frame.h"
#include "player/app/registration.h"
#include "player/app/search_feature.h"
#include "player/app/startup_values.h"
#include "player/app/trace.h"
#include "player/display/qv_display_form_view.h"
#include "player/display/web_profiles.h"
#include "player/memo/qv_memo_rich_view.h"
#include "player/memo/qv_memo_toolbar_view.h"
#include "player/panels/docking_dialog_bar.h"
#include "player/panels/lecture_info_dlg.h"
#include "player/res/player_resources.h"
#include "player/richtext/korean_fonts.h"

namespace halvio {

namespace {

// Leading and trailing quotes go; a relative name is taken from this process's folder, since the
// running player that may receive it has a folder of its own.
QString FileFromCommandLine(const QString& text) {
    QString path = text;
    while (path.startsWith('"')) path.remove(0, 1);
    while (path.endsWith('"')) path.chop(1);
    if (path.isEmpty()) return QString();
    if (QDir::isRelativePath(path)) path = QDir::current().absoluteFilePath(path);
    return path;
}

// Besides the start, creating the window and handing a file over each read the open command and
// report a missing or broken registration themselves. The folders they use come from the data
// folder, so what is read goes no further. The program folder setting stands in for the
// registration everywhere.
void CheckRegistration(const Registry& registry) {
    if (Settings::Load().programFolder.isEmpty()) ReadOpenCommand(registry);
}

}  // namespace

const QString& CHalvioPlayerApp::InstanceName() { return kApplicationTitle; }

CHalvioPlayerApp::CHalvioPlayerApp(QElapsedTimer processClock)
    : processClock_(processClock), web_(std::make_unique<CWebProfiles>()) {}

CHalvioPlayerApp::~CHalvioPlayerApp() {
    if (trace_) SetMessageObserver(nullptr);
    server_.reset();
    search_.reset();
    if (memoPad_) memoPad_->Closing();
    memoPad_.reset();
    controller_.reset();
    frame_.reset();
    // Once no window shows a page, while the QApplication still runs the web engine.
    web_.reset();
}

bool CHalvioPlayerApp::InitInstance(const StartOptions& options) {
    if (!options.traceFile.isEmpty()) {
        trace_ = std::make_unique<Trace>(options.traceFile, processClock_);
        Trace* trace = trace_.get();
        SetMessageObserver([trace](const QString& text, const QString& caption) {
            trace->Write("message", {{"text", text}, {"caption", caption}});
        });
        trace->Write("start", {{"file", options.fileToOpen}});
    }
    SetDefaultCaption(kApplicationTitle);
    // No application display name: Qt would add it to every caption the window system shows, and
    // each window's caption is its own (the main window's already ends with the program's name).
    QApplication::setWindowIcon(ProgramIcon());

    fileToOpen_ = FileFromCommandLine(options.fileToOpen);

    lock_ = std::make_unique<InstanceLock>(InstanceName());
    if (!lock_->TryAcquire()) {
        const bool handed = HandOver(fileToOpen_);
        if (trace_) trace_->Write("secondInstance", {{"handedOver", handed}});
        return false;
    }

    Registry registry;
    frame_ = std::make_unique<CMainFrame>(
        StartupValues::Load(registry, QCoreApplication::applicationFilePath()), trace_.get());
    CheckRegistration(registry);
    CMainFrame* frame = frame_.get();
    // Only the hand-over is taken from other processes; nothing else may drive this window.
    server_ = std::make_unique<InstanceServer>(
        InstanceName(), [frame] { return frame->windowTitle(); },
        [frame](unsigned message, WPARAM wParam, LPARAM lParam) {
            if (message == WM_PLAYER_HANDOVER) PostWindowMessage(frame, message, wParam, lParam);
        });
    // A handed-over path comes through the socket whole: the frame comes to the front as for any
    // hand-over, then opens it (in that order, both queued behind what the frame is doing).
    server_->SetOpenHandler([frame](const QString& path) {
        if (frame->exiting() || QDir::isRelativePath(path)) return false;
        PostWindowMessage(frame, WM_PLAYER_HANDOVER, 0, 0);
        QMetaObject::invokeMethod(
            frame, [frame, path] { frame->OpenLecture(path); }, Qt::QueuedConnection);
        return true;
    });

    CreateLectureParts();
    CreateMemoPanes();
    frame->showMaximized();
    if (options.exitAfterMs >= 0) {
        // Precise: a coarse timer may fire up to 5 % early.
        QTimer::singleShot(options.exitAfterMs, Qt::PreciseTimer, frame,
                           [frame] { PostWindowMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0); });
    }
    if (!options.screenshotDir.isEmpty()) ScheduleScreenshots(frame, options.screenshotDir);
    FollowLectureEvents(options);
    // The command line's lecture opens once the event loop runs: unpacking lets messages through,
    // and a close or quit request taken before the loop exists would be lost, leaving a player
    // without a window.
    const QString file = fileToOpen_;
    QTimer::singleShot(0, frame, [frame, file] {
        if (!file.isEmpty()) frame->OpenLecture(file);
        // Started once the command line's lecture is open, the answer finds it open and waits for
        // the next open instead of closing a lecture half opened. Not for a player closed meanwhile.
        if (!frame->exiting()) frame->StartUpdateProbe();
    });
    return true;
}

void CHalvioPlayerApp::CreateMemoPanes() {
    CMainFrame* frame = frame_.get();
    auto* toolbar = new CQVMemoToolbarView();
    auto* memo = new CQVMemoRichView();
    // The memo starts empty; the trace records the student's own New, Open, Save and Print.
    memo->NewMemo();
    if (Trace* trace = trace_.get())
        memo->SetTrace(
            [trace](const QString& event, const QJsonObject& fields) { trace->Write(event, fields); });
    toolbar->SetMemoView(memo);
    QAction* memoCommand = frame->commandAction(kIdMemo);
    toolbar->SetCloseCommand([memoCommand] {
        if (memoCommand) memoCommand->trigger();
    });
    memoPad_ =
        std::make_unique<CLectureNotesLink>(frame, controller_.get(), frame->findChild<CLectureInfoDlg*>(),
                                            memo, CLectureNotesLink::DefaultNotesFolder(), trace_.get());
    frame->SetMemoPanes(toolbar, memo, memoPad_.get());
    toolbar->ResetToolbar();
}

void CHalvioPlayerApp::CreateLectureParts() {
    CMainFrame* frame = frame_.get();
    InstallKoreanFontSubstitutions();

    auto* panel = new CLectureInfoDlg();
    panel->SetProgramFolder(frame->startup().programFolder);
    auto* bar = new CDockingDialogBar();
    bar->Create(frame, panel, QStringLiteral("동영상"), 134);
    bar->SetVideoShownQuery([panel] { return panel->IsVideoShown(); });
    frame->SetPanelBar(bar, {[panel] { return panel->IsVideoShown(); }, [bar] { bar->HideOrFloat(); }});

    auto* view = new CQVDisplayFormView();
    view->SetCoverPicturePath(frame->coverPicturePath());
    view->SetLinkCursor(HandCursor());
    controller_ =
        std::make_unique<CLectureController>(frame, panel, view, trace_.get(), frame->startup().unpackFolder,
                                             qgetenv("HALVIO_UI_SCRIPT") == "auto");
    frame->SetDisplayView(view, controller_->displayView());
    frame->SetLectureCommands(controller_.get());
    view->OnInitialUpdate();
    search_ = std::make_unique<CSearchFeature>(frame, controller_.get(), view, trace_.get());
}

namespace {

// Saves a screenshot and says where, for the headless demo's output.
void SavePicture(const QPixmap& picture, const QString& path) {
    if (!picture.save(path)) return;
    std::printf("screenshot: %s\n", path.toLocal8Bit().constData());
    std::fflush(stdout);
}

// The screen around the program's windows: the quiz dialog and the Flash window are windows of
// their own, beside or over the main window.
void SaveScreen(const QString& path) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) area |= w->frameGeometry();
    area &= screen->geometry();
    if (area.isEmpty()) area = screen->geometry();
    SavePicture(screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()), path);
}

}  // namespace

void CHalvioPlayerApp::ScheduleScreenshots(CMainFrame* frame, const QString& folder) {
    QDir().mkpath(folder);
    for (const int seconds : {3, 8, 13}) {
        QTimer::singleShot(seconds * 1000, frame, [frame, folder, seconds] {
            const QString path = QStringLiteral("%1/halvio-%2s.png").arg(folder).arg(seconds);
            // From the screen: the panel's video draws into a window of its own, which a widget's
            // own grab leaves out.
            QScreen* screen = frame->screen();
            const QRect r = frame->frameGeometry();
            SavePicture(screen ? screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()) : frame->grab(),
                        path);
        });
    }
}

void CHalvioPlayerApp::FollowLectureEvents(const StartOptions& options) {
    if (options.screenshotDir.isEmpty() && !options.exitAtEnd) return;
    CMainFrame* frame = frame_.get();
    const QString folder = options.screenshotDir;
    const bool exitAtEnd = options.exitAtEnd;
    // How long after each event its window is worth a picture: the quiz dialog at once, a movie
    // once it has moved, a web page once it has loaded (an unattended run continues after 1 s).
    controller_->AddEventListener(
        [frame, folder, exitAtEnd](const QString& event, const QJsonObject& fields) {
            if (exitAtEnd && event == "end") {
                QTimer::singleShot(1000, frame,
                                   [frame] { PostWindowMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0); });
                return;
            }
            if (folder.isEmpty()) return;
            QString name;
            int delayMs = 0;
            if (event == "shown" && fields["kind"].toString() == "quiz") {
                name = "quiz";
                delayMs = 200;
            } else if (event == "shown" && fields["kind"].toString() == "flash") {
                name = "flash";
                delayMs = 1000;
            } else if (event == "web") {
                name = "web";
                delayMs = 800;
            }
            if (name.isEmpty()) return;
            const QString path = QStringLiteral("%1/halvio-%2-p%3r%4.png")
                                     .arg(folder, name)
                                     .arg(fields["page"].toInt())
                                     .arg(fields["row"].toInt());
            QTimer::singleShot(delayMs, frame, [path] { SaveScreen(path); });
        });
}

bool CHalvioPlayerApp::HandOver(const QString& fileToOpen) {
    const std::optional<QString> title = QueryInstanceTitle(InstanceName());
    if (!title || !title->contains(kApplicationTitle)) return false;
    if (fileToOpen.isEmpty()) return PostInstanceMessage(InstanceName(), WM_PLAYER_HANDOVER, 0, 0);
    CheckRegistration(Registry());
    // param.dat still records what it can hold; the path itself goes over the socket in UTF-8,
    // whatever its length or characters, and counts as handed over once the player took it.
    WriteHandoverFile(HandoverFilePath(), fileToOpen);
    return HandInstancePath(InstanceName(), fileToOpen);
}

}  // namespace halvio
