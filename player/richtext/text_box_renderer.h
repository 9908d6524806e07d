#pragma once

// Text boxes show their rich text as a picture made once, at their first draw: the text laid out
// to the box's width at 96 dpi, as the control formats it into W × H pixels (W × 15 by H × 15
// twips), black where the text has no colour of its own, on white. As in the control, only lines
// that fit whole are drawn (the first line always is).

#include <QImage>

class QPainter;
class QRect;
class QTextDocument;

namespace halvio {

constexpr int kTextBoxDpi = 96;

// Lays document out as text boxes show it: at 96 dpi, without a margin around the text, width
// pixels wide. The document keeps this layout. Called on an empty document before ReadRtf, the text
// is laid out once, as it is read; called on a filled one, it is laid out again.
void LayOutForTextBox(QTextDocument& document, int width);

// The width × height picture of document, laid out by LayOutForTextBox. A null image for a zero or
// negative size, or one too large to hold (more than 64 M pixels).
QImage RenderTextBox(QTextDocument& document, int width, int height);

// Draws document into rect (device pixels) of painter's device, which has dpi pixels per inch:
// laid out to the rectangle's width as at 96 dpi, scaled to the device. For the printer, where the
// text is formatted into its rectangle directly; the document itself is left as it was.
void DrawRichText(QPainter& painter, const QTextDocument& document, const QRect& rect, int dpi);

}  // namespace halvio
