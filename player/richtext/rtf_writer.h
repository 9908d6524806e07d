#pragma once

// RTF from a QTextDocument, in the form a rich edit control writes and reads: \ansicpg949 and
// \deff0, a font table with character sets (129 for fonts that carry Korean), a colour table,
// sizes in half-points, bold, italic, underline and strike-out, text and highlight colours, links
// (anchors with an address) as HYPERLINK fields (a "#name" address with the \l switch),
// hidden text (\v), \super, \sub, \upN and \dnN, and per paragraph \pard with alignment, indents,
// spacing, line spacing (\sl with \slmult) and tab stops, ended by \par. Korean is written as \'hh
// bytes of CP949 and every character CP949 lacks as \uN with \uc1 and a '?' fallback (or, with
// RtfText::Unicode, every non-ASCII character of the text as \uN, which readers that know no
// code page decode too, and a letter or sign right after one as \'hh, as some readers drop the
// rest of the word after the fallback; font names stay CP949). Pictures are written as PNG (\pngblip).
// Tables are rows of cells as word processors write them, nested ones with \itapN, \nestcell and
// \nestrow; a table without column widths shares the document's text width (a page's where it
// has none). Units are those of ReadRtf: points, and pixels at 96 dpi.

#include <QByteArray>

class QTextDocument;

namespace halvio {

enum class RtfText {
    Cp949,    // as the control writes it; lecture text objects are stored this way
    Unicode,  // \uN for every non-ASCII character: files meant for other programs
};

QByteArray WriteRtf(const QTextDocument& document, RtfText text = RtfText::Cp949);

}  // namespace halvio
