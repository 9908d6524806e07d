#pragma once

// CDisplayModel: what the display view shows, without widgets. It owns the zoom (fixed 100 % or
// fitted to the window width, and the two factors), the scroll size, and the walk over the rows of
// the current page that are due; from these it answers which object a click acts on, where
// ScrollToObject scrolls and which rectangle of the view a row covers. CQVDisplayFormView feeds it
// the frame's and the engine's state (SetState) and its window's sizes, paints from it and turns
// input into questions to it. UI thread only.
//
// Coordinates: objects carry page units; a page point maps to view coordinates through the zoom
// factors (truncated toward zero); window coordinates are view coordinates minus the scroll
// position.

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "player/display/view_interfaces.h"
#include "player/document/draw_context.h"

namespace halvio {

class CDrawObject;
class CEventList;
class CHalvioPlayerDoc;

class CDisplayModel {
public:
    // Which rows of the current page a walk visits.
    enum class RowFilter {
        Due,     // drawn now, in row order: enabled, and (while playing unpaused) not after the clock
        NotDue,  // the others, in row order: their child windows hide or go
        // a click may act on them, last row first down to row 1: enabled, and (while playing
        // unpaused) before the clock, so that a row is clickable from the tenth after it fell due
        Clickable,
    };

    class RowIterator {
    public:
        struct Row {
            int index;
            CDrawObject* object;
        };
        RowIterator(const CDisplayModel* model, CEventList* list, RowFilter filter, int index);
        Row operator*() const;
        RowIterator& operator++();
        bool operator==(const RowIterator& other) const { return index_ == other.index_; }

    private:
        void SkipToMatch();
        const CDisplayModel* model_;
        CEventList* list_;
        RowFilter filter_;
        int index_;
    };

    class RowRange {
    public:
        RowRange(const CDisplayModel* model, CEventList* list, RowFilter filter)
            : model_(model), list_(list), filter_(filter) {}
        RowIterator begin() const;
        RowIterator end() const;

    private:
        const CDisplayModel* model_;
        CEventList* list_;
        RowFilter filter_;
    };

    // Not owned; must outlive the model or be replaced first.
    void SetDocument(const CHalvioPlayerDoc* document) { document_ = document; }
    const CHalvioPlayerDoc* document() const { return document_; }
    // The frame's and the engine's state that the rest is computed from.
    void SetState(const ViewState& state);
    const ViewState& state() const { return state_; }

    // --- Zoom. Mode 0 is fixed (1.0), 1 fits the lecture's page width to the client width on both
    // axes (a page without width stays at 1.0), 2 fits the whole page (width and height) into the
    // client area, and a mode from kZoomMinPercent to kZoomMaxPercent is fixed at that percentage.
    // The factors are 1.0 at start and after ResetZoom.
    static constexpr int kZoomFixed = 0;
    static constexpr int kZoomFitWidth = 1;
    static constexpr int kZoomFitPage = 2;
    static constexpr int kZoomMinPercent = 10;
    static constexpr int kZoomMaxPercent = 800;
    // The zoom steps the commands go through, in percent.
    static constexpr int kZoomSteps[] = {50, 75, 100, 125, 150, 200};
    // The fixed mode one step above (direction > 0) or below the zoom percent shown; the same
    // mode at either end. 100 % is mode 0.
    static int SteppedZoomMode(int percent, int direction);
    int zoomMode() const { return zoomMode_; }
    void SetZoomMode(int mode) { zoomMode_ = mode; }
    float zoomX() const { return zoomX_; }
    float zoomY() const { return zoomY_; }
    // The fit factor for a client width (single precision), whatever the mode.
    float FitFactor(int clientWidth) const;
    // The factor that shows the whole page in a client area of this size.
    float FitPageFactor(QSize client) const;
    // Computes the factors for the mode, then the scroll size. The client height counts only when
    // the whole page is fitted.
    void RecalcZoom(int clientWidth, int clientHeight = 0);
    void ResetZoom();
    // "확대/축소 %d%%" of the horizontal factor, truncated.
    QString ZoomText() const;

    // --- Sizes. The current page's size record when the document has pages, else the lecture's
    // page size; the scroll size is that times the factors, truncated.
    QSize PageSize() const;
    void UpdateScrollSize();
    void SetScrollSize(QSize size) { scrollSize_ = size.expandedTo(QSize(0, 0)); }
    QSize scrollSize() const { return scrollSize_; }

    // --- Rows. The current page's event table, or null without pages.
    CEventList* CurrentList() const;
    // While playing unpaused rows are due by their time; otherwise every enabled row is.
    bool Timed() const { return state_.playing && !state_.paused; }
    bool IsDue(int row) const;
    RowRange Rows(RowFilter filter) const { return RowRange(this, CurrentList(), filter); }
    // The context objects draw and hit-test with on the screen.
    DrawContext ScreenContext(QPainter* painter) const;

    // --- Questions the view asks.
    // The object a click at a view point (scroll position added) acts on: the first clickable row
    // whose object is hit, or null (also while a Flash window or a video object holds the lecture,
    // and in lectures of version 0.7 or lower).
    CDrawObject* LinkTarget(QPoint viewPoint) const;
    // Whether an object has something to open: a link, or a page link (from version 1.10 on).
    bool HasLink(const CDrawObject& object) const;
    // Where ScrollToObject scrolls for a row's object, given the scroll position and the outer size
    // of the view's window: none for no scrolling; in fit mode, and for background pictures, the
    // top-left. Otherwise each axis keeps its position when the object lies within it, else goes to
    // the object's left (top) edge; the caller limits it to the bars' ranges.
    std::optional<QPoint> ScrollTarget(int page, int row, QPoint scroll, QSize outer) const;
    // The rectangle of the view a due row's drawing covers, in window coordinates; empty for a row
    // that draws nothing.
    QRect RowRect(int row, QPoint scroll) const;
    // The union of the rows' rectangles.
    QRegion RowsRegion(const std::vector<int>& rows, QPoint scroll) const;

private:
    const CHalvioPlayerDoc* document_ = nullptr;
    ViewState state_;
    std::string clock_;  // the play clock text of clockMs_, made again when a timed position differs
    int clockMs_ = 0;
    int zoomMode_ = 0;
    float zoomX_ = 1.0f;
    float zoomY_ = 1.0f;
    QSize scrollSize_{100, 100};
};

}  // namespace halvio
