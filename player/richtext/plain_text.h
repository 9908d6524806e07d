#pragma once

// Plain text in and out of a rich text document, as the control streams it: CP949 bytes with CR LF
// between paragraphs. Pictures have no plain-text form and are left out.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>

class QTextDocument;

namespace halvio {

// Replaces document's contents with CP949 text; CR LF, CR and LF each end a paragraph.
void ReadPlainText(QByteArrayView cp949, QTextDocument& document, const std::atomic<bool>* stop = nullptr);

// The same for text already decoded. The text goes in a piece at a time, so that once stop is set
// (by another thread) reading ends early, with part of the text in the document.
void SetPlainText(QString text, QTextDocument& document, const std::atomic<bool>* stop = nullptr);

// The document's text: paragraphs and line breaks end in '\n', non-breaking spaces become spaces.
QString PlainText(const QTextDocument& document);

// PlainText as CP949 with CR LF line ends; characters CP949 lacks become '?'.
QByteArray PlainTextCp949(const QTextDocument& document);

}  // namespace halvio
