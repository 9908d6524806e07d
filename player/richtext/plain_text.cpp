/*
 * Moves plain text between CP949 bytes and a QTextDocument. On the way in, bytes are decoded, line
 * ends are reduced to '\n', control characters are dropped and the text is inserted in pieces of
 * 65536 characters. On the way out, object marks are removed and '\n' becomes CR LF before the
 * text is encoded.
 */
#include "player/richtext/plain_text.h"

#include <QTextCursor>
#include <QTextDocument>

#include <string>

#include "platform/codepage.h"

namespace halvio {

void ReadPlainText(QByteArrayView cp949, QTextDocument& document, const std::atomic<bool>* stop) {
    SetPlainText(Cp949ToQString(std::string_view(cp949.data(), static_cast<size_t>(cp949.size()))), document,
                 stop);
}

void SetPlainText(QString text, QTextDocument& document, const std::atomic<bool>* stop) {
    // CR LF has to go first: replacing lone CRs before it would turn one line end into two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    // Control characters other than tab and line end have no form in the document or in RTF.
    text.removeIf(
        [](QChar c) { return (c.unicode() < 0x20 && c != '\t' && c != '\n') || c.unicode() == 0x7F; });
    // As setPlainText does it, in pieces; one edit, laid out once.
    constexpr qsizetype kPiece = qsizetype(1) << 16;
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (qsizetype at = 0; at < text.size(); at += kPiece) {
        // Looked at before each piece, so a stop leaves whole pieces in the document; the edit
        // block and the undo setting are still put right below.
        if (stop && stop->load(std::memory_order_relaxed)) break;
        cursor.insertText(QStringView(text).mid(at, kPiece).toString());
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

QString PlainText(const QTextDocument& document) {
    QString text = document.toPlainText();
    text.remove(QChar(QChar::ObjectReplacementCharacter));
    return text;
}

QByteArray PlainTextCp949(const QTextDocument& document) {
    QString text = PlainText(document);
    text.replace(QChar('\n'), QStringLiteral("\r\n"));
    const std::string bytes = QStringToCp949(text);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace halvio
