#pragma once

// The lecture panel hosted in the docking bar "동영상": from top to bottom the video area (the
// panel picture while no video shows), the "강의정보" group with subject, course, instructor and
// authoring date, and the "목차" tab with the lecture's contents tree. Double-clicking an entry
// asks for its page; the frame selects the entry of each page it turns to.
//
// The controls are placed by the layout pass on every resize, not by a layout manager: the video
// area keeps a 5 : 4 shape for the panel's width and the tree takes the rest of the height.
// Enter and Escape pressed anywhere in the panel are swallowed, so the panel never closes itself.
// UI thread only.

#include "player/document/contents_entry.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QGroupBox;
class QLabel;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace halvio {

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

    // The video part (OpenVideo, PauseVideo, ResumeVideo, StopVideo, SeekVideo, CloseVideo, the
    // position and stream timers) arrives with the media player: the player goes into videoArea_,
    // and playing_ and videoShown_ follow it. Until then no video ever shows.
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
};

}  // namespace halvio
