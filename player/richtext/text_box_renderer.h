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
// The same picture made with pixels.width() × pixels.height() pixels: the text laid out as above
// and drawn scaled to them, for a box whose picture is kept at a lower resolution. The size limit
// is that of the pixels.
QImage RenderTextBox(QTextDocument& document, int width, int height, QSize pixels);

// Draws document into rect (device pixels) of painter's device, which has dpi pixels per inch:
// laid out to the rectangle's width as at 96 dpi, scaled to the device. For the printer, where the
// text is formatted into its rectangle directly; the document itself is left as it was.
void DrawRichText(QPainter& painter, const QTextDocument& document, const QRect& rect, int dpi);

// The width, in pixels at 96 dpi, DrawRichText lays a document out to for rect at dpi: a document
// laid out to it beforehand (LayOutForTextBox) gets its text limits applied to the same lines.
int RichTextLayoutWidth(const QRect& rect, int dpi);

}  // namespace halvio
