#include "player/display/qv_display_form_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>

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
#include "player/document/gif_object.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/play_clock.h"
#include "player/document/view_transform.h"
#include "player/document/web_object.h"

namespace halvio {

namespace {

bool PlayingUnpaused(const ViewState& s) { return s.playing && !s.paused; }

int Truncate(int units, float factor) { return static_cast<int>(static_cast<float>(units) * factor); }

}  // namespace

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
    placementTimer_.setInterval(kPlacementDelayMs);
    connect(&placementTimer_, &QTimer::timeout, this, &CQVDisplayFormView::OnPlacementTimer);

    UpdateBars();
    SetChildWindowFactory(this);
}

CQVDisplayFormView::~CQVDisplayFormView() {
    if (ChildWindowFactory() == this) SetChildWindowFactory(nullptr);
}

void CQVDisplayFormView::SetCoverPicturePath(const QString& path) {
    if (path == coverPath_) return;
    coverPath_ = path;
    cover_.Free();
}

ViewState CQVDisplayFormView::State() const { return state_ ? state_->CurrentViewState() : ViewState{}; }

CEventList* CQVDisplayFormView::CurrentList(const ViewState& state) const {
    if (!document_ || document_->eventListCount() == 0) return nullptr;
    return document_->eventList(state.currentPage);
}

QPoint CQVDisplayFormView::ScrollPosition() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

DrawContext CQVDisplayFormView::ScreenContext(QPainter* painter, const ViewState& state) const {
    DrawContext dc;
    dc.painter = painter;
    dc.onScreen = 1;
    dc.zoomX = state.zoomX;
    dc.zoomY = state.zoomY;
    return dc;
}

// --- Sizes and zoom -----------------------------------------------------------------------------

void CQVDisplayFormView::OnInitialUpdate() {
    if (State().lectureOpen) UpdateScrollSizes();
    else SetScrollSize(QSize(100, 100));
}

QSize CQVDisplayFormView::PageSize(const ViewState& s) const {
    if (document_ && document_->eventListCount() > 0) {
        if (const CHalvioPlayerDoc::PageSizeRecord* size = document_->pageSize(s.currentPage))
            return QSize(size->width, size->height);
    }
    return QSize(s.pageWidth, s.pageHeight);
}

void CQVDisplayFormView::UpdateScrollSizes() {
    const ViewState s = State();
    const QSize page = PageSize(s);
    SetScrollSize(QSize(Truncate(page.width(), s.zoomX), Truncate(page.height(), s.zoomY)));
}

int CQVDisplayFormView::FitClientWidth(const ViewState& s) const {
    // The width the drawing area has once the scroll bars have settled: fitting the page may
    // make it taller than the window, and the vertical bar then takes its share of the width. Taken
    // from the current bars instead, each fit would undo the last one.
    const QSize full = maximumViewportSize();
    if (style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, verticalScrollBar())) return full.width();
    const QSize page = PageSize(s);
    const float factor = static_cast<float>(static_cast<double>(full.width()) / static_cast<double>(s.pageWidth));
    int height = full.height();
    if (Truncate(page.width(), factor) > full.width()) height -= horizontalScrollBar()->sizeHint().height();
    if (Truncate(page.height(), factor) > height) return full.width() - verticalScrollBar()->sizeHint().width();
    return full.width();
}

void CQVDisplayFormView::SetScrollSize(QSize size) {
    scrollSize_ = size.expandedTo(QSize(0, 0));
    UpdateBars();
}

void CQVDisplayFormView::UpdateBars() {
    // A page that fits the area without bars needs none, whatever bars are shown at the moment.
    const QSize full = maximumViewportSize();
    const QSize area = full.expandedTo(scrollSize_) == full ? full : viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setPageStep(std::max(1, area.width()));
    v->setPageStep(std::max(1, area.height()));
    h->setSingleStep(std::max(1, area.width() / 10));
    v->setSingleStep(std::max(1, area.height() / 10));
    h->setRange(0, std::max(0, scrollSize_.width() - area.width()));
    v->setRange(0, std::max(0, scrollSize_.height() - area.height()));
}

void CQVDisplayFormView::RecalcZoom() {
    // Scroll bars that come or go resize the drawing area and call back in here.
    if (inRecalcZoom_) return;
    inRecalcZoom_ = true;
    const ViewState s = State();
    float factor = 1.0f;
    // A page without width cannot be fitted; it stays at 100 %.
    if (s.zoomMode == 1 && s.pageWidth > 0)
        factor = static_cast<float>(static_cast<double>(FitClientWidth(s)) / static_cast<double>(s.pageWidth));
    if (actions_) {
        actions_->SetZoomFactors(factor, factor);
        actions_->ShowZoom(QString::asprintf("확대/축소 %d%%", static_cast<int>(factor * 100.0f)));
    }
    UpdateScrollSizes();
    viewport()->update();
    inRecalcZoom_ = false;
}

void CQVDisplayFormView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateBars();
    RecalcZoom();
}

void CQVDisplayFormView::ScrollToObject(int page, int row) {
    const ViewState s = State();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    if (s.zoomMode != 0) {
        h->setValue(h->minimum());
        v->setValue(v->minimum());
        return;
    }
    const CEventList* list = document_ ? document_->eventList(page) : nullptr;
    const CDrawObject* object = list ? list->object(row) : nullptr;
    if (!object) return;
    switch (object->kind()) {
        case ObjectKind::Page:
        case ObjectKind::Video:
        case ObjectKind::Flash:
            return;
        case ObjectKind::BackImage:
            h->setValue(h->minimum());
            v->setValue(v->minimum());
            return;
        default:
            break;
    }
    // Page units against the outer window size (scroll bars included), as they are.
    const PageRect& r = object->record().rect;
    const int sx = h->value();
    const int sy = v->value();
    const int outerW = width();
    const int outerH = height();
    if (!(r.left >= sx && r.left <= sx + outerW && r.right <= sx + outerW)) h->setValue(r.left);
    if (!(r.top >= sy && r.top <= sy + outerH && r.bottom <= sy + outerH)) v->setValue(r.top);
}

void CQVDisplayFormView::RepaintNow() { viewport()->repaint(); }

void CQVDisplayFormView::Invalidate() { viewport()->update(); }

// --- Drawing ------------------------------------------------------------------------------------

void CQVDisplayFormView::paintEvent(QPaintEvent* event) {
    QPainter target(viewport());
    OnDraw(target, event->rect());
}

void CQVDisplayFormView::OnDraw(QPainter& target, const QRect& clipBox) {
    const ViewState s = State();
    if (s.closing) return;

    QPainter& p = buffer_.Begin(clipBox, viewport()->devicePixelRatioF(), Qt::white);
    if (s.busy) {
        buffer_.CopyTo(target);
        return;
    }
    const QPoint scroll = ScrollPosition();
    p.translate(-scroll);

    if (CEventList* list = CurrentList(s)) {
        if (shownPage_ != s.currentPage) {
            if (shownPage_ >= 0) StopPageMedia(shownPage_);
            shownPage_ = s.currentPage;
        }
        const bool timed = PlayingUnpaused(s);
        const std::string clock = timed ? PlayClockText(s.positionMs) : std::string();
        DrawContext dc = ScreenContext(&p, s);
        for (int i = 0; i < list->rowCount(); ++i) {
            CEventList::Row& row = list->row(i);
            CDrawObject* o = row.object.get();
            auto* gif = dynamic_cast<CGifObject*>(o);
            if (!row.enabled) {
                if (gif) gif->HideHost();
                continue;
            }
            if (timed && row.time > clock) {
                if (auto* web = dynamic_cast<CWebObject*>(o)) web->DestroyBrowser();
                if (gif) gif->HideHost();
                continue;
            }
            if (auto* web = dynamic_cast<CWebObject*>(o)) {
                // A browser joining the window makes the window switch how it is composed, which
                // must not happen while it paints: it is made right after this drawing.
                if (web->browser()) ShowWebObject(*web, s, 0);
                else RequestBrowsers();
            } else if (gif) {
                if (gif->host()) {
                    gif->ShowHost();
                    gif->Draw(dc, 1);
                }
            } else {
                o->Draw(dc, 1);
            }
        }
    }
    PaintCover(p, s);
    buffer_.CopyTo(target);
}

void CQVDisplayFormView::ShowWebObject(CWebObject& web, const ViewState& state, int extraWidth) {
    if (!web.browser())
        web.SetBrowser(CreateWebBrowser(ChildWindowFilePath(state.lectureFolder, web.record().fileName)));
    // Unzoomed: the browser lays the page out at its own size.
    const PageRect& r = web.record().rect;
    const QPoint scroll = ScrollPosition();
    web.browser()->Move(r.left - scroll.x(), r.top - scroll.y(), r.right - r.left + extraWidth, r.bottom - r.top);
    web.browser()->Show();
}

void CQVDisplayFormView::RequestBrowsers() {
    if (browsersRequested_) return;
    browsersRequested_ = true;
    QMetaObject::invokeMethod(this, &CQVDisplayFormView::CreateDueBrowsers, Qt::QueuedConnection);
}

void CQVDisplayFormView::CreateDueBrowsers() {
    browsersRequested_ = false;
    const ViewState s = State();
    if (s.closing || s.busy) return;
    CEventList* list = CurrentList(s);
    if (!list) return;
    const bool timed = PlayingUnpaused(s);
    const std::string clock = timed ? PlayClockText(s.positionMs) : std::string();
    for (int i = 0; i < list->rowCount(); ++i) {
        CEventList::Row& row = list->row(i);
        if (!row.enabled || (timed && row.time > clock)) continue;
        auto* web = dynamic_cast<CWebObject*>(row.object.get());
        // Armed for new browsers only: moving a browser repaints the view below it, and a timer
        // armed by every drawing would widen and narrow the browser every half second for good.
        if (web && !web->browser()) {
            ShowWebObject(*web, s, 0);
            ArmPlacementTimer();
        }
    }
}

void CQVDisplayFormView::ArmPlacementTimer() {
    if (placementArmed_) return;
    placementArmed_ = true;
    placementTimer_.start();
}

void CQVDisplayFormView::PaintCover(QPainter& painter, const ViewState& s) {
    if (s.logo != 0 || !s.lectureOpen) return;
    // A missing picture is tried again at the next drawing.
    if (!cover_.IsLoaded() && (coverPath_.isEmpty() || !cover_.ImageLoad(coverPath_))) return;
    if (PlayingUnpaused(s)) cover_.PaintImage(0, 0, 0, 0, &painter, 0);
    else cover_.PaintImage(0, 0, cover_.Width(), cover_.Height(), &painter, 1);
}

void CQVDisplayFormView::OnPlacementTimer() {
    placementArmed_ = false;
    const ViewState s = State();
    if (s.closing) return;
    CEventList* list = CurrentList(s);
    if (!list) return;
    const bool timed = PlayingUnpaused(s);
    const std::string clock = timed ? PlayClockText(s.positionMs) : std::string();
    for (int i = 0; i < list->rowCount(); ++i) {
        CEventList::Row& row = list->row(i);
        if (!row.enabled || (timed && row.time > clock)) continue;
        auto* web = dynamic_cast<CWebObject*>(row.object.get());
        // One pixel wider than at drawing: the browser lays itself out again.
        if (web && web->browser()) ShowWebObject(*web, s, 1);
    }
}

void CQVDisplayFormView::StopPageMedia(int page) {
    if (!document_) return;
    const int first = page < 0 ? 0 : page;
    const int last = page < 0 ? document_->eventListCount() - 1 : page;
    for (int p = first; p <= last; ++p) {
        CEventList* list = document_->eventList(p);
        if (!list) continue;
        for (int i = 0; i < list->rowCount(); ++i) {
            CDrawObject* o = list->row(i).object.get();
            if (auto* web = dynamic_cast<CWebObject*>(o)) web->DestroyBrowser();
            else if (auto* gif = dynamic_cast<CGifObject*>(o)) gif->HideHost();
        }
    }
}

// --- Links --------------------------------------------------------------------------------------

CDrawObject* CQVDisplayFormView::LinkTarget(const QPoint& windowPoint, const ViewState& s) const {
    if (s.flashShowing || s.videoObjectPlaying || s.lectureVersion <= 0.7) return nullptr;
    CEventList* list = CurrentList(s);
    if (!list) return nullptr;
    const QPoint p = windowPoint + ScrollPosition();
    const bool timed = PlayingUnpaused(s);
    const std::string clock = timed ? PlayClockText(s.positionMs) : std::string();
    const DrawContext dc = ScreenContext(nullptr, s);
    // Later rows are painted over earlier ones, so they are asked first; row 0 is the page itself.
    // A row that fell due in the current tenth of a second is not clickable yet.
    for (int i = list->rowCount() - 1; i >= 1; --i) {
        const CEventList::Row& row = list->row(i);
        if (!row.enabled || (timed && row.time >= clock)) continue;
        if (row.object->HitTest(dc, p.x(), p.y())) return row.object.get();
    }
    return nullptr;
}

void CQVDisplayFormView::OnLinkClick(const CDrawObject& object, const ViewState& s) {
    const ObjectRecord& r = object.record();
    if (!r.link.empty()) {
        const bool holds = PlayingUnpaused(s);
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
    if (s.lectureVersion > 1.09 && r.pageLink > 0 && actions_ && document_) {
        const int last = document_->eventListCount() - 1;
        actions_->SelectPage(std::min(r.pageLink - 1, last));
    }
}

void CQVDisplayFormView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const ViewState s = State();
        if (const CDrawObject* target = LinkTarget(event->position().toPoint(), s)) OnLinkClick(*target, s);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void CQVDisplayFormView::mouseMoveEvent(QMouseEvent* event) {
    const ViewState s = State();
    const CDrawObject* target = LinkTarget(event->position().toPoint(), s);
    const bool link = target && (!target->record().link.empty() ||
                                 (s.lectureVersion > 1.09 && target->record().pageLink > 0));
    if (link) viewport()->setCursor(linkCursor_);
    else viewport()->unsetCursor();
    QAbstractScrollArea::mouseMoveEvent(event);
}

// --- Printing -----------------------------------------------------------------------------------

bool CQVDisplayFormView::CanPrint() const {
    const ViewState s = State();
    return s.lectureOpen && !s.playing && !s.paused;
}

void CQVDisplayFormView::Print() {
    if (!CanPrint()) return;
    QPrinter printer(QPrinter::HighResolution);
    Print(printer);
}

bool CQVDisplayFormView::Print(QPrinter& printer) {
    if (!CanPrint() || !document_ || document_->eventListCount() == 0) return false;
    savedPage_ = State().currentPage;
    const std::optional<PrintRange> range = RunPrintDialog(this, &printer, 1, document_->eventListCount());
    if (!range || range->fromPage > range->toPage) return false;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    for (int page = range->fromPage; page <= range->toPage; ++page) {
        if (page > range->fromPage) printer.newPage();
        if (actions_) actions_->SelectPage(page - 1);
        PrintCurrentPage(painter, printer);
    }
    painter.end();
    if (actions_) actions_->SelectPage(savedPage_);
    return true;
}

void CQVDisplayFormView::PrintCurrentPage(QPainter& painter, QPrinter& printer) {
    const ViewState s = State();
    CEventList* list = CurrentList(s);
    if (!list || PlayingUnpaused(s)) return;
    DrawContext dc;
    dc.painter = &painter;
    dc.onScreen = 0;
    dc.zoomX = s.zoomX;
    dc.zoomY = s.zoomY;
    dc.printer = PrinterMetricsOf(printer);
    for (int i = 0; i < list->rowCount(); ++i) {
        CEventList::Row& row = list->row(i);
        if (row.enabled) row.object->Draw(dc, 0);
    }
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
    if (!path.isEmpty()) browser->Navigate(path);
    return std::make_unique<CChildWidgetWindow>(browser);
}

}  // namespace halvio
