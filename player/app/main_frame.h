#pragma once

// The player's only top-level window: the display view above the memo in two splitters, the main,
// playback and page tool bars, the status bar with the zoom pane, the docking bar of the lecture
// panel, the menu with its accelerators, and the close path. The lecture and its playback, the
// display view, the memo and the panel plug in through frame_interfaces.h; until they do, the
// frame holds plain panes and the commands that need them stay disabled.
//
// Window messages (platform/messages) arrive in WindowProc: the frame's own are WM_SYSCOMMAND
// (SC_CLOSE), WM_CLOSE, WM_PLAYER_HANDOVER and WM_UPDATE_PROBE; the lecture's go to the lecture.

#include <QJsonObject>
#include <QMainWindow>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/messages.h"
#include "player/app/frame_interfaces.h"
#include "player/app/startup_values.h"

class QDockWidget;
class QLabel;
class QToolBar;

namespace halvio {

class CInnerSplitter;
class COuterSplitter;
class CPageToolBar;
class CPlaybackToolBar;
class CUpdateCheck;
class Trace;

class CMainFrame : public QMainWindow, public WindowMessageReceiver {
    Q_OBJECT
public:
    // trace may be null; it must outlive the frame.
    explicit CMainFrame(StartupValues startup, Trace* trace = nullptr, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // --- Parts that plug in. Interfaces are not owned; widgets become the frame's children.
    void SetLectureCommands(ILectureCommands* lecture);
    // Replaces the upper pane's plain white widget.
    void SetDisplayView(QWidget* widget, IDisplayView* view);
    // Replace the empty memo tool bar row and memo row.
    void SetMemoPanes(QWidget* toolbarView, QWidget* memoView, IMemoPad* memo);
    // Replaces the empty "동영상" bar; docked on the right, it may dock left or right.
    void SetPanelBar(QDockWidget* bar, PanelBarHooks hooks);

    // --- The lecture. OpenLecture is the one entry of the open sequence (command line, hand-over,
    // open dialog); it goes to the lecture's handler, and does nothing without one.
    bool OpenLecture(const QString& path);
    void CloseLecture();
    // "<title> - Halvio 재생기"; "제목없음" when title is empty (no lecture).
    void SetDocumentTitle(const QString& title);

    // --- The update check. Starts the probe (nothing without an update host); the answer comes as
    // WM_UPDATE_PROBE. The open sequence asks the pending question through the check.
    void StartUpdateProbe();
    CUpdateCheck& updateCheck() const { return *update_; }

    // --- Bars.
    QToolBar* mainToolBar() const { return mainToolBar_; }
    CPlaybackToolBar* playbackToolBar() const { return playbackToolBar_; }
    CPageToolBar* pageToolBar() const { return pageToolBar_; }
    QDockWidget* panelBar() const { return panelBar_; }
    QLabel* zoomPane() const { return zoomPane_; }
    // Names the time a lecture may resume at; hidden while there is none.
    QLabel* resumePane() const { return resumePane_; }
    // The open sequence shows the page tool bar, hidden until the first lecture.
    void ShowPageToolBar();

    // --- Speed. 0.5..2.0 in steps of 0.25, from the setting playback/speed; the speed box, the
    // "재생 속도" menu and the keys [ and ] change it, and each change is saved at once.
    void SetSpeed(double rate);
    double speed() const { return speed_; }
    QMenu* speedMenu() const { return speedMenu_; }

    // --- Zoom. The display view keeps the mode (0 fixed at 100 %, 1 fitted to the window width,
    // 2 fitted whole, or a fixed percentage, see CDisplayModel) and the factors; the frame's zoom
    // commands set the mode, and the view shows each zoom it computes with ShowZoom ("확대/축소
    // %d%%" of the horizontal factor). Without a view the mode is 0. StepZoom goes one zoom step
    // up (direction > 0) or down from the zoom shown: Ctrl+=, Ctrl+- and Ctrl+wheel over the page.
    int zoomMode() const;
    void ShowZoom(const QString& text);
    void StepZoom(int direction);

    // --- Holds. While a hold lasts the status bar says what the lecture waits for; empty text
    // clears it. holdHintChanged carries each new text, for whoever else tells the student.
    void ShowHoldHint(const QString& text);
    QLabel* holdPane() const { return holdPane_; }

    // --- Panes. The remembered upper pane height is the view's height while the memo shows; where
    // the window has room, showing the memo gives it at least its tool bar and a few lines.
    COuterSplitter* outerSplitter() const { return outer_; }
    CInnerSplitter* innerSplitter() const { return inner_; }
    QWidget* memoRow() const { return memoRow_; }
    bool memoShown() const { return memoShown_; }
    int upperPaneHeight() const { return upperPaneHeight_; }
    void SetUpperPaneHeight(int height) { upperPaneHeight_ = height; }
    IDisplayView* view() const { return view_; }

    // Set once the close path has started; the view then draws nothing.
    bool exiting() const { return exiting_; }
    const StartupValues& startup() const { return startup_; }
    StartupValues& startup() { return startup_; }
    // The cover picture written at creation; empty once deleted (or when it could not be written).
    const QString& coverPicturePath() const { return coverPicturePath_; }
    Trace* trace() const { return trace_; }

    // The action of a command id (command_ids.h); null for an unknown id.
    QAction* commandAction(int id) const;
    // Enables and checks every command from the current state. Runs by itself after the frame's
    // commands and messages; the lecture schedules it when its state changes.
    void UpdateCommandUI();
    // UpdateCommandUI once the event loop runs again (any number of calls before make one).
    void ScheduleCommandUpdate();

    LRESULT WindowProc(unsigned message, WPARAM wParam, LPARAM lParam) override;

    // Every key of the window, as the shortcuts window lists them: (keys, command name).
    std::vector<std::pair<QString, QString>> ShortcutList() const;

signals:
    void holdHintChanged(const QString& text);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QMenu* createPopupMenu() override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateBars();
    void CreatePanes();
    void CreatePanelPlaceholder();

    CommandState LectureState(LectureCommand command) const;
    bool PanelShowsVideo() const;

    void OnFileOpen();
    void OnAbout();
    void OnShortcuts();
    bool SeekAllowed() const;
    void OnExit();
    void ToggleMemo();
    void OnContents();
    void ToggleBar(QWidget* bar);
    void SetZoomMode(int mode);
    void RunLectureCommand(LectureCommand command);
    void OnPlayerHandover(WPARAM wParam);
    void OnSysCommandClose();
    // The steps of the system close command: the memo's question, exiting, closing the lecture.
    // False when the memo's question kept the program open.
    bool RunClosePrologue();
    void LayOutRowsForHiddenMemo();
    void DeleteCoverPicture();
    void TraceEvent(const QString& event, const QJsonObject& fields = {}) const;

    StartupValues startup_;
    Trace* trace_;
    ILectureCommands* lecture_ = nullptr;
    IDisplayView* view_ = nullptr;
    IMemoPad* memo_ = nullptr;
    PanelBarHooks panelHooks_;

    std::map<int, QAction*> actions_;
    QToolBar* mainToolBar_ = nullptr;
    CPlaybackToolBar* playbackToolBar_ = nullptr;
    CPageToolBar* pageToolBar_ = nullptr;
    QDockWidget* panelBar_ = nullptr;
    QLabel* zoomPane_ = nullptr;
    QMenu* speedMenu_ = nullptr;
    double speed_ = 1.0;
    QLabel* resumePane_ = nullptr;
    QLabel* holdPane_ = nullptr;

    COuterSplitter* outer_ = nullptr;
    CInnerSplitter* inner_ = nullptr;
    QWidget* viewPane_ = nullptr;  // outer row 0; holds the view widget
    QWidget* viewWidget_ = nullptr;
    QWidget* memoRow_ = nullptr;  // outer row 1; holds the inner splitter

    bool memoShown_ = false;
    int upperPaneHeight_ = 400;
    bool exiting_ = false;
    bool commandUpdatePending_ = false;
    bool shownOnce_ = false;
    bool paintedOnce_ = false;
    QString coverPicturePath_;
    std::unique_ptr<CUpdateCheck> update_;
};

}  // namespace halvio
