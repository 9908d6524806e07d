#pragma once

// CQVDisplayFormView: the page display in the main pane. It draws the current page of the open
// lecture, every enabled row whose time has come in row order, through one off-screen buffer and
// one copy (no flicker, no erase); zooms it (fixed 100 % or fitted to the window width); scrolls
// it; turns clicks on objects with links into actions and shows the link cursor over them; places
// the browsers of web objects and shows and hides the hosts of GIF objects; prints pages.
//
// Coordinates: objects carry page units; a page point maps to view coordinates through the zoom
// factors (truncated); window coordinates are view coordinates minus the scroll position. GIF
// hosts and web browsers ignore the zoom.
//
// The view reads the frame's and the engine's state through IViewState and acts through
// IViewActions; the application adapts it to the engine's IDisplayView. While it exists it is the factory of
// the page objects' child windows, which live in its drawing area. A web object's browser is made right after
// the drawing that finds its row due (a browser must not join the window while the window paints) and placed
// a second time, one pixel wider, kPlacementDelayMs later. UI thread only.

#include <QAbstractScrollArea>
#include <QCursor>
#include <QString>
#include <QTimer>

#include <memory>

#include "player/display/image.h"
#include "player/display/offscreen_buffer.h"
#include "player/display/view_interfaces.h"
#include "player/document/child_window.h"
#include "player/document/draw_context.h"

class QPrinter;

namespace halvio {

class CDrawObject;
class CEventList;
class CHalvioPlayerDoc;
class CWebObject;

class CQVDisplayFormView : public QAbstractScrollArea, public IChildWindowFactory {
    Q_OBJECT
public:
    // The one-shot delay of the second placement of web browsers.
    static constexpr int kPlacementDelayMs = 500;

    explicit CQVDisplayFormView(QWidget* parent = nullptr);
    ~CQVDisplayFormView() override;

    // None is owned; each must outlive the view or be replaced first. The state must reflect
    // SetZoomFactors at once (RecalcZoom reads the factors back for the scroll sizes).
    void SetDocument(const CHalvioPlayerDoc* document) { document_ = document; }
    void SetViewState(const IViewState* state) { state_ = state; }
    void SetViewActions(IViewActions* actions) { actions_ = actions; }
    // The cover picture file the frame writes at start-up; loaded at the first drawing that needs it.
    void SetCoverPicturePath(const QString& path);
    // The cursor over objects with a link or a page link (the program's hand cursor).
    void SetLinkCursor(const QCursor& cursor) { linkCursor_ = cursor; }

    // The first update once the view is wired: the scroll sizes, 100 x 100 without a lecture.
    void OnInitialUpdate();
    // Scroll sizes: the current page's size record (else the lecture's page size) times the zoom.
    void UpdateScrollSizes();
    // Zoom factors for the zoom mode: fit = window width / page width on both axes, fixed = 1.0;
    // then the zoom text, the scroll sizes and a repaint.
    void RecalcZoom();
    // Scrolls an event row's object into view (fixed zoom only; fit zoom goes to the top-left).
    void ScrollToObject(int page, int row);
    void RepaintNow();
    void Invalidate();
    // Destroys web browsers and hides GIF hosts on one page, or on every page with -1.
    void StopPageMedia(int page);

    // Printing is offered while a lecture is open and the engine is neither playing nor paused.
    bool CanPrint() const;
    // The print command: the print dialog for pages 1 to the page count, then each chosen page is
    // selected and printed, then the page shown before is selected again.
    void Print();
    // The same onto a given printer (the dialog may change it). False when nothing was printed.
    bool Print(QPrinter& printer);

    // Child windows of page objects, made in the drawing area, hidden.
    std::unique_ptr<IChildWindow> CreateGifHost(const QString& path) override;
    std::unique_ptr<IChildWindow> CreateWebBrowser(const QString& path) override;

    // The scrollable size in view pixels.
    QSize scrollSize() const { return scrollSize_; }
    bool placementTimerArmed() const { return placementArmed_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    ViewState State() const;
    CEventList* CurrentList(const ViewState& state) const;
    QPoint ScrollPosition() const;
    DrawContext ScreenContext(QPainter* painter, const ViewState& state) const;

    void OnDraw(QPainter& target, const QRect& clipBox);
    QSize PageSize(const ViewState& state) const;
    int FitClientWidth(const ViewState& state) const;
    // Makes (if needed), places and shows the browser of a due web object.
    void ShowWebObject(CWebObject& web, const ViewState& state, int extraWidth);
    void RequestBrowsers();
    void CreateDueBrowsers();
    // The second placement, kPlacementDelayMs after a drawing of a web object.
    void ArmPlacementTimer();
    void PaintCover(QPainter& painter, const ViewState& state);
    void OnPlacementTimer();
    // The object under a window point that a click would act on, or null.
    CDrawObject* LinkTarget(const QPoint& windowPoint, const ViewState& state) const;
    void OnLinkClick(const CDrawObject& object, const ViewState& state);
    void PrintCurrentPage(QPainter& painter, QPrinter& printer);
    void SetScrollSize(QSize size);
    void UpdateBars();

    const CHalvioPlayerDoc* document_ = nullptr;
    const IViewState* state_ = nullptr;
    IViewActions* actions_ = nullptr;

    COffscreenBuffer buffer_;
    CImage cover_;
    QString coverPath_;
    QCursor linkCursor_{Qt::PointingHandCursor};
    QSize scrollSize_{100, 100};
    QTimer placementTimer_;
    bool placementArmed_ = false;
    int savedPage_ = 0;
    int shownPage_ = -1;  // the page drawn last, whose web browsers go when another is drawn
    bool inRecalcZoom_ = false;
    bool browsersRequested_ = false;
};

}  // namespace halvio
