#include "player/document/text_object.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "player/document/byte_reader.h"
#include "player/document/byte_writer.h"
#include "player/document/text_picture_budget.h"
#include "player/document/view_transform.h"
#include "player/richtext/rtf_reader.h"
#include "player/richtext/text_box_renderer.h"
#include "player/richtext/text_limits.h"

namespace halvio {

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
// Larger AND copies than this are not made (the text box renderer has the same limit).
constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;

bool IsGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// A 32-bit picture pixel as an opaque colour: transparent (made from white) is white again.
QRgb Opaque(QRgb pixel) { return pixel ? pixel | 0xFF000000u : kWhite; }

// The smallest rectangle holding every pixel of a freshly rendered (opaque 32-bit) picture that
// is not white; null when there is none. Blank rows are most of a box: compared whole.
QRect InkBounds(const QImage& image) {
    const std::vector<QRgb> blank(static_cast<std::size_t>(image.width()), kWhite);
    const std::size_t rowBytes = blank.size() * sizeof(QRgb);
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (std::memcmp(line, blank.data(), rowBytes) == 0) continue;
        int first = 0;
        while (line[first] == kWhite) ++first;
        int last = image.width() - 1;
        while (line[last] == kWhite) --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// White becomes transparent, every other pixel stays opaque: drawn over the page this is what
// XOR, AND with the white mask and XOR again leave.
void KeyWhite(QImage& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        std::replace(line, line + picture.width(), kWhite, QRgb{0});
    }
}

void KeyOutWhite(QImage& picture) {
    if (picture.isNull() || picture.format() == QImage::Format_ARGB32_Premultiplied) return;
    picture.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    KeyWhite(picture);
}

// The source span [first, last) that falls on each of count target pixels: nearest when growing,
// every source pixel on exactly one target pixel when shrinking.
std::vector<std::pair<int, int>> Spans(int source, int count) {
    std::vector<std::pair<int, int>> spans(static_cast<std::size_t>(count));
    for (int d = 0; d < count; ++d) {
        const int first = static_cast<int>(std::int64_t{d} * source / count);
        const int last = static_cast<int>(std::int64_t{d + 1} * source / count);
        spans[static_cast<std::size_t>(d)] = {first, std::max(last, first + 1)};
    }
    return spans;
}

// The target pixels [first, last) whose spans reach into the source range [from, to).
std::pair<int, int> Reaching(const std::vector<std::pair<int, int>>& spans, int from, int to) {
    int first = 0, last = static_cast<int>(spans.size());
    while (first < last && spans[static_cast<std::size_t>(first)].second <= from) ++first;
    while (last > first && spans[static_cast<std::size_t>(last - 1)].first >= to) --last;
    return {first, last};
}

// The AND stretch of a picture of full size, of which only ink at inkOrigin is not white, to
// width x height. Only the target pixels that source ink reaches are made: the result and its
// place in the target.
std::pair<QImage, QPoint> StretchAndPart(const QImage& ink, QPoint inkOrigin, QSize full, int width,
                                         int height) {
    if (ink.isNull() || full.isEmpty() || width <= 0 || height <= 0 ||
        std::int64_t{width} * height > kMaxPixels)
        return {};
    const bool direct =
        ink.format() == QImage::Format_RGB32 || ink.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage source = direct ? ink : ink.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto columns = Spans(full.width(), width);
    const auto rows = Spans(full.height(), height);
    const auto [c0, c1] = Reaching(columns, inkOrigin.x(), inkOrigin.x() + source.width());
    const auto [r0, r1] = Reaching(rows, inkOrigin.y(), inkOrigin.y() + source.height());
    if (c0 >= c1 || r0 >= r1) return {};
    // Opaque premultiplied pixels: the format the raster engine combines without converting.
    QImage out(c1 - c0, r1 - r0, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    std::vector<QRgb> acc(static_cast<std::size_t>(c1 - c0));
    for (int dy = r0; dy < r1; ++dy) {
        std::fill(acc.begin(), acc.end(), kWhite);
        const auto [firstRow, lastRow] = rows[static_cast<std::size_t>(dy)];
        for (int sy = std::max(firstRow, inkOrigin.y());
             sy < std::min(lastRow, inkOrigin.y() + source.height()); ++sy) {
            const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(sy - inkOrigin.y()));
            for (int dx = c0; dx < c1; ++dx) {
                const auto [first, last] = columns[static_cast<std::size_t>(dx)];
                QRgb value = acc[static_cast<std::size_t>(dx - c0)];
                const int from = std::max(first, inkOrigin.x()),
                          to = std::min(last, inkOrigin.x() + source.width());
                for (int sx = from; sx < to; ++sx) value &= Opaque(line[sx - inkOrigin.x()]);
                acc[static_cast<std::size_t>(dx - c0)] = value;
            }
        }
        std::copy(acc.begin(), acc.end(), reinterpret_cast<QRgb*>(out.scanLine(dy - r0)));
    }
    return {out, QPoint(c0, r0)};
}

// The scale from the painter's logical pixels to the device's (2 on a screen scaled by two).
qreal DeviceRatio(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    return device ? std::max<qreal>(device->devicePixelRatioF(), 1.0) : 1.0;
}

// The resolution a box of w x h pixels is rendered at: its own, unless that passes maxPixels; then
// the largest below with about the box's shape.
QSize PictureResolution(std::int64_t w, std::int64_t h, std::int64_t maxPixels) {
    maxPixels = std::max<std::int64_t>(maxPixels, 1);
    if (w * h <= maxPixels) return QSize(static_cast<int>(w), static_cast<int>(h));
    const double f = std::sqrt(double(maxPixels) / (double(w) * double(h)));
    const std::int64_t height = std::clamp<std::int64_t>(std::int64_t(double(h) * f), 1, h);
    const std::int64_t width = std::clamp<std::int64_t>(maxPixels / height, 1, w);
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

}  // namespace

CTextObject::CTextObject() : CRectObject(ObjectKind::Text) {}

CTextObject::~CTextObject() { CTextPictureBudget::Instance().Release(*this); }

void CTextObject::SetRtf(std::string rtf) {
    rtf_ = std::move(rtf);
    CTextPictureBudget::Instance().Release(*this);
    DropPicture();
}

void CTextObject::SetPage(std::uint64_t page) {
    page_ = page;
    CTextPictureBudget::Instance().Regroup(*this, page);
}

void CTextObject::DropPicture() {
    rendered_ = false;
    pictureSize_ = QSize();
    ink_ = QImage();
    inkOrigin_ = QPoint();
    zoomCopy_ = QImage();
    zoomOrigin_ = QPoint();
    zoomSize_ = QSize();
    zoomUnkept_ = false;
}

qint64 CTextObject::HeldBytes() const { return ink_.sizeInBytes() + zoomCopy_.sizeInBytes(); }

qint64 CTextObject::ReducePicture(qint64 bytes) {
    if (HeldBytes() <= bytes) return HeldBytes();
    zoomCopy_ = QImage();
    zoomSize_ = QSize();
    zoomUnkept_ = false;
    const qint64 now = ink_.sizeInBytes();
    if (now <= bytes || pictureSize_.isEmpty()) return now;
    // Shrunk as the AND copy is, so that thin strokes stay dark; white stays white, to be keyed out.
    for (double f = std::sqrt(double(bytes) / double(now));; f *= 0.9) {
        const QSize size(std::max(1, int(pictureSize_.width() * f)),
                         std::max(1, int(pictureSize_.height() * f)));
        auto [part, origin] = StretchAndPart(ink_, inkOrigin_, pictureSize_, size.width(), size.height());
        if (part.sizeInBytes() > bytes && size != QSize(1, 1)) continue;
        KeyWhite(part);
        ink_ = std::move(part);
        inkOrigin_ = origin;
        pictureSize_ = size;
        return ink_.sizeInBytes();
    }
}

bool CTextObject::Load(ByteReader& in, const LoadContext& ctx) {
    if (!CRectObject::Load(in, ctx)) return false;
    const std::int32_t n = in.ReadInt32();
    if (n < 0) in.Fail();
    // The RTF is kept whole, zero bytes included: it is not a C string.
    const std::string_view bytes = in.ReadView(in.ok() ? static_cast<std::size_t>(n) : 0);
    if (!in.ok()) return false;
    // Rendered at the first Draw: a lecture opens without laying out every box of every page.
    SetRtf(std::string(bytes));
    return true;
}

void CTextObject::Save(ByteWriter& out, double lectureVersion) const {
    CRectObject::Save(out, lectureVersion);
    out.WriteCountedText(rtf_);
}

bool CTextObject::Render() {
    if (!IsGuiApplication()) return false;
    CTextPictureBudget& budget = CTextPictureBudget::Instance();
    const PageRect& r = record().rect;
    const std::int64_t w = std::int64_t{r.right} - r.left;
    const std::int64_t h = std::int64_t{r.bottom} - r.top;
    budget.Release(*this);
    DropPicture();
    rendered_ = true;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return true;
    QTextDocument document;
    // Layout settings first, so that the text is laid out once, as it is read.
    LayOutForTextBox(document, static_cast<int>(w));
    ReadRtf(QByteArrayView(rtf_.data(), static_cast<qsizetype>(rtf_.size())), document,
            TextLimitsForBox(static_cast<int>(w), static_cast<int>(h)));
    const QSize pixels = PictureResolution(w, h, std::min<std::int64_t>(budget.budget() / 4, kMaxPixels));
    const QImage picture = RenderTextBox(document, static_cast<int>(w), static_cast<int>(h), pixels);
    if (picture.isNull()) return true;
    pictureSize_ = picture.size();
    const QRect bounds = InkBounds(picture);
    if (bounds.isNull()) return true;  // all white: nothing to show
    inkOrigin_ = bounds.topLeft();
    ink_ = bounds == picture.rect() ? picture : picture.copy(bounds);
    // Last: the budget may reduce this picture too.
    budget.Hold(*this, page_, HeldBytes());
    return true;
}

QImage CTextObject::picture() const {
    if (pictureSize_.isEmpty()) return {};
    QImage out(pictureSize_, QImage::Format_RGB32);
    out.fill(kWhite);
    for (int y = 0; y < ink_.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(ink_.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y + inkOrigin_.y())) + inkOrigin_.x();
        for (int x = 0; x < ink_.width(); ++x) dst[x] = Opaque(src[x]);
    }
    return out;
}

QImage CTextObject::StretchAnd(const QImage& picture, int width, int height) {
    auto [out, origin] = StretchAndPart(picture, QPoint(0, 0), picture.size(), width, height);
    return out;
}

void CTextObject::Draw(DrawContext& dc, int onScreen) {
    if (!dc.painter) return;
    // The printer lays the text out anew and needs no picture.
    if (dc.printer) {
        DrawOnPrinter(dc);
        return;
    }
    CTextPictureBudget& budget = CTextPictureBudget::Instance();
    // Without time left in the pass the box shows at a later one.
    const bool fresh = !rendered_;
    if (fresh && (!budget.MayRender() || !Render())) return;
    budget.Touch(*this);
    // A box that has just rendered is drawn whole at the size shown too, within the same turn.
    DrawOnScreen(dc, onScreen, fresh);
}

std::pair<QImage, QPoint> CTextObject::RenderZoomed(QSize pixels) const {
    const PageRect& r = record().rect;
    const int w = ClampToInt(std::int64_t{r.right} - r.left);
    const int h = ClampToInt(std::int64_t{r.bottom} - r.top);
    QTextDocument document;
    LayOutForTextBox(document, w);
    ReadRtf(QByteArrayView(rtf_.data(), static_cast<qsizetype>(rtf_.size())), document,
            TextLimitsForBox(w, h));
    // Shrunk, the text is drawn at twice the size and halved by the stretch that ANDs pixels
    // together: strokes keep the shapes of this size, thin dark ones stay dark, and light text
    // keeps its colour (it is ANDed with the box's white only, never with the page).
    // (A box too large for the twice-sized drawing is drawn at the size shown directly.)
    const bool shrunk = pixels.width() < w || pixels.height() < h;
    QImage picture = shrunk ? RenderTextBox(document, w, h, pixels * 2) : QImage();
    if (!picture.isNull()) picture = StretchAnd(picture, pixels.width(), pixels.height());
    if (picture.isNull()) picture = RenderTextBox(document, w, h, pixels);
    if (picture.isNull()) return {};
    const QRect bounds = InkBounds(picture);
    if (bounds.isNull()) return {};
    QImage part = bounds == picture.rect() ? picture : picture.copy(bounds);
    // The AND stretch gives premultiplied pixels already, all opaque: keyed here either way.
    if (part.format() != QImage::Format_ARGB32_Premultiplied)
        part.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    KeyWhite(part);
    return {part, bounds.topLeft()};
}

void CTextObject::DrawOnScreen(DrawContext& dc, int onScreen, bool fresh) {
    if (ink_.isNull()) return;  // white, hence invisible
    const ViewTransform t = ViewTransform::Screen(dc);
    const WideRect r = DrawRectOf(record().rect, t, onScreen);
    const int x1 = t.X(r.left), y1 = t.Y(r.top);
    const std::int64_t width = std::int64_t{t.X(r.right)} - x1;
    const std::int64_t height = std::int64_t{t.Y(r.bottom)} - y1;
    if (width <= 0 || height <= 0 || !WithinDevice(x1) || !WithinDevice(y1) || !WithinDevice(x1 + width) ||
        !WithinDevice(y1 + height))
        return;
    QPainter& p = *dc.painter;
    const QSize full(ClampToInt(std::int64_t{record().rect.right} - record().rect.left),
                     ClampToInt(std::int64_t{record().rect.bottom} - record().rect.top));
    // A picture kept at a lower resolution would show its pixels stretched: smoothed.
    const bool reduced = pictureSize_ != full;
    const qreal ratio = DeviceRatio(p);
    const QSize pixels(TruncToInt(double(width) * ratio), TruncToInt(double(height) * ratio));
    p.save();
    if (!reduced && pixels != full && !pixels.isEmpty() &&
        std::int64_t{pixels.width()} * pixels.height() <= kMaxPixels) {
        // Any other size than the box's own is laid out and drawn at that size, on the device's
        // pixels: sharp, and in the text's own colours.
        CTextPictureBudget& budget = CTextPictureBudget::Instance();
        bool keep = true;
        if (zoomSize_ != pixels) {
            if (!fresh && !budget.MayRender()) {
                // No time left in this pass: the box shows stretched now and sharp at the next one.
                DrawStretched(p, x1, y1, width, height, true);
                p.restore();
                return;
            }
            zoomCopy_ = QImage();
            zoomUnkept_ = false;
            budget.Keep(*this, HeldBytes());
            std::tie(zoomCopy_, zoomOrigin_) = RenderZoomed(pixels);
            zoomSize_ = pixels;
            // Without room it is made for this drawing only; later ones stretch the picture rather
            // than lay the text out at every repaint.
            keep = budget.Keep(*this, HeldBytes());
        }
        if (!zoomCopy_.isNull()) {
            zoomCopy_.setDevicePixelRatio(ratio);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.drawImage(QPointF(x1 + zoomOrigin_.x() / ratio, y1 + zoomOrigin_.y() / ratio), zoomCopy_);
        } else if (zoomUnkept_) {
            DrawStretched(p, x1, y1, width, height, true);
        }
        if (!keep) {
            zoomCopy_ = QImage();
            zoomUnkept_ = true;
        }
    } else {
        DrawStretched(p, x1, y1, width, height, reduced);
    }
    p.restore();
}

void CTextObject::DrawStretched(QPainter& p, int x1, int y1, std::int64_t width, std::int64_t height,
                                bool smooth) {
    KeyOutWhite(ink_);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // The whole picture's mapping onto the target rectangle, so the ink samples exactly as the
    // whole picture would.
    p.translate(x1, y1);
    p.scale(double(width) / pictureSize_.width(), double(height) / pictureSize_.height());
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(inkOrigin_, ink_);
}

void CTextObject::DrawOnPrinter(DrawContext& dc) {
    const PrinterMetrics& m = *dc.printer;
    if (m.dpiX <= 0 || m.dpiY <= 0) return;
    const std::int64_t scaleX = m.scaleX();
    const std::int64_t scaleY = m.scaleY();
    const PageRect& r = record().rect;
    // The twips rectangle the text is formatted into, then device pixels; integer arithmetic,
    // divisions truncating.
    const auto twipsX = [&](std::int64_t x) { return x * scaleX * 1440 / m.dpiX; };
    const auto twipsY = [&](std::int64_t y, std::int64_t extra) {
        return y * scaleY * 1440 / m.dpiY + extra;
    };
    const auto pixelsX = [&](std::int64_t tw) { return ClampToInt(tw * m.dpiX / 1440); };
    const auto pixelsY = [&](std::int64_t tw) { return ClampToInt(tw * m.dpiY / 1440); };
    const int left = pixelsX(twipsX(r.left));
    const int top = pixelsY(twipsY(r.top, 720));
    const int right = pixelsX(twipsX(r.right));
    const int bottom = pixelsY(twipsY(r.bottom, 1440));
    if (right <= left || bottom <= top || !WithinDevice(left) || !WithinDevice(top) || !WithinDevice(right) ||
        !WithinDevice(bottom))
        return;
    const QRect rect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    QTextDocument document;
    // Laid out as it will be printed, so that long runs get the printed lines.
    LayOutForTextBox(document, RichTextLayoutWidth(rect, kTextBoxDpi * static_cast<int>(scaleX)));
    ReadRtf(QByteArrayView(rtf_.data(), static_cast<qsizetype>(rtf_.size())), document,
            TextLimitsForBox(ClampToInt(std::int64_t{r.right} - r.left),
                             ClampToInt(std::int64_t{r.bottom} - r.top)));
    // Text takes the scale the shapes take (the print scale per 96 dpi pixel), so that it keeps
    // its screen lines and fits its frame.
    DrawRichText(*dc.painter, document, rect, kTextBoxDpi * static_cast<int>(scaleX));
}

}  // namespace halvio
