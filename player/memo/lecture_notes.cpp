/*
 * Keeps the memo editor's text on disk while a lecture is open. A memo without a file of its own
 * is kept as the lecture's notes; one with a file is kept in a guard beside them, which a later
 * run offers if this one ended without Closing. Retarget chooses between the two from lecture_,
 * notesShown_ and the view's file path, so it must run after a change to any of them.
 */
#include "player/memo/lecture_notes.h"

#include <QDir>
#include <QFile>
#include <QTextDocument>
#include <QTextEdit>

#include "platform/paths.h"
#include "platform/ui/ui.h"
#include "player/memo/memo_file.h"
#include "player/memo/qv_memo_rich_view.h"

namespace halvio {

namespace {

// A file that is missing, empty or over the limit gives the same empty result, which callers take
// as nothing kept.
QByteArray ReadSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMemoFileBytes) return {};
    return file.readAll();
}

}  // namespace

CLectureNotes::CLectureNotes(CQVMemoRichView* view, QString folder, int delayMs, QObject* parent)
    : QObject(parent),
      view_(view),
      folder_(std::move(folder)),
      keeper_([this]() -> QTextDocument* { return view_ ? view_->editor()->document() : nullptr; }, this,
              delayMs) {
    keeper_.SetKeptObserver([this](qint64 bytes, bool ok) {
        if (ok && observer_) observer_(bytes);
    });
    // Text the view puts in while opening a memo is not the user's change and must not start a
    // write.
    connect(view_->editor(), &QTextEdit::textChanged, this, [this] {
        if (view_ && !view_->IsOpening()) keeper_.Changed();
    });
    connect(view_, &CQVMemoRichView::replacing, this, [this] { keeper_.Flush(); });
    // RemoveGuard leaves the keeper without a path, so the Retarget after it is needed for further
    // edits to be kept.
    connect(view_, &CQVMemoRichView::fileChanged, this, [this] {
        if (view_ && view_->filePath().isEmpty() && notesShown_) {
            Retarget();
            keeper_.Changed();  // a new memo replaces the notes
            return;
        }
        // Saved: the memo's own file holds what the guard held.
        if (view_ && !view_->filePath().isEmpty() && !view_->IsModified()) RemoveGuard(lecture_);
        notesShown_ = false;
        Retarget();
    });
}

// Guards stay on disk here; Closing is what deletes them.
CLectureNotes::~CLectureNotes() { keeper_.Flush(); }

QString CLectureNotes::NotesPath(const QString& lecture) const { return folder_ + '/' + lecture + ".rtf"; }
// Lecture "L1" gives "L1.guard.rtf"; chopped(4) takes off ".rtf", making the companion
// "L1.guard.path". Another extension length would break that.
QString CLectureNotes::GuardPath(const QString& lecture) const {
    return folder_ + '/' + lecture + ".guard.rtf";
}

bool CLectureNotes::KeepsNotes() const {
    return view_ && !lecture_.isEmpty() && notesShown_ && view_->filePath().isEmpty();
}

void CLectureNotes::Flush() { keeper_.Flush(); }

void CLectureNotes::Retarget() {
    if (!view_ || lecture_.isEmpty()) {
        keeper_.KeepAt(QString());
        return;
    }
    // With no file and the notes not shown, the path is empty, so unrelated text cannot overwrite
    // the lecture's notes.
    if (view_->filePath().isEmpty()) {
        keeper_.KeepAt(notesShown_ ? NotesPath(lecture_) : QString());
        return;
    }
    QDir().mkpath(folder_);
    // The guard names the file it stands for, so that a recovered memo is saved where it belongs.
    ReplaceFile(GuardPath(lecture_).chopped(4) + ".path", view_->filePath().toUtf8());
    keeper_.KeepAt(GuardPath(lecture_));
    // Marks the guard as made by this run: OfferGuard then passes over it, and RemoveGuard may
    // delete it.
    ownGuards_.insert(lecture_);
}

void CLectureNotes::SetLecture(const QString& lecture) {
    if (lecture == lecture_ || !view_) return;
    keeper_.Flush();
    // The notes belong to the lecture that closed: kept, they leave the screen with it.
    if (KeepsNotes() && !view_->editor()->document()->isEmpty()) {
        // Reset before NewMemo: a fileChanged arriving with notesShown_ still set would have the
        // blank memo kept over the notes.
        lecture_.clear();
        notesShown_ = false;
        keeper_.KeepAt(QString());
        view_->NewMemo();
    }
    lecture_ = lecture;
    notesShown_ = false;
    keeper_.KeepAt(QString());
    if (lecture_.isEmpty()) return;

    // Comes before the notes, since a recovered memo may bring its own file path, and the notes
    // are then not loaded.
    OfferGuard();
    if (view_->filePath().isEmpty()) {
        const QByteArray kept = ReadSmallFile(NotesPath(lecture_));
        // Typed before the lecture opened: asked about as before any memo is replaced.
        if (!kept.isEmpty() && view_->IsModified() && !view_->PromptSaveMemo()) {
            Retarget();
            return;
        }
        // Tested again because saving at the prompt may have given the memo a file, and it then
        // stays in the view.
        if (view_->filePath().isEmpty()) {
            if (!kept.isEmpty()) view_->RestoreMemo(kept, QString(), false);
            view_->LinkStamps(lecture_);
            notesShown_ = true;
        }
    }
    Retarget();
    // What was typed before the lecture opened becomes its notes.
    if (KeepsNotes() && view_->IsModified()) keeper_.Changed();
}

void CLectureNotes::OfferGuard() {
    const QString guard = GuardPath(lecture_);
    if (ownGuards_.contains(lecture_) || !QFile::exists(guard)) return;
    const QByteArray bytes = ReadSmallFile(guard);
    const QString file = QString::fromUtf8(ReadSmallFile(guard.chopped(4) + ".path"));
    if (bytes.isEmpty()) {
        RemoveGuard(lecture_);
        return;
    }
    const MsgAnswer answer = MessageBox(
        QStringLiteral("지난번에 저장하지 못하고 끝난 메모가 있습니다. 불러오시겠습니까?\n%1").arg(file),
        QString(), MsgButtons::YesNo, MsgIcon::Question, view_);
    // The current memo is asked about only after Yes, and is replaced only if that prompt returns
    // true.
    if (answer == MsgAnswer::Yes && view_->PromptSaveMemo()) view_->RestoreMemo(bytes, file, true);
    // Taken or declined, it has been offered once.
    QFile::remove(guard);
    QFile::remove(guard.chopped(4) + ".path");
}

void CLectureNotes::RemoveGuard(const QString& lecture) {
    if (lecture.isEmpty() || !ownGuards_.contains(lecture)) return;
    // The keeper is flushed and turned away before the files go, so that no waiting write brings
    // the guard back.
    keeper_.Flush();
    if (keeper_.path() == GuardPath(lecture)) keeper_.KeepAt(QString());
    QFile::remove(GuardPath(lecture));
    QFile::remove(GuardPath(lecture).chopped(4) + ".path");
    ownGuards_.remove(lecture);
}

// Covers the guards of all lectures opened in this run, not just the current one; the notes files
// stay.
void CLectureNotes::Closing() {
    keeper_.Flush();
    keeper_.KeepAt(QString());
    for (const QString& lecture : QSet<QString>(ownGuards_)) {
        QFile::remove(GuardPath(lecture));
        QFile::remove(GuardPath(lecture).chopped(4) + ".path");
    }
    ownGuards_.clear();
}

}  // namespace halvio
