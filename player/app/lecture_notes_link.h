#pragma once

// The memo as the frame and the lecture see it: the frame's IMemoPad, the lecture's moments for
// the memo's time stamps and their jumps, the notes kept per lecture (CLectureNotes, in the data
// folder's "notes" folder) and the study sheet of 파일 → "학습 노트 내보내기...". UI thread only.

#include <QImage>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "player/app/frame_interfaces.h"
#include "player/memo/memo_stamp.h"

namespace halvio {

class CLectureController;
class CLectureInfoDlg;
class CLectureNotes;
class CMainFrame;
class CQVMemoRichView;
class Trace;

class CLectureNotesLink : public IMemoPad {
public:
    // None of the pointers is owned; the frame, controller and view outlive the link. notesFolder
    // empty: notes are not kept. trace may be null.
    CLectureNotesLink(CMainFrame* frame, CLectureController* controller, CLectureInfoDlg* panel,
                      CQVMemoRichView* view, const QString& notesFolder, Trace* trace);
    ~CLectureNotesLink() override;

    bool PromptSaveMemo() override;
    void FocusEditor() override;
    bool InsertStamp() override;
    void ExportStudySheet() override;

    // The open lecture's moment: its identity, the position (the slider's while it stands) and the
    // current page; none without a lecture.
    std::optional<MemoStamp> Moment() const;
    void Jump(const MemoStamp& stamp);
    // The program ends normally.
    void Closing();

    // The study sheet's parts for the open lecture.
    QImage PagePicture(const MemoStamp& stamp) const;
    QString ContentsEntry(const MemoStamp& stamp) const;
    bool WriteStudySheet(const QString& path) const;

    CLectureNotes* notes() const { return notes_.get(); }
    static QString DefaultNotesFolder();

private:
    void LectureChanged(const QString& archive);

    CMainFrame* frame_;
    CLectureController* controller_;
    QPointer<CLectureInfoDlg> panel_;
    QPointer<CQVMemoRichView> view_;
    Trace* trace_;
    QString lecture_;  // identity of the open lecture
    std::unique_ptr<CLectureNotes> notes_;
};

}  // namespace halvio
