#pragma once

// The lecture panel hosted in the docking bar "동영상": from top to bottom the video area (the
// panel picture while no video shows), the "강의정보" group with subject, course, instructor and
// authoring date, and the "목차" tab with the lecture's contents tree. Double-clicking an entry
// asks for its page; the frame selects the entry of each page it turns to.
//
// The controls are placed by the layout pass on every resize, not by a layout manager: the video
// area keeps a 5 : 4 shape for the panel's width and the tree takes the rest of the height.
// Enter and Escape pressed anywhere in the panel are swallowed, so the panel never closes itself.
//
// The video part plays the lecture's video (media mode 1), its stream (an ASX description) or a
// video object's clip in the media player that takes the video area's place, and reports the
// position to the frame with a posted message. Its media player is made at the first video, so
// that a lecture without one never starts the media framework. UI thread only.

#include "player/document/contents_entry.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class QGroupBox;
class QTimer;
class QLabel;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace halvio {

class CMediaPlayer2;

// What the video part asks of the main frame.
class IPanelVideoHost {
public:
    virtual ~IPanelVideoHost() = default;
    // The open lecture's media mode (1: its clock is a media file) and media location ("Local"
    // in any case: the file is in the lecture folder).
    virtual int LectureMediaMode() const = 0;
    virtual QString LectureMediaLocation() const = 0;
    // The lecture position in whole seconds.
    virtual int LecturePositionSeconds() const = 0;
    // The docking bar takes the video's width (docked left or right) or height.
    virtual void FitVideoSize(int width, int height) = 0;
    // The stop command.
    virtual void StopLecture() = 0;
    // The main window: its updates are held while the bar is fitted.
    virtual QWidget* MainWindow() const = 0;
};

class CLectureInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLectureInfoDlg(QWidget* parent = nullptr);
    ~CLectureInfoDlg() override;

    // Where the default picture "player.jpg" lives; the picture is loaded once it is known.
    void SetProgramFolder(const QString& folder);
    // The open lecture's folder, where the lecture's own panel picture is looked up.
    void SetLectureFolder(const QString& folder);

    // The labels of an open lecture ("과목명 : %s", ..., "저작일 : %d-%02d-%02d" of the authoring
    // time in local time), and the bare labels after it closes.
    void SetLectureInfo(const QString& subject, const QString& course, const QString& instructor,
                        const QDateTime& authored);
    void ResetLectureInfo();

    // Fills the contents tree depth first, every entry expanded; texts are CP949 bytes.
    void FillContents(const std::vector<ContentsEntry>& entries);
    void ClearContents();
    // Selects the first entry, depth first, that leads to page (1-based); nothing when none does.
    void SelectContentsEntry(int page);

    // The lecture's own picture (a name in the lecture folder), or the default picture for an
    // empty name. A missing picture leaves the area empty.
    void SetPanelImage(const QString& name);

    // Whether a video shows in the video area (read by the frame and the docking bar).
    bool IsVideoShown() const { return videoShown_; }

    // --- the video part ---------------------------------------------------------------------
    void SetVideoHost(IPanelVideoHost* host) { host_ = host; }
    // Positions go to target as `message` (wParam position ms, lParam duration ms) on every
    // position tick while postPositions; the tick runs every periodMs.
    void SetVideoNotify(unsigned message, unsigned periodMs, bool postPositions, QObject* target);
    // Opens a stream (".asx"), the local video of a media-mode-1 lecture, or any other clip.
    // The same file name again (in any case) does nothing.
    void OpenVideo(const QString& path);
    // 1 when the video was playing and is paused now, else 0.
    int PauseVideo();
    // 2 when a video was ever opened and plays now, else 0.
    int ResumeVideo();
    // Always 1.
    int StopVideo();
    // Moves to t seconds unless the position already shows that whole second; a playing video
    // goes on playing, a paused one stays paused.
    void SeekVideo(double t);
    double GetVideoPositionMs() const;
    double GetVideoDurationMs() const;
    void CloseVideo();
    // The clip's picture size once a video was opened; (0, 0) before.
    QSize GetVideoSize() const;
    // Moves the player's position without the seek rule (a video row catching up).
    void SetVideoPosition(double seconds);
    // The media player's rate (1.0 normal), kept for players made later.
    void SetVideoRate(double rate);

    bool IsVideoPlaying() const { return playing_; }
    bool IsVideoOpened() const { return videoOpened_; }
    const QString& videoFileName() const { return videoFile_; }
    int reopenCount() const { return reopenCount_; }
    unsigned tickPeriod() const { return tickPeriod_; }
    // Makes the media player ahead of the first video, so that the video shows as soon as it is
    // asked for; with a local file's path, it is opened ahead too (unseen and paused, until
    // OpenVideo asks for the same path).
    void PrepareVideo(const QString& path = QString());
    // The media player, once the first video made it.
    CMediaPlayer2* mediaPlayer() const { return player_; }
    // The two timers: 1 ticks the position, 2 polls a stream's open state every 300 ms. Their
    // handlers are public so that tests drive them instead of racing them.
    QTimer* positionTimer() const { return timer1_; }
    QTimer* streamTimer() const { return timer2_; }
    void OnPositionTick();
    void OnStreamPoll();

    QWidget* videoArea() const { return videoArea_; }
    QGroupBox* infoGroup() const { return group_; }
    QLabel* subjectLabel() const { return subject_; }
    QLabel* courseLabel() const { return course_; }
    QLabel* instructorLabel() const { return instructor_; }
    QLabel* dateLabel() const { return date_; }
    QTabWidget* tabs() const { return tabs_; }
    QTreeWidget* contentsTree() const { return tree_; }
    const QString& panelImagePath() const { return picturePath_; }
    bool HasPanelImage() const;
    // Where the panel picture is painted, in panel coordinates (empty without a picture).
    QRect PictureRect() const;

signals:
    // A contents entry was double-clicked: the 0-based index of its page. The receiver limits it
    // to the last page.
    void ContentsPageChosen(int pageIndex);
    // The file opened by OpenVideo is open (its size and duration known), and its first picture
    // shows; for the trace and for a video row waiting for the clip's size.
    void VideoOpened(const QString& file, QSize size, double durationSeconds);
    void VideoFrameShown(const QString& file);
    // A stream poll (timer 2): the open state seen and the reopen count after it.
    void StreamPolled(long openState, int reopenCount);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutControls();
    void OnTabChanged(int index);
    void GoToSelectedEntry();
    void LoadPicture(const QString& folder, const QString& name);
    CMediaPlayer2* Player();
    // Loads the video file name into the player: restarted at once while playing, else only set.
    void LoadVideoFile(bool resetReopenCount);
    // The docking bar fitted to the clip's size, with the main window's updates held.
    void FitBarToVideo();
    void ShowVideoArea();
    void StartTimer1();
    void PostPosition();

    QWidget* videoArea_ = nullptr;  // children of the panel from here on
    QGroupBox* group_ = nullptr;
    QLabel* subject_ = nullptr;
    QLabel* course_ = nullptr;
    QLabel* instructor_ = nullptr;
    QLabel* date_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTreeWidget* tree_ = nullptr;

    QString programFolder_;
    QString lectureFolder_;
    QString lecturePictureName_;  // empty: the default picture, stretched to the area
    QString picturePath_;
    struct Picture;  // CImage where the picture library is built, else QImage
    std::unique_ptr<Picture> picture_;
    int currentTab_ = 0;
    bool initialised_ = false;
    bool playing_ = false;
    bool videoShown_ = false;

    IPanelVideoHost* host_ = nullptr;
    CMediaPlayer2* player_ = nullptr;  // in videoArea_
    double videoRate_ = 1.0;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;
    int reopenCount_ = 0;
    QString videoFile_;
    QPointer<QObject> notifyTarget_;
    unsigned notifyMessage_ = 0;
    unsigned tickPeriod_ = 500;
    bool postPositions_ = false;
    bool videoOpened_ = false;
    // A local video's size comes once the player has opened it: the bar is fitted then.
    bool fitWhenOpened_ = false;
};

}  // namespace halvio
