#pragma once

// Notes kept per lecture. While a lecture is open and the memo has no file of its own, what the
// student types is the lecture's notes: kept in <folder>/<lecture>.rtf by a CMemoKeeper and shown
// again when the lecture opens next time (its stamp texts linked to it). A memo with a file of its
// own behaves as before; its kept copy, <folder>/<lecture>.guard.rtf (the memo's file named in
// <lecture>.guard.path), only guards against a crash: it goes when the memo is saved or the
// program ends, and one left behind by an earlier run is offered when that lecture opens.
// UI thread only.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

#include "player/memo/memo_keeper.h"

namespace halvio {

class CQVMemoRichView;

class CLectureNotes : public QObject {
    Q_OBJECT
public:
    // folder: where kept notes live (created when first written). The view outlives this object.
    CLectureNotes(CQVMemoRichView* view, QString folder, int delayMs = CMemoKeeper::kKeepDelayMs,
                  QObject* parent = nullptr);
    ~CLectureNotes() override;

    // A lecture opened (its identity), or none is open any more (empty).
    void SetLecture(const QString& lecture);
    const QString& lecture() const { return lecture_; }
    // Whether the memo on screen is the open lecture's kept notes (no question needed to close).
    bool KeepsNotes() const;
    // Writes what is pending and waits for it.
    void Flush();
    // The program ends normally: pending notes are written, this run's crash guards removed.
    void Closing();

    QString NotesPath(const QString& lecture) const;
    QString GuardPath(const QString& lecture) const;
    CMemoKeeper& keeper() { return keeper_; }
    // Bytes written by each keep, for the trace.
    void SetKeptObserver(std::function<void(qint64 bytes)> observer) { observer_ = std::move(observer); }

private:
    void Retarget();
    void OfferGuard();
    void RemoveGuard(const QString& lecture);

    QPointer<CQVMemoRichView> view_;
    QString folder_;
    QString lecture_;
    bool notesShown_ = false;  // the untitled memo holds lecture_'s notes
    QSet<QString> ownGuards_;  // written by this run
    std::function<void(qint64)> observer_;
    CMemoKeeper keeper_;
};

}  // namespace halvio
