#pragma once

// The study sheet: the memo's notes in order under the lecture's title, each time stamp followed
// by a small picture of its page as it stood at that moment and the contents entry it falls
// under; written as PDF or as one HTML file with its pictures inside. UI thread (it draws).

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

#include "player/memo/memo_stamp.h"

class QTextDocument;

namespace halvio {

struct StudySheetSource {
    QString title;
    // The contents entry a stamp falls under; empty when none.
    std::function<QString(const MemoStamp&)> contentsEntry;
    // The stamp's page with the rows due at its moment; a null image leaves the picture out.
    std::function<QImage(const MemoStamp&)> pagePicture;
};

// The sheet as a document of its own: the title, then the notes, each paragraph with stamps
// followed by one block per stamp (its picture, then its contents entry). Stamps of another
// lecture than lecture get no picture.
std::unique_ptr<QTextDocument> MakeStudySheet(const QTextDocument& notes, const QString& lecture,
                                              const StudySheetSource& source);
// HTML with the pictures as data: addresses; PDF on A4 pages. False when the file cannot be written.
bool WriteStudySheetHtml(const QTextDocument& sheet, const QString& path);
bool WriteStudySheetPdf(const QTextDocument& sheet, const QString& path);

}  // namespace halvio
