#pragma once

// RTF into a QTextDocument, read as a rich edit control reads it: groups, the font table with its
// character sets, the colour table, character effects, sizes, colours, the associated properties
// of double-byte text (\af, \afs, \ab, \ai, \aul after \dbch: its East Asian characters take
// them), hidden text (\v),
// super- and subscripts and raised or lowered text (\super, \sub, \upN, \dnN), paragraph
// alignment, indents and spacing, line spacing (\slN, \slmultN), tab stops (\txN after \tqr, \tqc
// or \tqdec), \'hh bytes in the current font's code page, \uN with \ucN, and pictures: PNG, JPEG,
// device-independent (\dibitmap) and device-dependent (\wbitmap) bitmaps; a metafile (\wmetafile,
// \emfblip) is not drawn but keeps its room. Table rows (\trowd, \cellx, \intbl, \cell, \row)
// become a QTextTable, with column widths from the first row's \cellx; a cell holds paragraphs
// and tables nested in it (\itapN, \nestcell, \nestrow, \nesttableprops). Destinations it does
// not know are skipped.
//
// Units in the document: font sizes in points; indents, spacing, line heights, tab positions and
// picture sizes in pixels at 96 dpi (twips / 15), the resolution text boxes are drawn at. Pictures
// are image resources of the document named "rtfpict:<n>". The result of a HYPERLINK field is
// anchor text (QTextCharFormat::isAnchor) whose href is the field's address, with "#" and the
// bookmark of a \l switch. Hidden text and exact raises are kept
// as rich_text_format.h says. Unlike the control, a line does not grow for raised text.
//
// Malformed input (unbalanced groups, truncated escapes, huge numbers, deep nesting) yields what
// could be read; the work is linear in the input's size.

#include <QByteArrayView>

#include "player/richtext/text_limits.h"

class QTextDocument;

namespace halvio {

// Replaces document's contents (and clears its undo history). Input that does not start with
// "{\rtf" is read as CP949 plain text, as the control reads a stream that is not RTF. Returns
// whether the input was RTF. The document is held to limits (text_limits.h); reading stops where
// they cut it.
bool ReadRtf(QByteArrayView rtf, QTextDocument& document, const TextLimits& limits = {});

}  // namespace halvio
