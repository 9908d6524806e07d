/*
 * Works out from the view state and the document which rows of the current page are drawn or
 * clickable, how large the page appears and where a row lies in the window. SetState comes first,
 * since the clock text, the current page and the page width all come from it. RecalcZoom then
 * turns the zoom mode into factors and these into the scroll size; a new state alone changes
 * neither. Hit tests and row rectangles read the same factors through ScreenContext, so they agree
 * with each other.
 */
#include "player/display/display_model.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "player/document/draw_object.h"
#include "player/document/event_list.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/lecture_state.h"
#include "player/document/play_clock.h"
#include "player/document/view_transform.h"

namespace halvio {

namespace {

// The product is single precision and its fraction is dropped: 1001 units at 0.75 give 750, not
// 751.
int Truncate(int units, float factor) { return static_cast<int>(static_cast<float>(units) * factor); }

// Row texts may hold a zero byte; the comparison stops there, as a C string comparison does.
int CompareText(const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()); }

}  // namespace

// --- Rows ---------------------------------------------------------------------------------------

CDisplayModel::RowIterator::RowIterator(const CDisplayModel* model, CEventList* list, RowFilter filter,
                                        int index)
    : model_(model), list_(list), filter_(filter), index_(index) {
    // A new iterator may stand on a row that fails the filter, so it moves to the first match at
    // once.
    SkipToMatch();
}

CDisplayModel::RowIterator::Row CDisplayModel::RowIterator::operator*() const {
    return Row{index_, list_->row(index_).object.get()};
}

CDisplayModel::RowIterator& CDisplayModel::RowIterator::operator++() {
    index_ += filter_ == RowFilter::Clickable ? -1 : 1;
    SkipToMatch();
    return *this;
}

// Leaves index_ on the nearest match in walking direction, or on the value end() has for the
// filter: 0 for Clickable, the row count otherwise. Without a list it does not move, which keeps
// end iterators where they were built.
void CDisplayModel::RowIterator::SkipToMatch() {
    if (!list_) return;
    const int count = list_->rowCount();
    for (;;) {
        if (filter_ == RowFilter::Clickable) {
            // Row 0 is the page itself and is never clicked.
            if (index_ < 1) {
                index_ = 0;
                return;
            }
        } else if (index_ >= count) {
            index_ = count;
            return;
        }
        const CEventList::Row& row = list_->row(index_);
        bool match = false;
        switch (filter_) {
            case RowFilter::Due:
                match = model_->IsDue(index_);
                break;
            case RowFilter::NotDue:
                match = !model_->IsDue(index_);
                break;
            case RowFilter::Clickable:
                // Strictly before the clock, whereas IsDue also accepts an equal time: a row whose
                // time equals the clock text is drawn but not yet clickable.
                match = row.enabled && (!model_->Timed() || CompareText(row.time, model_->clock_) < 0);
                break;
        }
        if (match) return;
        index_ += filter_ == RowFilter::Clickable ? -1 : 1;
    }
}

CDisplayModel::RowIterator CDisplayModel::RowRange::begin() const {
    // An empty list gives -1 for Clickable; SkipToMatch turns that into 0, which equals end(), so
    // the walk visits nothing.
    const int first = filter_ == RowFilter::Clickable ? (list_ ? list_->rowCount() - 1 : 0) : 0;
    return RowIterator(model_, list_, filter_, first);
}

CDisplayModel::RowIterator CDisplayModel::RowRange::end() const {
    const int past = filter_ == RowFilter::Clickable ? 0 : (list_ ? list_->rowCount() : 0);
    // The null list keeps the constructor from searching on from this position. Iterators compare
    // by index alone, so the missing list does not matter, but an end iterator must not be
    // dereferenced.
    return RowIterator(model_, nullptr, filter_, past);
}

void CDisplayModel::SetState(const ViewState& state) {
    state_ = state;
    // The empty check covers the first timed state, whose position may be 0 and so equal the
    // initial clockMs_. While paused or stopped the old text stays, as no row is then compared
    // with it.
    if (Timed() && (clock_.empty() || clockMs_ != state_.positionMs)) {
        clock_ = PlayClockText(state_.positionMs);
        clockMs_ = state_.positionMs;
    }
}

CEventList* CDisplayModel::CurrentList() const {
    if (!document_ || document_->eventListCount() == 0) return nullptr;
    return document_->eventList(state_.currentPage);
}

bool CDisplayModel::IsDue(int index) const {
    const CEventList* list = CurrentList();
    if (!list || index < 0 || index >= list->rowCount()) return false;
    const CEventList::Row& row = list->row(index);
    // The comparison goes byte by byte, so "9" would sort after "10"; it follows time only where
    // row times and clock text share one layout.
    return row.enabled && (!Timed() || CompareText(row.time, clock_) <= 0);
}

DrawContext CDisplayModel::ScreenContext(QPainter* painter) const {
    DrawContext dc;
    dc.painter = painter;
    dc.onScreen = 1;
    dc.zoomX = zoomX_;
    dc.zoomY = zoomY_;
    return dc;
}

// --- Zoom and sizes -----------------------------------------------------------------------------

float CDisplayModel::FitFactor(int clientWidth) const {
    // Measures the lecture's page width, while FitPageFactor goes by the current page's own size.
    if (state_.pageWidth <= 0) return 1.0f;
    return static_cast<float>(static_cast<double>(clientWidth) / static_cast<double>(state_.pageWidth));
}

float CDisplayModel::FitPageFactor(QSize client) const {
    const QSize page = PageSize();
    if (page.width() <= 0 || page.height() <= 0) return 1.0f;
    // The smaller ratio wins so that neither side overflows: a 1000 x 600 page in an 800 x 600
    // client gives min(0.8, 1.0) = 0.8.
    return static_cast<float>(std::min(static_cast<double>(client.width()) / page.width(),
                                       static_cast<double>(client.height()) / page.height()));
}

int CDisplayModel::SteppedZoomMode(int percent, int direction) {
    int next = percent;
    if (direction > 0) {
        for (const int step : kZoomSteps)
            if (step > percent) {
                next = step;
                break;
            }
        if (next == percent) next = std::max(percent, kZoomSteps[std::size(kZoomSteps) - 1]);
    } else {
        // The steps ascend and the loop runs to the end, so the last one below percent stays: 110
        // passes 50 and 75 and ends at 100, returned as kZoomFixed.
        for (const int step : kZoomSteps)
            if (step < percent) next = step;
        // Below the lowest step there is nothing to go down to: 30 stays 30 instead of rising to
        // 50.
        if (next == percent) next = std::min(percent, kZoomSteps[0]);
    }
    next = std::clamp(next, kZoomMinPercent, kZoomMaxPercent);
    return next == 100 ? kZoomFixed : next;
}

void CDisplayModel::RecalcZoom(int clientWidth, int clientHeight) {
    // Stays 1.0 for kZoomFixed and for a mode outside the known values.
    float factor = 1.0f;
    if (zoomMode_ == kZoomFitWidth)
        factor = FitFactor(clientWidth);
    else if (zoomMode_ == kZoomFitPage)
        factor = FitPageFactor(QSize(clientWidth, clientHeight));
    else if (zoomMode_ >= kZoomMinPercent && zoomMode_ <= kZoomMaxPercent)
        factor = static_cast<float>(zoomMode_ / 100.0);
    zoomX_ = factor;
    zoomY_ = factor;  // the vertical factor always follows the horizontal one
    UpdateScrollSize();
}

// Keeps the mode and the scroll size; the next RecalcZoom applies the mode again.
void CDisplayModel::ResetZoom() {
    zoomX_ = 1.0f;
    zoomY_ = 1.0f;
}

QString CDisplayModel::ZoomText() const {
    return QString::asprintf("확대/축소 %d%%", static_cast<int>(zoomX_ * 100.0f));
}

QSize CDisplayModel::PageSize() const {
    if (document_ && document_->eventListCount() > 0) {
        if (const CHalvioPlayerDoc::PageSizeRecord* size = document_->pageSize(state_.currentPage))
            return QSize(size->width, size->height);
    }
    return QSize(state_.pageWidth, state_.pageHeight);
}

void CDisplayModel::UpdateScrollSize() {
    const QSize page = PageSize();
    SetScrollSize(QSize(Truncate(page.width(), zoomX_), Truncate(page.height(), zoomY_)));
}

// --- Questions ----------------------------------------------------------------------------------

CDrawObject* CDisplayModel::LinkTarget(QPoint viewPoint) const {
    // The topmost hit is returned whether or not it has a link, so a plain object covers a linked
    // one beneath it; HasLink tells them apart.
    if (state_.flashShowing || state_.videoObjectPlaying || !HasLinks(state_.lectureVersion)) return nullptr;
    const DrawContext dc = ScreenContext(nullptr);
    // Later rows are painted over earlier ones, so they are asked first, up to the first hit.
    for (const RowIterator::Row row : Rows(RowFilter::Clickable))
        if (row.object->HitTest(dc, viewPoint.x(), viewPoint.y())) return row.object;
    return nullptr;
}

bool CDisplayModel::HasLink(const CDrawObject& object) const {
    return !object.record().link.empty() || object.LinkedPage(state_.lectureVersion) > 0;
}

std::optional<QPoint> CDisplayModel::ScrollTarget(int page, int row, QPoint scroll, QSize outer) const {
    // The checks below compare page units with the scroll position, which match only at a factor
    // of 1.0.
    if (zoomMode_ != 0) return QPoint(0, 0);
    const CEventList* list = document_ ? document_->eventList(page) : nullptr;
    const CDrawObject* object = list ? list->object(row) : nullptr;
    if (!object) return std::nullopt;
    switch (object->kind()) {
        case ObjectKind::Page:
        case ObjectKind::Video:
        case ObjectKind::Flash:
            return std::nullopt;
        case ObjectKind::BackImage:
            return QPoint(0, 0);
        default:
            break;
    }
    // Page units against the outer window size (scroll bars included), as they are.
    const PageRect& r = object->record().rect;
    // With scroll x 100 and width 800, an object from 950 to 1000 ends beyond 900, so x becomes
    // 950. An object wider than the window also goes to its left edge.
    QPoint to = scroll;
    if (!(r.left >= scroll.x() && r.left <= scroll.x() + outer.width() &&
          r.right <= scroll.x() + outer.width()))
        to.setX(r.left);
    if (!(r.top >= scroll.y() && r.top <= scroll.y() + outer.height() &&
          r.bottom <= scroll.y() + outer.height()))
        to.setY(r.top);
    if (to == scroll) return std::nullopt;
    return to;
}

QRect CDisplayModel::RowRect(int index, QPoint scroll) const {
    const CEventList* list = CurrentList();
    if (!list || index < 0 || index >= list->rowCount()) return QRect();
    const CDrawObject& object = *list->row(index).object;
    // A view x of 300 with the scroll position at 100 becomes window x 200.
    return object.ViewBounds(ScreenContext(nullptr)).translated(-scroll);
}

QRegion CDisplayModel::RowsRegion(const std::vector<int>& rows, QPoint scroll) const {
    QRegion region;
    for (const int row : rows) region += RowRect(row, scroll);
    return region;
}

}  // namespace halvio
