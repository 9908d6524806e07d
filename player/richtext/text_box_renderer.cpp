/*
 * Paints a rich text document into a new picture or through a painter the caller brings. Both ways
 * first run LayOutForTextBox, which fixes margin, width and metrics, then Draw, which clips at the
 * last line that fits. Layout stays in 96 dpi pixels, and a painter scale alone maps it to other
 * resolutions, so the line breaks do not depend on the target.
 */
#include "player/richtext/text_box_renderer.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace halvio {

namespace {

constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;
constexpr int kDotsPerMeter96 = 3780;  // 96 dpi

// Layout metrics come from a paint device; one fixed at 96 dpi makes text boxes independent of
// the screen.
QPaintDevice* Metrics96() {
    // The layout keeps only a pointer to its paint device, hence the static; its one address also
    // lets LayOutForTextBox tell whether a document already uses it.
    static QImage device = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(kDotsPerMeter96);
        i.setDotsPerMeterY(kDotsPerMeter96);
        return i;
    }();
    return &device;
}

// The bottom of the last line that ends within height, or of the first line when none does.
qreal VisibleBottom(const QTextDocument& doc, qreal height) {
    const QAbstractTextDocumentLayout* layout = doc.documentLayout();
    qreal bottom = 0;
    bool first = true;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextLayout* tl = b.layout();
        if (!tl) continue;
        const qreal top = layout->blockBoundingRect(b).top();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            const qreal lineBottom = top + line.y() + line.height();
            if (lineBottom > height + 0.01) return first ? height : bottom;
            bottom = lineBottom;
            first = false;
        }
    }
    return height;
}

void Draw(QPainter& painter, const QTextDocument& doc, qreal width, qreal height) {
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    ctx.clip = QRectF(0, 0, width, VisibleBottom(doc, height));
    painter.setClipRect(ctx.clip, Qt::IntersectClip);
    doc.documentLayout()->draw(&painter, ctx);
}

}  // namespace

void LayOutForTextBox(QTextDocument& document, int width) {
    // Every change lays a filled document out again, and creating its layout lays it out at the
    // screen's resolution: margin and width go first, the resolution last.
    const qreal w = std::max(width, 0);
    if (document.documentMargin() != 0) document.setDocumentMargin(0);
    if (document.textWidth() != w) document.setTextWidth(w);
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    if (layout->paintDevice() != Metrics96()) {
        layout->setPaintDevice(Metrics96());
        // Setting the device does not remake lines that already exist, so the whole text is marked
        // changed.
        document.markContentsDirty(0, document.characterCount());
    }
}

QImage RenderTextBox(QTextDocument& document, int width, int height) {
    return RenderTextBox(document, width, height, QSize(width, height));
}

QImage RenderTextBox(QTextDocument& document, int width, int height, QSize pixels) {
    // The product is widened first: 65536 × 65536 would wrap in 32 bits and pass the limit.
    if (width <= 0 || height <= 0 || pixels.isEmpty() ||
        qint64(pixels.width()) * pixels.height() > kMaxPixels)
        return {};
    QImage image(pixels, QImage::Format_RGB32);
    if (image.isNull()) return {};
    image.setDotsPerMeterX(kDotsPerMeter96);
    image.setDotsPerMeterY(kDotsPerMeter96);
    image.fill(Qt::white);
    LayOutForTextBox(document, width);
    QPainter painter(&image);
    if (pixels != QSize(width, height))
        painter.scale(qreal(pixels.width()) / width, qreal(pixels.height()) / height);
    Draw(painter, document, width, height);
    return image;
}

void DrawRichText(QPainter& painter, const QTextDocument& document, const QRect& rect, int dpi) {
    if (rect.width() <= 0 || rect.height() <= 0 || dpi <= 0) return;
    const std::unique_ptr<QTextDocument> copy(document.clone());
    const qreal scale = qreal(dpi) / kTextBoxDpi;
    const qreal width = rect.width() / scale;
    LayOutForTextBox(*copy, RichTextLayoutWidth(rect, dpi));
    painter.save();
    // Translating before scaling keeps the corner of rect in device pixels. At 600 dpi the scale
    // is 6.25, so a rect 1250 wide is laid out 200 wide.
    painter.translate(rect.topLeft());
    painter.scale(scale, scale);
    Draw(painter, *copy, width, rect.height() / scale);
    painter.restore();
}

int RichTextLayoutWidth(const QRect& rect, int dpi) {
    return dpi <= 0 ? 0 : qRound(rect.width() / (qreal(dpi) / kTextBoxDpi));
}

}  // namespace halvio
