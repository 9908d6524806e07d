/*
 * Builds the player's main window and routes what the user does, by menu, key, wheel, drop or
 * window message, to three parts plugged in later: the lecture, the display view and the memo. A
 * static command table gives the actions, and menus, tool bars and the shortcut list draw on them,
 * so the actions must exist first. Each plugged-in part may be absent, so calls test its pointer.
 * Enabled and checked states are not kept up by the handlers: UpdateCommandUI reads them afresh
 * from the lecture, the view and the widgets, normally through a zero timer that joins several
 * requests into one. Leaving takes one path, on which the memo is asked first, then the lecture is
 * closed, then the window.
 */
#include "player/app/main_frame.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/ui/accessible_names.h"
#include "platform/ui/announcer.h"
#include "platform/ui/ui.h"
#include "player/app/about_dlg.h"
#include "player/app/command_ids.h"
#include "player/app/handover_file.h"
#include "player/app/inner_splitter.h"
#include "player/app/outer_splitter.h"
#include "player/app/page_selector.h"
#include "player/app/page_tool_bar.h"
#include "player/app/playback_tool_bar.h"
#include "player/app/position_slider.h"
#include "player/app/registration.h"
#include "player/app/shortcuts_dlg.h"
#include "player/app/trace.h"
#include "player/display/display_model.h"
#include "player/document/lecture_state.h"
#include "player/engine/playback_engine.h"
#include "player/memo/qv_memo_toolbar_view.h"
#include "player/res/player_resources.h"
#include "update/update_check.h"

namespace halvio {

namespace {

// The memo row keeps this much of the window while the memo is hidden.
constexpr int kHiddenMemoRow = 10;
// The memo tool bar's row, whose buttons are 24 pixels high.
constexpr int kMemoToolbarRow = 24;
// What the shown memo keeps where the window has room: its tool bar, the bar between the two, and
// a few lines of text, even when the remembered height of the view would leave it less.
constexpr int kShownMemoRow = kMemoToolbarRow + 100;

// Widgets that move through their own items with the arrows (and, but for the page selector,
// Home): there these keys keep their meaning, and the lecture's Left, Right and Home act from
// everywhere else.
bool MovesWithArrows(const QObject* w) {
    return qobject_cast<const CPageSelector*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w);
}

bool KeepsItsArrowKeys(const QObject* watched, const QKeyEvent* key) {
    // Keys of the numeric keypad carry KeypadModifier, so it is masked out and they count like the
    // others. With a real modifier, such as Ctrl+Left, the answer is false and shortcuts keep
    // their chance.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const bool arrow = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
    if (qobject_cast<const CPageSelector*>(watched)) return arrow;  // it has no use for Home
    return (arrow || key->key() == Qt::Key_Home) && MovesWithArrows(watched);
}

// Widgets where text is typed: they keep Space, the arrows, Home and Ctrl+Enter.
bool EditsText(const QObject* w) {
    // Combo boxes are settled first, as only an editable one takes text. A plain one gives false
    // here, so Ctrl+Enter still plays the lecture from it, while UsesSpace names combo boxes
    // itself and leaves them Space.
    if (const auto* box = qobject_cast<const QComboBox*>(w)) return box->isEditable();
    return qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// Widgets that Space presses or selects in: buttons, lists and boxes, and where text is typed.
bool UsesSpace(const QObject* w) {
    return EditsText(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QComboBox*>(w);
}

// A lecture file among what is dragged over the window.
QString DraggedLecture(const QMimeData* data) {
    if (!data) return {};
    // The first local file with the ending wins and further ones are ignored. The ending is
    // compared without case, so "A.KOB" and "a.kob" both count. An empty result means there is
    // nothing to open, and both drag handlers rely on that.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && url.toLocalFile().endsWith(".kob", Qt::CaseInsensitive))
            return url.toLocalFile();
    return {};
}

// What Left and Right seek by.
constexpr int kSeekStepMs = 5000;

// One row of the command table. CreateActions turns each row into a QAction and ShortcutList reads
// the rows again, so a new command needs its row here and its handler in CreateActions.
struct CommandDef {
    int id;
    const char* text;    // menu text; after '\t' the accelerator as shown
    const char* prompt;  // status-bar prompt, then '\n' and the tool tip; null: none
    // The keys that really act; the part of the text after the tab is only shown, so the two must
    // be changed together. Pause shows Space but has no key here: as a shortcut it would take
    // Space from buttons and text fields, so eventFilter handles it.
    QList<QKeySequence> keys;
    // A checkable action flips its own mark when clicked. UpdateCommandUI sets the true state
    // afterwards, so a command that had no effect does not keep a wrong mark.
    bool checkable = false;
};

// The zoom items show no prompt: their strings (32816, 32817) stand under ids of their own.
const std::vector<CommandDef>& Commands() {
    // Built once, at the first call. The ids must differ, as actions_ is keyed by them, and the
    // order of the rows is the order in the shortcut list. Play has both Return and Enter because
    // Qt tells the main key from the keypad's.
    static const std::vector<CommandDef> commands = {
        {kIdFileOpen,
         "열기(&O)...\tCtrl+O",
         "기존 강의문서를 엽니다\n강의열기",
         {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {kIdCloseLecture,
         "닫기(&C)\tCtrl+F4",
         "현재 강의를 종료합니다.\n강의닫기",
         {QKeySequence(Qt::CTRL | Qt::Key_F4)}},
        {kIdFilePrint,
         "인쇄(&P)...\tCtrl+P",
         "현재 열린 문서를 인쇄합니다\n인쇄",
         {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {kIdFilePrintPreview, "인쇄 미리 보기(&V)...", "인쇄될 페이지를 미리 봅니다\n인쇄 미리 보기", {}},
        {kIdExit,
         "종료(&X)\tAlt+F4",
         "프로그램을 종료합니다.\n프로그램종료",
         {QKeySequence(Qt::ALT | Qt::Key_F4)}},
        {kIdPlay,
         "강의 재생(&P)\tCtrl+Enter",
         "강의를 재생합니다.\n강의재생",
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
         true},
        {kIdPreviousPage,
         "이전 페이지(&U)\tPgUp",
         "이전 페이지로 갑니다\n이전페이지",
         {QKeySequence(Qt::Key_PageUp)}},
        {kIdNextPage,
         "다음 페이지(&D)\tPgDn",
         "다음페이지로 갑니다\n다음페이지",
         {QKeySequence(Qt::Key_PageDown)}},
        {kIdContinue,
         "강의 계속 진행(&C)\tCtrl+Space",
         "강의를 계속 진행합니다\n강의 계속 진행",
         {QKeySequence(Qt::CTRL | Qt::Key_Space)}},
        {kIdStop,
         "강의 멈춤(&S)\tCtrl+S",
         "강의 재생을 멈춤니다.\n강의멈춤",
         {QKeySequence(Qt::CTRL | Qt::Key_S)},
         true},
        {kIdPause, "일시 정지(&U)\tSpace", "강의 재생을 일시 중지합니다\n일시멈춤", {}, true},
        {kIdViewToolBar, "도구 모음(&T)", "도구 모음을 보이거나 감춥니다\n도구 모음", {}, true},
        {kIdViewPlaybackBar,
         "강의 재생 도구(&L)",
         "강의 재생 도구 창을 보이거나 감춥니다\n강의 재생 도구",
         {},
         true},
        {kIdViewPageBar,
         "강의 페이지 도구(&P)",
         "강의 페이지 도구 창을 보이거나 감춥니다\n강의 페이지 도구",
         {},
         true},
        {kIdViewStatusBar, "상태 표시줄(&S)", "상태 표시줄을 표시하거나 감춥니다\n상태 표시줄", {}, true},
        {kIdMemo,
         "메모장(&M)\tCtrl+M",
         "메모장을 표시하거나 감춥니다.\n메모장",
         {QKeySequence(Qt::CTRL | Qt::Key_M)},
         true},
        {kIdContents,
         "강의목차 및 정보(I)\tCtrl+I",
         "강의목차 및 강의정보를 표시하거나 감춥니다.\n강의목차 및 정보",
         {QKeySequence(Qt::CTRL | Qt::Key_I)},
         true},
        {kIdZoomFixed, "고정", nullptr, {}, true},
        {kIdZoomFit, "맞춤", nullptr, {}, true},
        {kIdZoomFitPage,
         "전체 페이지 맞춤",
         "강의 화면 전체를 창 크기에 맞춥니다\n전체 페이지 맞춤",
         {},
         true},
        {kIdZoomIn,
         "확대\tCtrl+=",
         "강의 화면을 한 단계 확대합니다\n확대",
         {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)}},
        {kIdZoomOut,
         "축소\tCtrl+-",
         "강의 화면을 한 단계 축소합니다\n축소",
         {QKeySequence(Qt::CTRL | Qt::Key_Minus)}},
        {kIdResume,
         "이어 보기(&R)\tCtrl+R",
         "지난번에 멈춘 곳부터 강의를 이어 봅니다\n이어 보기",
         {QKeySequence(Qt::CTRL | Qt::Key_R)}},
        {kIdSeekBack, "5초 뒤로\tLeft", "강의를 5초 뒤로 돌립니다\n5초 뒤로", {QKeySequence(Qt::Key_Left)}},
        {kIdSeekAhead,
         "5초 앞으로\tRight",
         "강의를 5초 앞으로 보냅니다\n5초 앞으로",
         {QKeySequence(Qt::Key_Right)}},
        {kIdPageStart,
         "페이지 처음으로\tHome",
         "현재 페이지의 처음으로 갑니다\n페이지 처음으로",
         {QKeySequence(Qt::Key_Home)}},
        {kIdShortcuts, "단축키(&K)...", "모든 단축키를 보여 줍니다\n단축키", {}},
        {kIdMemoStamp,
         "시간 표시 넣기\tCtrl+T",
         "메모장에 강의의 지금 시간과 쪽을 넣습니다\n시간 표시 넣기",
         {QKeySequence(Qt::CTRL | Qt::Key_T)}},
        {kIdExportNotes,
         "학습 노트 내보내기...",
         "메모와 시간 표시의 쪽 그림을 PDF나 HTML로 씁니다\n학습 노트 내보내기",
         {}},
        {kIdAppAbout,
         "Halvio Player 정보(&A)...",
         "프로그램 정보와 버전 정보, 저작권 정보를 표시합니다\n정보",
         {}},
    };
    return commands;
}

// A command not named here has no picture, and its action is left without an icon.
std::optional<ToolImage> ImageOf(int id) {
    switch (id) {
        case kIdFileOpen:
            return ToolImage::Open;
        case kIdFilePrint:
            return ToolImage::Print;
        case kIdMemo:
            return ToolImage::Memo;
        case kIdContents:
            return ToolImage::Contents;
        case kIdPlay:
            return ToolImage::Play;
        case kIdPreviousPage:
            return ToolImage::PreviousPage;
        case kIdNextPage:
            return ToolImage::NextPage;
        case kIdContinue:
            return ToolImage::Continue;
        case kIdStop:
            return ToolImage::Stop;
        case kIdCloseLecture:
            return ToolImage::Close;
        case kIdPause:
            return ToolImage::Pause;
        default:
            return std::nullopt;
    }
}

QWidget* PlainPane(QWidget* parent, const QColor& colour) {
    auto* pane = new QWidget(parent);
    QPalette p = pane->palette();
    p.setColor(QPalette::Window, colour);
    pane->setPalette(p);
    // A plain child widget does not fill its background by itself; without this the colour set in
    // the palette would not show.
    pane->setAutoFillBackground(true);
    return pane;
}

}  // namespace

// The order of the steps matters. Menus and tool bars take their actions from actions_, the speed
// menu and the speed box read speed_, and UpdateCommandUI touches the bars, the status panes and
// the action map, so it comes after all of them.
CMainFrame::CMainFrame(StartupValues startup, Trace* trace, QWidget* parent)
    : QMainWindow(parent), startup_(std::move(startup)), trace_(trace) {
    // Written before any bar exists, so that the view finds it at its first paint.
    const QByteArray cover = CoverPictureJpeg();
    // Without a picture the path stays empty, and DeleteCoverPicture then has nothing to do.
    if (!cover.isEmpty()) coverPicturePath_ = CreateUniqueTempFile("resource-XXXXXX.jpg", cover);

    setWindowIcon(ProgramIcon());
    SetDocumentTitle(QString());
    resize(800, 600);
    setAcceptDrops(true);
    // The stored speed passes through the same StepSpeed as in SetSpeed, because speeds are later
    // compared for equality with the menu's rates.
    speed_ = CPlaybackEngine::StepSpeed(Settings::Load().playbackSpeed);
    // Sees the keys of every widget of the window before its shortcuts do (KeepsItsArrowKeys).
    qApp->installEventFilter(this);
    CreateActions();
    CreateMenus();
    CreateBars();
    CreatePanes();
    CreatePanelPlaceholder();
    UpdateCommandUI();

    UpdateCheckSettings update;
    update.host = startup_.updateHost;
    update.port = startup_.updatePort;
    update.servletPath = startup_.servletPath;
    update.productCode = startup_.productCode;
    update.programVersion = int(kProgramVersion);
    update.connectTimeoutMs = startup_.connectTimeoutMs;
    update.answerTimeoutMs = startup_.answerTimeoutMs;
    update.programFolder = startup_.programFolder;
    // The hooks capture this window and read lecture_ and trace_ when they are called, not now. A
    // lecture plugged in later is therefore seen, and the check must not outlive those members.
    update_ = std::make_unique<CUpdateCheck>(
        std::move(update), this,
        CUpdateCheck::Hooks{[this] { return lecture_ && lecture_->IsLectureOpen(); },
                            [this](const QJsonObject& fields) { TraceEvent("update", fields); }});
}

CMainFrame::~CMainFrame() {
    // The update check goes first, while the members its hooks read still exist. The lecture,
    // view, memo and trace are only pointed to and are not deleted here.
    update_.reset();
    DeleteCoverPicture();
    // The bars and panes go after this object; their last signals must not reach it.
    for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

// --- construction --------------------------------------------------------------------------------

void CMainFrame::CreateActions() {
    for (const CommandDef& c : Commands()) {
        auto* a = new QAction(QString::fromUtf8(c.text), this);
        a->setData(c.id);
        a->setObjectName(QString::number(c.id));
        if (c.prompt) {
            // The prompt holds two texts divided by a line break. For "인쇄 미리 보기" the part before
            // it goes to the status bar and the part after it becomes the tool tip; a prompt
            // without a break would leave Qt's default tool tip.
            const QStringList parts = QString::fromUtf8(c.prompt).split('\n');
            a->setStatusTip(parts.value(0));
            if (parts.size() > 1) a->setToolTip(parts.value(1));
        }
        a->setShortcuts(c.keys);
        a->setCheckable(c.checkable);
        if (auto image = ImageOf(c.id)) a->setIcon(ToolIcon(*image));
        addAction(a);  // accelerators work wherever the focus is in the window
        // Connected ahead of the command's own handler, so it runs first, but it only sets a
        // timer. The states are read once control is back in an event loop, normally after the
        // handler has changed them.
        connect(a, &QAction::triggered, this, &CMainFrame::ScheduleCommandUpdate);
        actions_[c.id] = a;
    }
    connect(actions_[kIdFileOpen], &QAction::triggered, this, &CMainFrame::OnFileOpen);
    connect(actions_[kIdCloseLecture], &QAction::triggered, this, &CMainFrame::CloseLecture);
    connect(actions_[kIdFilePrint], &QAction::triggered, this, [this] {
        // The state is asked again here because the action's enabled flag is refreshed through a
        // timer and may lag behind the lecture.
        if (view_ && LectureState(LectureCommand::Print).enabled) view_->Print();
    });
    connect(actions_[kIdFilePrintPreview], &QAction::triggered, this, [this] {
        if (view_ && LectureState(LectureCommand::Print).enabled) view_->PrintPreview();
    });
    connect(actions_[kIdExit], &QAction::triggered, this, &CMainFrame::OnExit);
    connect(actions_[kIdPlay], &QAction::triggered, this,
            [this] { RunLectureCommand(LectureCommand::Play); });
    connect(actions_[kIdStop], &QAction::triggered, this,
            [this] { RunLectureCommand(LectureCommand::Stop); });
    connect(actions_[kIdPause], &QAction::triggered, this,
            [this] { RunLectureCommand(LectureCommand::Pause); });
    connect(actions_[kIdContinue], &QAction::triggered, this,
            [this] { RunLectureCommand(LectureCommand::Continue); });
    connect(actions_[kIdPreviousPage], &QAction::triggered, this, [this] {
        if (lecture_) lecture_->Run(LectureCommand::PreviousPage);
    });
    connect(actions_[kIdNextPage], &QAction::triggered, this, [this] {
        if (lecture_) lecture_->Run(LectureCommand::NextPage);
    });
    connect(actions_[kIdViewToolBar], &QAction::triggered, this, [this] { ToggleBar(mainToolBar_); });
    connect(actions_[kIdViewPlaybackBar], &QAction::triggered, this, [this] { ToggleBar(playbackToolBar_); });
    connect(actions_[kIdViewPageBar], &QAction::triggered, this, [this] {
        ToggleBar(pageToolBar_);
        if (view_) view_->RepaintNow();
    });
    connect(actions_[kIdViewStatusBar], &QAction::triggered, this, [this] { ToggleBar(statusBar()); });
    connect(actions_[kIdMemo], &QAction::triggered, this, &CMainFrame::ToggleMemo);
    connect(actions_[kIdContents], &QAction::triggered, this, &CMainFrame::OnContents);
    connect(actions_[kIdZoomFixed], &QAction::triggered, this, [this] { SetZoomMode(0); });
    connect(actions_[kIdZoomFit], &QAction::triggered, this, [this] { SetZoomMode(1); });
    connect(actions_[kIdZoomFitPage], &QAction::triggered, this,
            [this] { SetZoomMode(CDisplayModel::kZoomFitPage); });
    connect(actions_[kIdZoomIn], &QAction::triggered, this, [this] { StepZoom(1); });
    connect(actions_[kIdZoomOut], &QAction::triggered, this, [this] { StepZoom(-1); });
    // The steps get consecutive ids in the order of kZoomSteps. CreateMenus lists six of them by
    // hand and UpdateCommandUI computes the id as first plus index, so a change in the number or
    // order of steps touches all three places.
    int stepId = kIdZoomStepFirst;
    for (const int percent : CDisplayModel::kZoomSteps) {
        auto* a = new QAction(QString("%1 %").arg(percent), this);
        const int id = stepId++;
        a->setData(id);
        a->setObjectName(QString::number(id));
        a->setCheckable(true);
        a->setStatusTip(QString("강의 화면을 %1 %로 보여 줍니다").arg(percent));
        // The 100 % step is the fixed mode under another name, so choosing it marks 고정 as well.
        // Every other step uses its percentage as the mode number.
        const int mode = percent == 100 ? CDisplayModel::kZoomFixed : percent;
        connect(a, &QAction::triggered, this, [this, mode] { SetZoomMode(mode); });
        connect(a, &QAction::triggered, this, &CMainFrame::ScheduleCommandUpdate);
        actions_[id] = a;
    }
    connect(actions_[kIdAppAbout], &QAction::triggered, this, &CMainFrame::OnAbout);
    connect(actions_[kIdResume], &QAction::triggered, this, [this] {
        // The offer is asked for again at the click, since it may have gone after the action was
        // last enabled.
        if (lecture_ && lecture_->ResumeOffer()) lecture_->Resume();
    });
    connect(actions_[kIdSeekBack], &QAction::triggered, this, [this] {
        // SeekBy takes a signed distance in milliseconds, so one press moves by 5000 backwards
        // here and forwards in the next command.
        if (lecture_ && SeekAllowed()) lecture_->SeekBy(-kSeekStepMs);
    });
    connect(actions_[kIdSeekAhead], &QAction::triggered, this, [this] {
        if (lecture_ && SeekAllowed()) lecture_->SeekBy(kSeekStepMs);
    });
    connect(actions_[kIdPageStart], &QAction::triggered, this, [this] {
        if (lecture_ && SeekAllowed()) lecture_->SeekToPageStart();
    });
    connect(actions_[kIdShortcuts], &QAction::triggered, this, &CMainFrame::OnShortcuts);
    connect(actions_[kIdMemoStamp], &QAction::triggered, this, [this] {
        // A stamp goes where the student can see it.
        if (memo_ && memo_->InsertStamp() && !memoShown_) ToggleMemo();
    });
    connect(actions_[kIdExportNotes], &QAction::triggered, this, [this] {
        // The sheet is made from the open lecture, so an existing memo alone is not enough.
        if (memo_ && lecture_ && lecture_->IsLectureOpen()) memo_->ExportStudySheet();
    });
}

void CMainFrame::CreateMenus() {
    auto add = [this](QMenu* menu, std::initializer_list<int> ids) {
        // Id 0 stands for a separator. The lookup uses at(), so an id without an action throws at
        // start instead of adding an empty entry to the map.
        for (int id : ids) {
            if (id == 0)
                menu->addSeparator();
            else
                menu->addAction(actions_.at(id));
        }
        // A menu about to open refreshes the states at once and does not wait for the timer, so
        // what it shows is current.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    };
    add(menuBar()->addMenu("파일(&F)"),
        {kIdFileOpen, kIdCloseLecture, 0, kIdFilePrint, kIdFilePrintPreview, kIdExportNotes, 0, kIdExit});
    QMenu* play = menuBar()->addMenu("재생(&P)");
    add(play, {kIdPlay, kIdPause, kIdPreviousPage, kIdNextPage, kIdContinue, kIdStop, 0, kIdResume,
               kIdSeekBack, kIdSeekAhead, kIdPageStart});
    // The speed entries are not in actions_ and UpdateCommandUI does not know them. Their marks
    // are kept by SetSpeed alone.
    play->addSeparator();
    speedMenu_ = play->addMenu("재생 속도");
    auto* speeds = new QActionGroup(speedMenu_);
    // Counted in whole quarters, from 2/4 = 0.50x to 8/4 = 2.00x, which makes seven entries.
    // Quarters are exact in binary, so the comparison of rate with speed_ needs no tolerance; 5
    // gives exactly 1.25.
    for (int quarters = 2; quarters <= 8; ++quarters) {
        const double rate = quarters / 4.0;
        QAction* a = speedMenu_->addAction(QString::number(rate, 'f', 2) + "x");
        a->setCheckable(true);
        a->setChecked(rate == speed_);
        a->setData(rate);
        speeds->addAction(a);
        connect(a, &QAction::triggered, this, [this, rate] { SetSpeed(rate); });
    }
    speedMenu_->addSeparator();
    // These two live in the same menu but are not checkable, and that is how SetSpeed's loop tells
    // them from the rates. ShortcutList finds them by their having a shortcut, which the rates
    // lack.
    QAction* slower = speedMenu_->addAction("느리게\t[");
    slower->setShortcut(QKeySequence(Qt::Key_BracketLeft));
    QAction* faster = speedMenu_->addAction("빠르게\t]");
    faster->setShortcut(QKeySequence(Qt::Key_BracketRight));
    for (QAction* a : {slower, faster}) addAction(a);  // the keys work wherever the focus is
    // The limits are left to SetSpeed: it passes the wish through StepSpeed and does nothing if
    // the present speed comes back.
    connect(slower, &QAction::triggered, this, [this] { SetSpeed(speed_ - 0.25); });
    connect(faster, &QAction::triggered, this, [this] { SetSpeed(speed_ + 0.25); });
    QMenu* view = menuBar()->addMenu("보기(&V)");
    add(view, {kIdViewToolBar, kIdViewPlaybackBar, kIdViewPageBar, kIdViewStatusBar, kIdMemo, kIdContents});
    add(view->addMenu("강의 화면 크기"),
        {kIdZoomFixed, kIdZoomFit, kIdZoomFitPage, 0, kIdZoomStepFirst, kIdZoomStepFirst + 1,
         kIdZoomStepFirst + 2, kIdZoomStepFirst + 3, kIdZoomStepFirst + 4, kIdZoomStepFirst + 5, 0, kIdZoomIn,
         kIdZoomOut});
    add(menuBar()->addMenu("도움말(&H)"), {kIdShortcuts, 0, kIdAppAbout});
}

void CMainFrame::CreateBars() {
    mainToolBar_ = new QToolBar("도구 모음", this);
    mainToolBar_->setObjectName("128");
    mainToolBar_->setIconSize(QSize(kToolImageSize, kToolImageSize));
    mainToolBar_->addAction(actions_[kIdFileOpen]);
    mainToolBar_->addAction(actions_[kIdFilePrint]);
    mainToolBar_->addSeparator();
    mainToolBar_->addAction(actions_[kIdMemo]);
    mainToolBar_->addAction(actions_[kIdContents]);

    auto* status = statusBar();
    status->setAccessibleName(QStringLiteral("상태 표시줄"));
    zoomPane_ = new QLabel(" 축소/확대 100 %", status);
    zoomPane_->setObjectName(QString::number(kIdZoomPane));
    // A permanent widget stays visible while a status tip is shown. The resume and hold panes are
    // added as ordinary widgets, so a tip covers them for as long as it lasts.
    status->addPermanentWidget(zoomPane_);
    resumePane_ = new QLabel(status);
    resumePane_->setObjectName("resumePane");
    resumePane_->hide();
    status->addWidget(resumePane_);
    holdPane_ = new QLabel(status);
    holdPane_->setObjectName("holdPane");
    holdPane_->hide();
    // With stretch 1 the hint takes the width the resume pane leaves free, so a longer hint has
    // room.
    status->addWidget(holdPane_, 1);

    // The page buttons (the page selector and PgUp/PgDn do the same), closing and resuming come
    // after the speed box, so that a narrow window keeps the controls used while a lecture plays.
    playbackToolBar_ = new CPlaybackToolBar(
        {actions_[kIdPlay], actions_[kIdPause], actions_[kIdContinue], actions_[kIdStop]},
        {actions_[kIdPreviousPage], actions_[kIdNextPage], actions_[kIdCloseLecture], actions_[kIdResume]},
        this);
    playbackToolBar_->setWindowTitle("강의 재생 도구");
    playbackToolBar_->setObjectName("136");
    playbackToolBar_->setIconSize(QSize(kToolImageSize, kToolImageSize));
    playbackToolBar_->SetSpeed(speed_);
    connect(playbackToolBar_, &CPlaybackToolBar::speedChosen, this, &CMainFrame::SetSpeed);
    connect(playbackToolBar_, &CPlaybackToolBar::sliderScrolled, this, [this](SliderCode code) {
        if (lecture_) lecture_->OnSlider(code);
    });

    pageToolBar_ = new CPageToolBar(this);
    pageToolBar_->setWindowTitle("강의 페이지 도구");
    pageToolBar_->setObjectName("152");
    connect(pageToolBar_, &CPageToolBar::pageChosen, this, [this](int page) {
        if (lecture_) lecture_->GoToPage(page);
    });

    // The main and playback tool bars share the first row; the page tool bar has its own.
    addToolBar(Qt::TopToolBarArea, mainToolBar_);
    addToolBar(Qt::TopToolBarArea, playbackToolBar_);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, pageToolBar_);
    pageToolBar_->hide();  // shown when a lecture opens
    for (QToolBar* bar :
         {mainToolBar_, static_cast<QToolBar*>(playbackToolBar_), static_cast<QToolBar*>(pageToolBar_)}) {
        // A bar can appear without its menu item, as when ShowPageToolBar is called, so the marks
        // follow the visibility itself and not the click.
        connect(bar, &QToolBar::visibilityChanged, this, &CMainFrame::ScheduleCommandUpdate);
        bar->setAccessibleName(bar->windowTitle());
        NameToolButtons(bar);
    }
}

// The outer splitter has the page above and the memo row below; the memo row holds an inner
// splitter with the memo's tool bar over its text. Plain coloured panes fill the places until
// SetDisplayView and SetMemoPanes replace them, so the window can be laid out and shown without
// those parts.
void CMainFrame::CreatePanes() {
    outer_ = new COuterSplitter(this);
    outer_->setObjectName("outerSplitter");

    // This wrapper, not the view, is the splitter's child. SetDisplayView can then exchange the
    // view inside its layout while the splitter keeps its two rows, their sizes and the minimum
    // height.
    viewPane_ = new QWidget(outer_);
    viewPane_->setMinimumHeight(kHiddenMemoRow);
    auto* viewLayout = new QVBoxLayout(viewPane_);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewWidget_ = PlainPane(viewPane_, Qt::white);
    viewLayout->addWidget(viewWidget_);

    // The row itself stays in the splitter at all times; hiding the memo hides only inner_ within
    // it. That is why a narrow strip of the row remains.
    memoRow_ = new QWidget(outer_);
    memoRow_->setMinimumHeight(kHiddenMemoRow);
    auto* memoLayout = new QVBoxLayout(memoRow_);
    memoLayout->setContentsMargins(0, 0, 0, 0);
    inner_ = new CInnerSplitter(memoRow_);
    inner_->setObjectName("innerSplitter");
    inner_->addWidget(PlainPane(inner_, palette().color(QPalette::Button)));  // memo tool bar row
    inner_->addWidget(PlainPane(inner_, Qt::white));                          // memo row
    inner_->widget(0)->setMinimumHeight(kMemoToolbarRow);
    inner_->setSizes({24, 250});
    inner_->setStretchFactor(0, 0);
    inner_->setStretchFactor(1, 1);
    memoLayout->addWidget(inner_);

    outer_->addWidget(viewPane_);
    outer_->addWidget(memoRow_);
    // Extra height goes to the memo while it shows, as the view keeps the height it was given.
    outer_->setStretchFactor(0, 0);
    outer_->setStretchFactor(1, 1);
    setCentralWidget(outer_);

    inner_->hide();
    outer_->SetBarsHidden(true);
    // With the stretch factors above, a taller window would give its new height to the memo row
    // even when the memo is hidden. Laying the rows out again on every resize hands that height
    // back to the page.
    connect(outer_, &COuterSplitter::resized, this, [this] {
        if (!memoShown_) LayOutRowsForHiddenMemo();
    });
    LayOutRowsForHiddenMemo();
}

// Stands in until the real panel is set, so that panelBar_ is there for OnContents from the start.
// It is given no hooks, so it counts as showing no video and the command simply shows or hides it.
void CMainFrame::CreatePanelPlaceholder() {
    auto* bar = new QDockWidget("동영상", this);
    auto* pane = new QWidget(bar);
    pane->setMinimumWidth(32);
    bar->setWidget(pane);
    SetPanelBar(bar, {});
    resizeDocks({bar}, {200}, Qt::Horizontal);  // a plain placeholder has no size of its own
}

// --- parts that plug in ----------------------------------------------------------------------

void CMainFrame::SetLectureCommands(ILectureCommands* lecture) {
    // Null detaches the lecture, and the update below then disables its commands. A new lecture is
    // told the speed at once, since SetSpeed reports only changes and the stored speed was read
    // before any lecture was there.
    lecture_ = lecture;
    if (lecture_) lecture_->SetSpeed(speed_);
    UpdateCommandUI();
}

// The one way to change the speed, used by the menu, the bracket keys and the speed box. It brings
// all of them, the lecture and the stored settings to the same value.
void CMainFrame::SetSpeed(double rate) {
    rate = CPlaybackEngine::StepSpeed(rate);
    if (rate == speed_) return;
    // Set before the others are told. Should the speed box answer its new value with speedChosen,
    // the nested call finds the rate equal and returns, so the two cannot call each other without
    // end.
    speed_ = rate;
    playbackToolBar_->SetSpeed(rate);
    for (QAction* a : speedMenu_->actions())
        if (a->isCheckable()) a->setChecked(a->data().toDouble() == rate);
    if (lecture_) lecture_->SetSpeed(rate);
    // The settings are read afresh and only this field is changed, so values that others saved
    // since the start are not overwritten with old ones.
    Settings settings = Settings::Load();
    settings.playbackSpeed = rate;
    settings.Save();
}

void CMainFrame::SetDisplayView(QWidget* widget, IDisplayView* view) {
    // With a null widget only the interface pointer changes and the present pane stays, so
    // viewWidget_ is still a live widget for the focus and wheel handling.
    if (widget && widget != viewWidget_) {
        delete viewPane_->layout()->replaceWidget(viewWidget_, widget);  // the old layout item
        delete viewWidget_;
        viewWidget_ = widget;
        widget->show();
    }
    view_ = view;
    // Space belongs to the page: elsewhere it presses buttons and types into the memo.
    if (widget) widget->installEventFilter(this);
    UpdateCommandUI();
}

// Installed on the application and again on the page widget, so an event for the page can come
// through twice. This does no harm because each branch that acts returns true, which ends the
// event's way before the second pass.
bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this &&
        KeepsItsArrowKeys(watched, static_cast<QKeyEvent*>(e))) {
        e->accept();  // taken as the widget's own key, not as a shortcut
        return true;
    }
    // Only key and wheel events are looked at: every object's events pass here, some while it is
    // being made or destroyed.
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::Wheel)
        return QMainWindow::eventFilter(watched, e);
    // Dialogs are windows of their own, so their keys fail this test and keep their usual meaning.
    const bool mine = watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this;
    // Keys are taken where they first arrive, at the focus: one a widget passed on to its parent
    // was the widget's to use.
    const QWidget* focus = QApplication::focusWidget();
    // A key that a focused child ignores travels up through its parents, and those later stops are
    // skipped. The page widget is the exception: a key passed on by something inside it still
    // counts as a key for the lecture.
    if (mine && e->type() == QEvent::KeyPress && (!focus || watched == focus || watched == viewWidget_)) {
        // The lecture's keys act wherever the focus is in the window, but in the widgets that use
        // them themselves. A key press reaching a widget here is one no shortcut took.
        const auto* key = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // A held key is swallowed but acts only once; otherwise Space would switch between pause
        // and play at the keyboard's repeat rate. It is also taken when pausing is disabled, so
        // that it has no other effect on the widget.
        if (key->key() == Qt::Key_Space && mods == Qt::NoModifier && !UsesSpace(watched)) {
            // Pause toggles: it pauses a running lecture and continues a paused one.
            if (!key->isAutoRepeat() && LectureState(LectureCommand::Pause).enabled)
                RunLectureCommand(LectureCommand::Pause);
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::ControlModifier &&
            !EditsText(watched)) {
            // Triggering the action, not calling the lecture, runs the same handler as the menu
            // and schedules the same update of the states.
            if (!key->isAutoRepeat() && actions_[kIdPlay]->isEnabled()) actions_[kIdPlay]->trigger();
            return true;
        }
        // Zero means that the key is none of the three. Unlike Space, these are not checked for
        // auto-repeat, so holding Left goes back five seconds at each repeat.
        const int seek = key->key() == Qt::Key_Left    ? kIdSeekBack
                         : key->key() == Qt::Key_Right ? kIdSeekAhead
                         : key->key() == Qt::Key_Home  ? kIdPageStart
                                                       : 0;
        if (seek && mods == Qt::NoModifier && !EditsText(watched) && !KeepsItsArrowKeys(watched, key)) {
            if (actions_[seek]->isEnabled()) actions_[seek]->trigger();
            return true;
        }
    }
    // The wheel event usually arrives at a child of the page widget, so its descendants count too.
    // Without Ctrl the event goes on and scrolls as usual.
    if (mine && e->type() == QEvent::Wheel && viewWidget_ &&
        (watched == viewWidget_ || viewWidget_->isAncestorOf(static_cast<QWidget*>(watched)))) {
        const auto* wheel = static_cast<QWheelEvent*>(e);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // Only the sign counts: a delta of 120 and one of 15 both make one step. A purely
            // sideways movement has y = 0 and changes nothing, but is still taken, so the page
            // does not scroll while Ctrl is held.
            if (wheel->angleDelta().y() != 0) StepZoom(wheel->angleDelta().y() > 0 ? 1 : -1);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

bool CMainFrame::SeekAllowed() const {
    // The same lecture state as the slider, which is enabled only with a track to seek in.
    return lecture_ && lecture_->IsLectureOpen() && playbackToolBar_->slider()->isEnabled();
}

void CMainFrame::OnShortcuts() {
    CShortcutsDlg dialog(ShortcutList(), this);
    dialog.exec();
}

// Gathers the list from the live actions, so it shows the keys that are really set. Keys that
// belong to no action of the window, such as Space and the memo's own, are added by hand at the
// end and must be kept in step with the code that handles them.
std::vector<std::pair<QString, QString>> CMainFrame::ShortcutList() const {
    std::vector<std::pair<QString, QString>> list;
    for (const CommandDef& c : Commands()) {
        const QAction* a = actions_.at(c.id);
        // This also drops Pause, whose key is not a shortcut; its line is added after the loops.
        if (a->shortcuts().isEmpty()) continue;
        QStringList keys;
        for (const QKeySequence& k : a->shortcuts()) keys << k.toString(QKeySequence::NativeText);
        // Without mnemonics: "(&O)", "&", and the "(I)" of an item whose letter is only shown.
        QString name = a->text().section('\t', 0, 0);
        // Takes out the bracketed letter, single ampersands and the closing dots.
        // "열기(&O)...\tCtrl+O" is first cut at the tab to "열기(&O)..." and then becomes "열기"; "강의목차
        // 및 정보(I)" becomes "강의목차 및 정보".
        name.remove(QRegularExpression("\\(&?[A-Za-z0-9]\\)|&|\\.\\.\\.$"));
        list.emplace_back(keys.join(", "), name.trimmed());
    }
    for (const QAction* a : speedMenu_->actions()) {
        if (a->shortcut().isEmpty()) continue;
        list.emplace_back(a->shortcut().toString(QKeySequence::NativeText),
                          "재생 속도 " + a->text().section('\t', 0, 0));
    }
    // Commands that other parts of the program put on the window (search, bookmarks).
    for (const QAction* a : actions()) {
        const bool own = std::any_of(actions_.begin(), actions_.end(),
                                     [a](const auto& entry) { return entry.second == a; });
        // The window's action list also holds the table's commands and the two speed keys, added
        // so that their shortcuts work. They are already listed, so only actions added by others
        // remain.
        if (own || speedMenu_->actions().contains(a) || a->shortcuts().isEmpty()) continue;
        QStringList keys;
        for (const QKeySequence& k : a->shortcuts()) keys << k.toString(QKeySequence::NativeText);
        list.emplace_back(keys.join(", "), CommandName(a->text()));
    }
    list.emplace_back(QKeySequence(Qt::Key_Space).toString(QKeySequence::NativeText),
                      QStringLiteral("일시 정지 / 계속"));
    for (const CQVMemoToolbarView::MemoKey& key : CQVMemoToolbarView::MemoKeys())
        list.emplace_back(key.keys.toString(QKeySequence::NativeText),
                          key.text + QStringLiteral(" (메모장에서)"));
    // Tab writes into the memo: with Ctrl it moves on, as in the rest of the window.
    list.emplace_back(QKeySequence(Qt::CTRL | Qt::Key_Tab).toString(QKeySequence::NativeText) +
                          QStringLiteral(", ") +
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab).toString(QKeySequence::NativeText),
                      QStringLiteral("다음 / 이전 항목으로 이동 (메모장에서)"));
    return list;
}

void CMainFrame::SetMemoPanes(QWidget* toolbarView, QWidget* memoView, IMemoPad* memo) {
    if (toolbarView) {
        // replaceWidget hands back the old pane, which the splitter no longer owns, so it is
        // deleted here. The new widget takes over the place and has to be given the minimum height
        // anew.
        delete inner_->replaceWidget(0, toolbarView);
        // A low memo row squeezes the text, never the tool bar.
        toolbarView->setMinimumHeight(kMemoToolbarRow);
    }
    if (memoView) delete inner_->replaceWidget(1, memoView);
    // The interface is only borrowed. Its owner has to keep it alive as long as the window may use
    // it, up to the question about unsaved text at closing.
    memo_ = memo;
}

void CMainFrame::SetPanelBar(QDockWidget* bar, PanelBarHooks hooks) {
    if (!bar) return;
    // The old bar is removed and deleted with its contents before the new one is stored. A
    // visibility signal it sends meanwhile only schedules an update, and that runs when panelBar_
    // already points to the new bar.
    if (panelBar_ && panelBar_ != bar) {
        removeDockWidget(panelBar_);
        delete panelBar_;
    }
    panelBar_ = bar;
    panelHooks_ = std::move(hooks);
    bar->setObjectName("134");
    bar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // At the bar's own size: a docking bar sizes itself when it docks, and keeps that size.
    addDockWidget(Qt::RightDockWidgetArea, bar);
    connect(bar, &QDockWidget::visibilityChanged, this, &CMainFrame::ScheduleCommandUpdate);
    ScheduleCommandUpdate();
}

// --- lecture -----------------------------------------------------------------------------------

bool CMainFrame::OpenLecture(const QString& path) {
    // Written before the attempt, so the trace also shows a lecture that failed to open. The menu,
    // a drop and a handover all come through here.
    TraceEvent("openLecture", {{"path", path}});
    const bool opened = lecture_ ? lecture_->OpenLecture(path) : false;
    // However it was opened, the page has the keys from the start.
    if (opened && lecture_->IsLectureOpen() && viewWidget_) viewWidget_->setFocus(Qt::OtherFocusReason);
    ScheduleCommandUpdate();
    return opened;
}

void CMainFrame::CloseLecture() {
    if (lecture_) lecture_->CloseLecture();
    ScheduleCommandUpdate();
}

void CMainFrame::StartUpdateProbe() { update_->StartProbe(); }

void CMainFrame::SetDocumentTitle(const QString& title) {
    setWindowTitle((title.isEmpty() ? QStringLiteral("제목없음") : title) + " - " + kApplicationTitle);
}

void CMainFrame::ShowPageToolBar() {
    if (pageToolBar_->isHidden()) pageToolBar_->show();
}

void CMainFrame::RunLectureCommand(LectureCommand command) {
    // Asks the lecture for its state at this moment, so a command that has become impossible since
    // the last update is dropped without a message.
    if (lecture_ && LectureState(command).enabled) lecture_->Run(command);
}

CommandState CMainFrame::LectureState(LectureCommand command) const {
    // Without a lecture a command is disabled and its mark is cleared: the second false is a set
    // value, which UpdateCommandUI applies, unlike an empty one.
    return lecture_ ? lecture_->State(command) : CommandState{false, false};
}

void CMainFrame::OnFileOpen() {
    // The lecture tools write ".KOB" in either case; file names are case-sensitive here.
    const QString path =
        GetOpenFileName(this, "열기", startup_.openDialogFolder, "KOB 파일(*.KOB)|*.KOB;*.kob||");
    // An empty path means the dialog was cancelled, and the remembered folder stays as it was.
    if (path.isEmpty()) return;
    OpenLecture(path);
    // Remembered for the next dialog of this run, whether or not the lecture could be opened.
    startup_.openDialogFolder = QFileInfo(path).absolutePath();
}

void CMainFrame::OnAbout() {
    CAboutDlg about(int(kProgramVersion), Settings::Load().makerWebAddress, this);
    about.exec();
}

// --- zoom ------------------------------------------------------------------------------------------

int CMainFrame::zoomMode() const { return view_ ? view_->ZoomMode() : 0; }

void CMainFrame::ShowZoom(const QString& text) { zoomPane_->setText(text); }

void CMainFrame::StepZoom(int direction) {
    if (!view_) return;
    // The step starts from the percentage now shown, not from the mode, so zooming in from one of
    // the fit modes continues at the size the student sees.
    SetZoomMode(CDisplayModel::SteppedZoomMode(view_->ZoomPercent(), direction));
    // Ctrl with the wheel gets here without any action being triggered, so the marks in the zoom
    // menu need their own update.
    ScheduleCommandUpdate();
}

void CMainFrame::ShowHoldHint(const QString& text) {
    // A visible pane with this text, or a hidden one when the text is empty, needs no change.
    // Returning here keeps a screen reader from hearing the same hint again.
    if (holdPane_->text() == text && holdPane_->isVisible() == !text.isEmpty()) return;
    holdPane_->setText(text);
    holdPane_->setVisible(!text.isEmpty());
    Announce(this, text);  // to a screen reader, when one listens
    emit holdHintChanged(text);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e) {
    // Accepted only when there is a lecture part to open the file and a .kob file among what is
    // dragged; otherwise the pointer shows that a drop is not possible.
    if (lecture_ && !DraggedLecture(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e) {
    const QString path = DraggedLecture(e->mimeData());
    if (path.isEmpty()) return;
    e->acceptProposedAction();
    // After the drop has ended: the open runs dialogs of its own.
    QTimer::singleShot(0, this, [this, path] { OpenLecture(path); });
}

void CMainFrame::SetZoomMode(int mode) {
    if (!view_) return;
    view_->SetZoomMode(mode);
    // Older lectures take the new mode at the next resize.
    if (lecture_ && HasPageSize(lecture_->LectureVersion())) view_->RecalcZoom();
}

// --- panes and bars --------------------------------------------------------------------------------

void CMainFrame::LayOutRowsForHiddenMemo() {
    outer_->SetBarsHidden(true);
    const int space = outer_->RowSpace();
    // The page gets all but the strip: with 500 pixels the rows become 490 and 10. The maximum
    // keeps the first size from falling below 10 in a very low window, where 15 would otherwise
    // give 5.
    outer_->setSizes({std::max(kHiddenMemoRow, space - kHiddenMemoRow), kHiddenMemoRow});
}

void CMainFrame::ToggleMemo() {
    memoShown_ = !memoShown_;
    if (memoShown_) {
        outer_->SetBarsHidden(false);
        const int space = outer_->RowSpace();
        if (space > upperPaneHeight_ + kHiddenMemoRow) {
            // The page gets its remembered height unless that leaves the memo less than
            // kShownMemoRow, which is 24 + 100 = 124. With 600 pixels, a remembered 300 stays 300;
            // a remembered 550 is cut to 600 - 124 = 476, and the memo gets 124.
            const int upper = std::max(kHiddenMemoRow, std::min(upperPaneHeight_, space - kShownMemoRow));
            outer_->setSizes({upper, space - upper});
        } else
            outer_->setSizes({std::max(kHiddenMemoRow, space - kHiddenMemoRow), kHiddenMemoRow});
        inner_->show();
        if (memo_)
            memo_->FocusEditor();
        else
            inner_->widget(1)->setFocus();
    } else {
        inner_->hide();
        // Read before the rows are laid out for the hidden memo. Afterwards the first size would
        // be nearly the whole window, and the height the student had chosen would be lost. If the
        // splitter reports no sizes, the former value stays.
        upperPaneHeight_ = outer_->sizes().value(0, upperPaneHeight_);
        LayOutRowsForHiddenMemo();
    }
    ScheduleCommandUpdate();
}

// The hook may be empty, as with the placeholder panel; that counts as no video.
bool CMainFrame::PanelShowsVideo() const { return panelHooks_.showsVideo && panelHooks_.showsVideo(); }

// A hidden panel is shown, and one without a video is hidden. With a video, plain hiding would not
// last, since UpdateCommandUI calls this again to bring the bar back, so the panel's own hook
// decides. That call always meets a hidden bar, takes the first branch and so cannot hide it
// again.
void CMainFrame::OnContents() {
    if (panelBar_->isHidden())
        panelBar_->show();
    else if (!PanelShowsVideo())
        panelBar_->hide();
    else if (panelHooks_.hideOrFloat)
        panelHooks_.hideOrFloat();
    ScheduleCommandUpdate();
}

void CMainFrame::ToggleBar(QWidget* bar) {
    // isHidden tells only whether the bar itself was hidden. isVisible would also be false while
    // the whole window is not on screen, and the bar would then be shown instead of hidden.
    bar->setVisible(bar->isHidden());
    ScheduleCommandUpdate();
}

// --- command states --------------------------------------------------------------------------------

QAction* CMainFrame::commandAction(int id) const {
    auto it = actions_.find(id);
    // Gives null for an unknown id, so the caller has to test the result.
    return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::ScheduleCommandUpdate() {
    // However many signals arrive before the timer fires, one update serves them all, as it reads
    // every state anew.
    if (commandUpdatePending_) return;
    commandUpdatePending_ = true;
    QTimer::singleShot(0, this, &CMainFrame::UpdateCommandUI);
}

void CMainFrame::UpdateCommandUI() {
    // Cleared first, so that a request raised by the work below, such as a panel being shown
    // again, gets a new timer and is not lost.
    commandUpdatePending_ = false;
    auto apply = [this](int id, const CommandState& s) {
        QAction* a = actions_.at(id);
        a->setEnabled(s.enabled);
        // Commands without a mark leave checked empty, and the action then keeps its present one.
        if (s.checked) a->setChecked(*s.checked);
    };
    actions_[kIdFileOpen]->setEnabled(lecture_ != nullptr);
    apply(kIdPlay, LectureState(LectureCommand::Play));
    apply(kIdStop, LectureState(LectureCommand::Stop));
    apply(kIdPause, LectureState(LectureCommand::Pause));
    apply(kIdContinue, LectureState(LectureCommand::Continue));
    apply(kIdPreviousPage, LectureState(LectureCommand::PreviousPage));
    apply(kIdNextPage, LectureState(LectureCommand::NextPage));
    apply(kIdCloseLecture, LectureState(LectureCommand::Close));
    const std::optional<int> offer = lecture_ ? lecture_->ResumeOffer() : std::nullopt;
    actions_[kIdResume]->setEnabled(offer.has_value());
    // The offer is in milliseconds and the clock text takes seconds: 754321 becomes 754, the rest
    // being dropped.
    if (offer) resumePane_->setText("이어 보기: " + CPlaybackToolBar::ClockText(*offer / 1000) + " (Ctrl+R)");
    resumePane_->setVisible(offer.has_value());
    const bool seek = SeekAllowed();
    for (int id : {kIdSeekBack, kIdSeekAhead, kIdPageStart}) actions_[id]->setEnabled(seek);
    CommandState print = LectureState(LectureCommand::Print);
    // The lecture may allow printing, but the view does the work, so both are needed.
    print.enabled = print.enabled && view_;
    apply(kIdFilePrint, print);
    apply(kIdFilePrintPreview, print);
    const bool lectureOpen = lecture_ && lecture_->IsLectureOpen();
    actions_[kIdMemoStamp]->setEnabled(lectureOpen && memo_);
    actions_[kIdExportNotes]->setEnabled(lectureOpen && memo_);

    // setChecked does not emit triggered, so setting the marks here does not run the commands.
    actions_[kIdMemo]->setChecked(memoShown_);
    // The marks use isHidden so that they are right even before the window is first shown, when
    // none of its widgets is visible yet.
    actions_[kIdViewToolBar]->setChecked(!mainToolBar_->isHidden());
    actions_[kIdViewPlaybackBar]->setChecked(!playbackToolBar_->isHidden());
    actions_[kIdViewPageBar]->setChecked(!pageToolBar_->isHidden());
    actions_[kIdViewStatusBar]->setChecked(!statusBar()->isHidden());
    actions_[kIdZoomFixed]->setChecked(zoomMode() == 0);
    actions_[kIdZoomFit]->setChecked(zoomMode() == 1);
    actions_[kIdZoomFitPage]->setChecked(zoomMode() == CDisplayModel::kZoomFitPage);
    for (std::size_t i = 0; i < std::size(CDisplayModel::kZoomSteps); ++i) {
        const int percent = CDisplayModel::kZoomSteps[i];
        // The reverse of the choice in CreateActions: the 100 % entry is marked in mode 0, every
        // other one when the mode equals its percentage. In a fit mode no step is marked.
        actions_[kIdZoomStepFirst + int(i)]->setChecked(zoomMode() == (percent == 100 ? 0 : percent));
    }

    const bool panelShown = panelBar_ && !panelBar_->isHidden();
    actions_[kIdContents]->setChecked(panelShown);
    // While the panel shows a video its bar always comes back.
    if (panelBar_ && !panelShown && PanelShowsVideo()) OnContents();
}

// --- messages and the close path -------------------------------------------------------------------

LRESULT CMainFrame::WindowProc(unsigned message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_SYSCOMMAND:
            // The low four bits of this message's wParam are kept for the system's own use, so
            // they are masked off before the comparison.
            if ((wParam & 0xFFF0) == SC_CLOSE) OnSysCommandClose();
            break;
        case WM_CLOSE:
            close();
            break;
        case WM_PLAYER_HANDOVER:
            OnPlayerHandover(wParam);
            break;
        case WM_UPDATE_PROBE:
            update_->OnUpdateProbe(wParam);
            break;
        default:
            // Messages not handled here leave early, so they do not cause an update of the command
            // states.
            return 0;
    }
    ScheduleCommandUpdate();
    return 0;
}

bool CMainFrame::event(QEvent* e) {
    if (DispatchWindowMessage(*this, e)) return true;
    // The view repaints when the window gets the focus back.
    if (e->type() == QEvent::WindowActivate && view_) view_->RepaintNow();
    // The window's shortcuts answer only while it is active.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)
        TraceEvent("activation", {{"active", e->type() == QEvent::WindowActivate}});
    return QMainWindow::event(e);
}

void CMainFrame::OnPlayerHandover(WPARAM wParam) {
    // Clears only the minimized bit, so a maximized window comes back maximized.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    std::optional<QString> path;
    // The file is read only when wParam is 1. In other cases, or when it yields no path, the
    // window is still brought to the front but no lecture is opened.
    if (wParam == 1) path = ReadHandoverFile(startup_.handoverFilePath);
    QJsonObject fields{{"wParam", qint64(wParam)}};
    if (path) fields.insert("path", *path);
    // Written before the lecture opens, because opening may run dialogs and the record should not
    // wait for them.
    TraceEvent("handover", fields);
    if (path) OpenLecture(*path);
}

// Posted and not called, so the closing starts after the menu's handler has returned, and on the
// same path as a close message from outside.
void CMainFrame::OnExit() { PostWindowMessage(this, WM_SYSCOMMAND, SC_CLOSE, 0); }

bool CMainFrame::RunClosePrologue() {
    // A memo the student did not agree to lose keeps the program, and its lecture, open.
    if (memo_ && !memo_->PromptSaveMemo()) {
        TraceEvent("closeCancelled");
        return false;
    }
    // Set only after the memo has agreed and before the lecture closes. From here a second close
    // request skips the question, while a refusal above leaves the flag false and the lecture
    // open, so closing can be tried again.
    exiting_ = true;
    if (lecture_ && lecture_->IsLectureOpen()) lecture_->CloseLecture();
    return true;
}

void CMainFrame::OnSysCommandClose() {
    if (exiting_) return;
    if (!RunClosePrologue()) return;
    // This leads to closeEvent, which sees exiting_ already set and does not ask about the memo a
    // second time.
    close();
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    // The close box and the window manager's Alt+F4 arrive here directly: take the same steps.
    if (!exiting_ && !RunClosePrologue()) {
        e->ignore();
        return;
    }
    DeleteCoverPicture();
    TraceEvent("close");
    e->accept();
}

void CMainFrame::DeleteCoverPicture() {
    // Both closeEvent and the destructor call this. Clearing the path makes the second call do
    // nothing, and the destructor covers a window that was never closed.
    if (coverPicturePath_.isEmpty()) return;
    QFile::remove(coverPicturePath_);
    coverPicturePath_.clear();
}

void CMainFrame::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // The window may be shown again later, but only the first time is recorded as the start.
    if (!shownOnce_) {
        shownOnce_ = true;
        TraceEvent("show", {{"title", windowTitle()}});
    }
}

void CMainFrame::paintEvent(QPaintEvent* e) {
    QMainWindow::paintEvent(e);
    // Recorded after the base class has painted, and only once.
    if (!paintedOnce_) {
        paintedOnce_ = true;
        TraceEvent("painted");
    }
}

QMenu* CMainFrame::createPopupMenu() { return nullptr; }  // the 보기 menu shows and hides the bars

void CMainFrame::TraceEvent(const QString& event, const QJsonObject& fields) const {
    if (trace_) trace_->Write(event, fields);
}

}  // namespace halvio
