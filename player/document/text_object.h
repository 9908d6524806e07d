#pragma once

// A rich-text box: the rectangle with the text's RTF bytes (CP949, as stored). The text is laid
// out and drawn from these bytes; the record keeps them unchanged for saving.
//
// The first Draw renders the text once into a picture of the box's size (W x H pixels at 96 dpi,
// W = right - left, H = bottom - top); repaints at zoom 1 only copy it. Load only keeps the bytes,
// so opening a lecture costs no text layout; hit testing needs only the rectangle. On the screen
// the picture's white pixels leave the page visible and all others replace it. Shown at any other
// size (another zoom, a screen of device pixel ratio 2) the text is laid out and drawn again at the
// size in device pixels, once for that size, and kept beside the picture: sharp, and in its own
// colours (stretching the picture, or ANDing it smaller, would turn light text on a dark page
// dark). Shrunk, glyphs are drawn without smoothing, so thin dark strokes stay dark. The printer
// gets the text read and laid out anew in its own rectangle (printing is rare; keeping every
// box's document would cost memory for nothing). Text layout needs a GUI application: without one
// (tools that only read) nothing is rendered.
//
// Pictures are held within the budget of text_picture_budget.h: a box whose page does not fit it
// keeps its picture at a lower resolution and stretches that, smoothly; a box on a page that has
// not been drawn for long may lose its picture, and renders it again at its next Draw. A box far
// larger than the budget is rendered at the resolution the budget allows from the start. The
// picture at the size shown is held within the same budget, and made for one drawing only when
// there is no room.

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QSize>

#include <cstdint>
#include <string>
#include <utility>

#include "player/document/rect_object.h"

namespace halvio {

class CTextObject : public CRectObject {
public:
    CTextObject();
    ~CTextObject() override;

    const std::string& rtf() const { return rtf_; }
    // Replaces the text; the picture is made again at the next Draw.
    void SetRtf(std::string rtf);

    // Own data: int32 n, then n bytes of RTF, kept for the first Draw.
    bool Load(ByteReader& in, const LoadContext& ctx) override;
    void Save(ByteWriter& out, double lectureVersion) const override;

    void Draw(DrawContext& dc, int onScreen) override;

    // The page whose boxes are drawn together and share the picture budget (the event table that
    // owns the box sets it); 0, the default, stands for every box outside a table.
    void SetPage(std::uint64_t page);
    std::uint64_t page() const { return page_; }

    // Reads the RTF and renders the picture now, if a GUI application exists; false otherwise.
    // Draw calls it when the picture is missing (never made, or given back to the budget);
    // callers that want the cost up front may too.
    bool Render();
    // Whether the picture is there: false before the first Draw and after the budget took it.
    bool rendered() const { return rendered_; }
    // The rendered picture: W x H (or its lower resolution, see pictureSize()), the text on white;
    // null for a box without area or before rendering. Made from what the object keeps (only the
    // part with ink, see below), for tools and tests.
    QImage picture() const;
    // The resolution the picture is held at: W x H unless the budget made it lower.
    QSize pictureSize() const { return pictureSize_; }
    // The part of the picture that is not white, and where it lies in the picture. Only it is
    // kept: the rest of a box is mostly empty. After its first copy its white pixels are
    // transparent (premultiplied ARGB); before, it is opaque. A picture kept at a lower
    // resolution (shrunk by StretchAnd) is transparent where white from the start.
    const QImage& ink() const { return ink_; }
    QPoint inkOrigin() const { return inkOrigin_; }

    // The picture stretched to width x height as a stretch that ANDs shrunken pixels together:
    // every target pixel is the AND of the source pixels that fall on it (one, repeated, when
    // growing), so thin dark strokes survive; how a picture kept at a lower resolution is made.
    // Opaque (premultiplied ARGB); transparent source pixels count as white.
    static QImage StretchAnd(const QImage& picture, int width, int height);

private:
    friend class CTextPictureBudget;
    // Called by the budget: forgets the picture, to be rendered again at the next Draw.
    void DropPicture();
    // Called by the budget: keeps the picture in at most bytes (at least 4), at a lower resolution
    // if need be; forgets the picture at the size shown. Returns the bytes now held.
    qint64 ReducePicture(qint64 bytes);
    qint64 HeldBytes() const;

    // fresh: the picture was rendered by this very Draw.
    void DrawOnScreen(DrawContext& dc, int onScreen, bool fresh);
    // The picture stretched onto width x height at (x1, y1), white transparent.
    void DrawStretched(QPainter& p, int x1, int y1, std::int64_t width, std::int64_t height, bool smooth);
    // The text drawn at pixels, trimmed to its part that is not white (transparent there), and
    // where that part lies; null without ink.
    std::pair<QImage, QPoint> RenderZoomed(QSize pixels) const;
    void DrawOnPrinter(DrawContext& dc);

    std::string rtf_;
    std::uint64_t page_ = 0;
    bool rendered_ = false;
    QSize pictureSize_;
    QImage ink_;
    QPoint inkOrigin_;
    // The text drawn at the size last shown in device pixels (trimmed to its part that is not
    // white), its place in that size, and the size: a zoom stays put across many repaints.
    QImage zoomCopy_;
    QPoint zoomOrigin_;
    QSize zoomSize_;
    bool zoomUnkept_ = false;  // the budget had no room for it at zoomSize_
};

}  // namespace halvio
