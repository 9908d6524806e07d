#pragma once

// RTF from a QTextDocument, in the form a rich edit control writes and reads: \ansicpg949 and
// \deff0, a font table with character sets (129 for fonts that carry Korean), a colour table,
// sizes in half-points, bold, italic, underline and strike-out, text and highlight colours,
// hidden text (\v), \super, \sub, \upN and \dnN, and per paragraph \pard with alignment, indents,
// spacing, line spacing (\sl with \slmult) and tab stops, ended by \par. Korean is written as \'hh
// bytes of CP949 and every character CP949 lacks as \uN with \uc1 and a '?' fallback. Pictures are
// written as PNG (\pngblip). Units are those of ReadRtf: points, and pixels at 96 dpi.

#include <QByteArray>

class QTextDocument;

namespace halvio {

QByteArray WriteRtf(const QTextDocument& document);

}  // namespace halvio
