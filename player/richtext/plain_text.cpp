/*
 * Moves plain text into and out of a QTextDocument and converts line ends on the way: a single
 * '\n' in strings, CR LF in CP949 bytes. ReadPlainText decodes and passes on to SetPlainText;
 * PlainTextCp949 encodes what PlainText returns.
 */
#include "player/richtext/plain_text.h"

#include <QTextDocument>

#include <string>

#include "platform/codepage.h"

namespace halvio {

void ReadPlainText(QByteArrayView cp949, QTextDocument& document) {
    SetPlainText(Cp949ToQString(std::string_view(cp949.data(), static_cast<size_t>(cp949.size()))), document);
}

void SetPlainText(QString text, QTextDocument& document) {
    // The pair goes first: replacing lone CRs before it would make two line ends out of one CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    // Control characters other than tab and line end have no form in the document or in RTF.
    text.removeIf(
        [](QChar c) { return (c.unicode() < 0x20 && c != '\t' && c != '\n') || c.unicode() == 0x7F; });
    document.setPlainText(text);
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
