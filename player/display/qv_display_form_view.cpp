#include "player/display/qv_display_form_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/shell.h"
#include "platform/ui/ui.h"
#include "player/display/child_widget_window.h"
#include "player/display/gif_host.h"
#include "player/display/link_dlg.h"
#include "player/display/web_browser2.h"
#include "player/document/event_list.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/text_picture_budget.h"
#include "player/document/view_transform.h"

namespace halvio {

CQVDisplayFormView::CQVDisplayFormView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // OnDraw paints every pixel it is asked for; erasing first would only flicker.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(pal);

    placementTimer_.setSingleShot(true);
    connect(&placementTimer_, &QTimer::timeout, this, &CQVDisplayFormView::FirePlacementTimer);
    SetPlacementTimerStart(nullptr);

    UpdateBars();
}

CQVDisplayFormView::~CQVDisplayFormView() = default;

void CQVDisplayFormView::SetCoverPicturePath(const QString& path) {
    if (path == coverPath_) return;
    coverPath_ = path;
    cover_.Free();
}

void CQVDisplayFormView::SetPlacementTimerStart(std::function<void(int)> start) {
    placementTimer_.stop();
    if (!start) start = [this](int delayMs) { placementTimer_.start(delayMs); };
    startPlacementTimer_ = std::move(start);
}

CDisplayModel& CQVDisplayFormView::Sync() const {
    model_.SetState(state_ ? state_->CurrentViewState() : ViewState{});
    return model_;
}

QPoint CQVDisplayFormView::ScrollPosition() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

ChildWindowPlace CQVDisplayFormView::Place(int extraWidth, bool again) const {
    return ChildWindowPlace{ScrollPosition(), extraWidth, again};
}

// --- Sizes and zoom -----------------------------------------------------------------------------

void CQVDisplayFormView::OnInitialUpdate() {
    if (Sync().state().lectureOpen) {
        UpdateScrollSizes();
    } else {
        model_.SetScrollSize(QSize(100, 100));
        UpdateBars();
    }
}

void CQVDisplayFormView::UpdateScrollSizes() {
    Sync().UpdateScrollSize();
    UpdateBars();
}

int CQVDisplayFormView::FitClientWidth() const {
    // The width the drawing area has once the scroll bars have settled: fitting the page may
    // make it taller than the window, and the vertical bar then takes its share of the width. Taken
    // from the current bars instead, each fit would undo the last one.
    const QSize full = maximumViewportSize();
    if (style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, verticalScrollBar())) return full.width();
    const QSize page = model_.PageSize();
    const float factor = model_.FitFactor(full.width());
    auto truncate = [](int units, float f) { return static_cast<int>(static_cast<float>(units) * f); };
    int height = full.height();
    if (truncate(page.width(), factor) > full.width()) height -= horizontalScrollBar()->sizeHint().height();
    if (truncate(page.height(), factor) > height)
        return full.width() - verticalScrollBar()->sizeHint().width();
    return full.width();
}

void CQVDisplayFormView::UpdateBars() {
    // A page that fits the area without bars needs none, whatever bars are shown at the moment.
    const QSize scroll = model_.scrollSize();
    const QSize full = maximumViewportSize();
    const QSize area = full.expandedTo(scroll) == full ? full : viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setPageStep(std::max(1, area.width()));
    v->setPageStep(std::max(1, area.height()));
    h->setSingleStep(std::max(1, area.width() / 10));
    v->setSingleStep(std::max(1, area.height() / 10));
    h->setRange(0, std::max(0, scroll.width() - area.width()));
    v->setRange(0, std::max(0, scroll.height() - area.height()));
}

void CQVDisplayFormView::RecalcZoom() {
    // Scroll bars that come or go resize the drawing area and call back in here.
    if (inRecalcZoom_) return;
    inRecalcZoom_ = true;
    Sync();
    if (model_.zoomMode() == CDisplayModel::kZoomFitPage) {
        // The whole page fits: no scroll bars take their share.
        const QSize full = maximumViewportSize();
        model_.RecalcZoom(full.width(), full.height());
    } else {
        model_.RecalcZoom(FitClientWidth());
    }
    if (actions_) actions_->ShowZoom(model_.ZoomText());
    UpdateBars();
    RequestPlacement();
    viewport()->update();
    inRecalcZoom_ = false;
}

void CQVDisplayFormView::ResetZoom() {
    model_.ResetZoom();
    if (actions_) actions_->ShowZoom(model_.ZoomText());
}

void CQVDisplayFormView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateBars();
    RecalcZoom();
}

void CQVDisplayFormView::ScrollToObject(int page, int row) {
    const std::optional<QPoint> to = Sync().ScrollTarget(page, row, ScrollPosition(), size());
    if (!to) return;
    // The bars limit the position to their ranges.
    horizontalScrollBar()->setValue(to->x());
    verticalScrollBar()->setValue(to->y());
}

void CQVDisplayFormView::RepaintNow() {
    PlaceChildWindows();
    viewport()->repaint();
}

void CQVDisplayFormView::Invalidate() {
    RequestPlacement();
    viewport()->update();
}

void CQVDisplayFormView::InvalidateRows(int page, const std::vector<int>& rows) {
    RequestPlacement();
    const CDisplayModel& model = Sync();
    if (page != model.state().currentPage) {
        viewport()->update();
        return;
    }
    viewport()->update(model.RowsRegion(rows, ScrollPosition()) & viewport()->rect());
}

void CQVDisplayFormView::scrollContentsBy(int dx, int dy) {
    RequestPlacement();
    QAbstractScrollArea::scrollContentsBy(dx, dy);
}

// --- Drawing ------------------------------------------------------------------------------------

void CQVDisplayFormView::paintEvent(QPaintEvent* event) {
    QPainter target(viewport());
    OnDraw(target, event->rect());
    if (focusShown_) {
        QStyleOptionFocusRect frame;
        frame.initFrom(viewport());
        frame.rect = viewport()->rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &target, this);
    }
}

void CQVDisplayFormView::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason r = event->reason();
    focusShown_ = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason;
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void CQVDisplayFormView::focusOutEvent(QFocusEvent* event) {
    if (focusShown_) {
        focusShown_ = false;
        viewport()->update();
    }
    QAbstractScrollArea::focusOutEvent(event);
}

void CQVDisplayFormView::OnDraw(QPainter& target, const QRect& clipBox) {
    const CDisplayModel& model = Sync();
    const ViewState& s = model.state();
    if (s.closing) return;

    QPainter& p = buffer_.Begin(clipBox, viewport()->devicePixelRatioF(), Qt::white);
    if (s.busy) {
        buffer_.CopyTo(target);
        return;
    }
    const QPoint scroll = ScrollPosition();
    p.translate(-scroll);

    if (model.CurrentList()) {
        DrawContext dc = model.ScreenContext(&p);
        const CTextPictureBudget::Pass pass(CTextPictureBudget::Instance(), CTextPictureBudget::kPaintMs);
        for (const CDisplayModel::RowIterator::Row row : model.Rows(CDisplayModel::RowFilter::Due)) {
            // What lies outside the area being painted need not be drawn.
            if (!model.RowRect(row.index, scroll).intersects(clipBox)) continue;
            row.object->Draw(dc, 1);
        }
        // Text boxes left for want of time are drawn by the next paint, after the events waiting.
        if (pass.deferred()) {
            const QRect area = clipBox;
            QMetaObject::invokeMethod(
                viewport(), [this, area] { viewport()->update(area); }, Qt::QueuedConnection);
        }
    }
    PaintCover(p);
    buffer_.CopyTo(target);
}

void CQVDisplayFormView::RequestPlacement() {
    if (placementRequested_) return;
    placementRequested_ = true;
    // Posted at normal priority: the pass runs ahead of the paint that update() posts at low
    // priority, unless that paint was waiting already.
    QMetaObject::invokeMethod(this, &CQVDisplayFormView::PlaceChildWindows, Qt::QueuedConnection);
}

void CQVDisplayFormView::PlaceChildWindows() {
    placementRequested_ = false;
    const CDisplayModel& model = Sync();
    const ViewState& s = model.state();
    if (s.closing || s.busy || !model.CurrentList()) return;
    if (shownPage_ != s.currentPage) {
        if (shownPage_ >= 0) StopPageMedia(shownPage_);
        shownPage_ = s.currentPage;
    }
    for (const CDisplayModel::RowIterator::Row row : model.Rows(CDisplayModel::RowFilter::NotDue))
        row.object->StopChildWindow();
    const ChildWindowPlace place = Place(0, false);
    for (const CDisplayModel::RowIterator::Row row : model.Rows(CDisplayModel::RowFilter::Due)) {
        // A browser joining the window makes the window switch how it is composed, which must not
        // happen while it paints: it is made from the event loop, after the paint that follows.
        if (!row.object->ShowChildWindow(place)) RequestChildWindows();
    }
}

void CQVDisplayFormView::RequestChildWindows() {
    if (childWindowsRequested_) return;
    childWindowsRequested_ = true;
    QMetaObject::invokeMethod(this, &CQVDisplayFormView::CreateDueChildWindows, Qt::QueuedConnection);
}

void CQVDisplayFormView::CreateDueChildWindows() {
    childWindowsRequested_ = false;
    const CDisplayModel& model = Sync();
    if (model.state().closing || model.state().busy) return;
    const ChildWindowPlace place = Place(0, false);
    for (const CDisplayModel::RowIterator::Row row : model.Rows(CDisplayModel::RowFilter::Due)) {
        if (row.object->ShowChildWindow(place)) continue;
        row.object->CreateChildWindow(*this, model.state().lectureFolder);
        row.object->ShowChildWindow(place);
        // Armed for new windows only: moving a browser repaints the view below it, and a timer
        // armed by every drawing would widen and narrow the browser every half second for good.
        ArmPlacementTimer();
    }
}

void CQVDisplayFormView::PlaceChildWindow(CDrawObject& object) {
    if (object.ShowChildWindow(Place(0, false))) ArmPlacementTimer();
}

void CQVDisplayFormView::ArmPlacementTimer() {
    if (placementArmed_) return;
    placementArmed_ = true;
    startPlacementTimer_(kPlacementDelayMs);
}

void CQVDisplayFormView::PaintCover(QPainter& painter) {
    const ViewState& s = model_.state();
    if (s.logo != 0 || !s.lectureOpen) return;
    // The drawing that loads the picture paints none of it; the next one does. A missing picture
    // is tried again at the next drawing.
    if (!cover_.IsLoaded()) {
        if (!coverPath_.isEmpty()) cover_.ImageLoad(coverPath_);
        return;
    }
    if (model_.Timed())
        cover_.PaintImage(0, 0, 0, 0, &painter, 0);
    else
        cover_.PaintImage(0, 0, cover_.Width(), cover_.Height(), &painter, 1);
}

void CQVDisplayFormView::FirePlacementTimer() {
    placementTimer_.stop();
    placementArmed_ = false;
    const CDisplayModel& model = Sync();
    if (model.state().closing) return;
    // One pixel wider than at drawing: the browser lays itself out again.
    const ChildWindowPlace place = Place(1, true);
    for (const CDisplayModel::RowIterator::Row row : model.Rows(CDisplayModel::RowFilter::Due))
        row.object->ShowChildWindow(place);
}

void CQVDisplayFormView::StopPageMedia(int page) {
    const CHalvioPlayerDoc* document = model_.document();
    if (!document) return;
    const int first = page < 0 ? 0 : page;
    const int last = page < 0 ? document->eventListCount() - 1 : page;
    for (int p = first; p <= last; ++p) {
        CEventList* list = document->eventList(p);
        if (!list) continue;
        for (int i = 0; i < list->rowCount(); ++i) list->row(i).object->StopChildWindow();
    }
}

// --- Links --------------------------------------------------------------------------------------

void CQVDisplayFormView::OnLinkClick(const CDrawObject& object) {
    const ViewState s = model_.state();  // a copy: the dialog below runs the event loop
    const ObjectRecord& r = object.record();
    if (!r.link.empty()) {
        const bool holds = model_.Timed();
        if (holds && !s.linkSuspended && !s.webObjectActive && actions_) actions_->SuspendForLink();
        const QString link = Cp949ToQString(r.link);
        if (r.linkWidth == 0 && r.linkHeight == 0) {
            // Web addresses and documents only: a link never starts a program. The lecture stays
            // held until the user continues.
            ShellOpen(link, s.lectureFolder);
            return;
        }
        QPointer<CQVDisplayFormView> self(this);
        CLinkDlg dialog(s.lectureFolder, link, r.linkWidth, r.linkHeight, this);
        dialog.exec();
        if (self && holds && actions_) actions_->ResumeAfterLink();
        return;
    }
    // A page link names a 1-based page; past the end it goes to the last page. A negative one
    // names no page.
    const CHalvioPlayerDoc* document = model_.document();
    const int page = object.LinkedPage(s.lectureVersion);
    if (page > 0 && actions_ && document) {
        const int last = document->eventListCount() - 1;
        actions_->SelectPage(std::min(page - 1, last));
    }
}

void CQVDisplayFormView::mousePressEvent(QMouseEvent* event) {
    if (focusShown_) {
        focusShown_ = false;
        viewport()->update();
    }
    if (event->button() == Qt::LeftButton) {
        if (const CDrawObject* target = Sync().LinkTarget(event->position().toPoint() + ScrollPosition()))
            OnLinkClick(*target);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void CQVDisplayFormView::mouseMoveEvent(QMouseEvent* event) {
    const CDisplayModel& model = Sync();
    const CDrawObject* target = model.LinkTarget(event->position().toPoint() + ScrollPosition());
    if (target && model.HasLink(*target))
        viewport()->setCursor(linkCursor_);
    else
        viewport()->unsetCursor();
    QAbstractScrollArea::mouseMoveEvent(event);
}

// --- Printing -----------------------------------------------------------------------------------

bool CQVDisplayFormView::CanPrint() const {
    const ViewState& s = Sync().state();
    return s.lectureOpen && !s.playing && !s.paused;
}

void CQVDisplayFormView::Print() {
    if (!CanPrint()) return;
    QPrinter printer(QPrinter::HighResolution);
    Print(printer);
}

bool CQVDisplayFormView::Print(QPrinter& printer) {
    const CHalvioPlayerDoc* document = model_.document();
    if (!CanPrint() || !document || document->eventListCount() == 0) return false;
    savedPage_ = model_.state().currentPage;
    const std::optional<PrintRange> range =
        RunPrintDialog(this, &printer, 1, document->eventListCount(), savedPage_ + 1);
    if (!range || range->fromPage > range->toPage) return false;
    return PrintPages(printer, range->fromPage, range->toPage);
}

void CQVDisplayFormView::PrintPreview() {
    const CHalvioPlayerDoc* document = model_.document();
    if (!CanPrint() || !document || document->eventListCount() == 0) return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("인쇄 미리 보기"));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintRequested(*p); });
    dialog.exec();
}

void CQVDisplayFormView::PrintRequested(QPrinter& printer) {
    const CHalvioPlayerDoc* document = model_.document();
    if (!CanPrint() || !document) return;
    const int count = document->eventListCount();
    int from = 1, to = count;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(count, printer.toPage());
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = Sync().state().currentPage + 1;
    }
    PrintPages(printer, from, to);
}

bool CQVDisplayFormView::PrintPages(QPrinter& printer, int from, int to) {
    const CHalvioPlayerDoc* document = model_.document();
    if (!document || from < 1 || to > document->eventListCount() || from > to) return false;
    // At 600 dots per inch the objects' print mapping gives a page unit a hundredth of an inch;
    // a device at another resolution gets the same mapping scaled to it, so that a page has one
    // size on paper whatever the printer.
    if (printer.outputFormat() == QPrinter::NativeFormat &&
        printer.supportedResolutions().contains(kPrintDpi))
        printer.setResolution(kPrintDpi);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const qreal scale = qreal(painter.device()->logicalDpiX()) / kPrintDpi;
    for (int page = from; page <= to; ++page) {
        if (page > from) printer.newPage();
        // Drawn from the page's own rows: the page shown, and where the lecture stands in it,
        // stay as they are.
        PrintPage(painter, page - 1, scale);
    }
    painter.end();
    return true;
}

void CQVDisplayFormView::PrintPage(QPainter& painter, int page, qreal scale) {
    const CDisplayModel& model = Sync();
    CEventList* list = model.document() ? model.document()->eventList(page) : nullptr;
    if (!list || model.Timed()) return;
    painter.save();
    painter.scale(scale, scale);
    DrawContext dc = model.ScreenContext(&painter);
    dc.onScreen = 0;
    dc.printer = PrinterMetrics{kPrintDpi, kPrintDpi};
    for (int i = 0; i < list->rowCount(); ++i) {
        CEventList::Row& row = list->row(i);
        if (row.enabled) row.object->Draw(dc, 0);
    }
    painter.restore();
}

// --- Child windows ------------------------------------------------------------------------------

std::unique_ptr<IChildWindow> CQVDisplayFormView::CreateGifHost(const QString& path) {
    auto* host = new CGifHost(viewport());
    host->Disable();
    if (!path.isEmpty()) host->Load(path);
    host->SetParentWindow(viewport());
    return std::make_unique<CChildWidgetWindow>(host);
}

std::unique_ptr<IChildWindow> CQVDisplayFormView::CreateWebBrowser(const QString& path) {
    auto* browser = new CWebBrowser2(viewport());
    browser->setWindowTitle(QStringLiteral("FLASH"));
    browser->setGeometry(0, 0, 0, 0);
    browser->hide();
    if (!path.isEmpty()) browser->Navigate(Sync().state().lectureFolder, path);
    return std::make_unique<CChildWidgetWindow>(browser);
}

}  // namespace halvio
