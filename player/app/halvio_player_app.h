#pragma once

// The application: the start-up sequence and the single-instance rule. The first player holds the
// instance lock "Halvio 재생기" and answers other starts with its window title; a second start
// finds it, hands over its file through the instance socket (recording it in param.dat when that
// can hold it), and ends.

#include <QElapsedTimer>
#include <QString>

#include <memory>

#include "player/app/start_options.h"

namespace halvio {

class CDockingDialogBar;
class CLectureController;
class CLectureInfoDlg;
class CMainFrame;
class CLectureNotesLink;
class CQVMemoRichView;
class CQVMemoToolbarView;
class CQVDisplayFormView;
class CSearchFeature;
class CWebProfiles;
class InstanceLock;
class InstanceServer;
class Trace;

class CHalvioPlayerApp {
public:
    // processClock was started when the process started (trace times count from it).
    explicit CHalvioPlayerApp(QElapsedTimer processClock);
    ~CHalvioPlayerApp();
    CHalvioPlayerApp(const CHalvioPlayerApp&) = delete;
    CHalvioPlayerApp& operator=(const CHalvioPlayerApp&) = delete;

    // Needs a QApplication. False: the process ends now (another player took over the file).
    bool InitInstance(const StartOptions& options);

    CMainFrame* mainFrame() const { return frame_.get(); }

    CLectureController* lectureController() const { return controller_.get(); }
    CSearchFeature* searchFeature() const { return search_.get(); }
    // Null without --trace.
    Trace* trace() const { return trace_.get(); }
    // The file named on the command line, made absolute (another process may have to find it).
    const QString& fileToOpen() const { return fileToOpen_; }

    // A second start: finds the running player and posts the hand-over; with a file, the
    // registration is read first and a missing or broken one reported. False when none answers, or
    // when the running player did not take the file.
    static bool HandOver(const QString& fileToOpen);

    static const QString& InstanceName();

private:
    // Pictures of the main window at 3, 8 and 13 s (--screenshots), for unattended demo runs.
    static void ScheduleScreenshots(CMainFrame* frame, const QString& folder);
    // What the lecture's events start: screenshots of the active rows' windows, the close at the
    // end of the track.
    void FollowLectureEvents(const StartOptions& options);
    // The display view, the lecture panel in its docking bar and the lecture controller.
    void CreateLectureParts();
    // The memo tool bar and the memo text in the frame's memo rows.
    void CreateMemoPanes();

    QElapsedTimer processClock_;
    std::unique_ptr<Trace> trace_;
    std::unique_ptr<InstanceLock> lock_;
    // The web engine's profiles, for every page the windows below show; goes after them.
    std::unique_ptr<CWebProfiles> web_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<InstanceServer> server_;
    // Destroyed before the frame it drives.
    std::unique_ptr<CLectureController> controller_;
    std::unique_ptr<CSearchFeature> search_;  // goes before the controller it listens to
    // The memo as the frame and the lecture see it; goes before the controller.
    std::unique_ptr<CLectureNotesLink> memoPad_;
    QString fileToOpen_;
};

}  // namespace halvio
