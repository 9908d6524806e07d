#pragma once

// CQVDisplayFormView: the page display in the main pane. It paints the current page of the open
// lecture from its CDisplayModel (the zoom, the scroll size, the due rows), every due row in row
// order, through one off-screen buffer and one copy (no flicker, no erase); scrolls it; turns
// clicks on objects with links into actions and shows the link cursor over them; shows, places and
// removes the child windows of the page objects (GIF hosts, web browsers); prints pages.
//
// Coordinates are the model's. GIF hosts and web browsers ignore the zoom.
//
// The view reads the frame's and the engine's state through IViewState and acts through
// IViewActions; the application adapts it to the engine's IDisplayView. It is the factory of the
// page objects' child windows (the document passes it to their Load), which live in its drawing
// area. Painting only paints: the child windows are shown, placed and stopped by a placement pass
// that RepaintNow runs before it repaints, and that Invalidate, InvalidateRows, the zoom, scrolling
// and resizing queue ahead of the paint they ask for. A web object's browser is made from the event
// loop right after the placement that finds its row due (a browser must not join the window while
// the window paints) and placed a second time, one pixel wider, kPlacementDelayMs later (timer id
// kPlacementTimerId; tests fire it with FirePlacementTimer). UI thread only.

#include <QAbstractScrollArea>
#include <QCursor>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "player/display/display_model.h"
#include "player/display/offscreen_buffer.h"
#include "player/display/view_interfaces.h"
#include "player/document/child_window.h"
#include "player/image/image.h"

class QPrinter;

namespace halvio {

class CDrawObject;
class CEventList;
class CHalvioPlayerDoc;

class CQVDisplayFormView : public QAbstractScrollArea, public IChildWindowFactory {
    Q_OBJECT
public:
    // The one-shot delay of the second placement of web browsers.
    static constexpr int kPlacementDelayMs = 500;

    explicit CQVDisplayFormView(QWidget* parent = nullptr);
    ~CQVDisplayFormView() override;

    // None is owned; each must outlive the view or be replaced first.
    void SetDocument(const CHalvioPlayerDoc* document) { model_.SetDocument(document); }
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
    // 0 fixed, 1 fit; takes effect at the next RecalcZoom (a resize, or the zoom command).
    // The modes of CDisplayModel: 0 fixed, 1 fit to width, 2 whole page, or a percentage.
    void SetZoomMode(int mode) { model_.SetZoomMode(mode); }
    int ZoomMode() const { return model_.zoomMode(); }
    int ZoomPercent() const { return static_cast<int>(model_.zoomX() * 100.0f); }
    // The factors of a closed lecture (1.0), shown in the zoom pane.
    void ResetZoom();
    // Scrolls an event row's object into view (fixed zoom only; fit zoom goes to the top-left).
    void ScrollToObject(int page, int row);
    // Places the child windows, then repaints at once.
    void RepaintNow();
    void Invalidate();
    // Invalidates what the rows of a page cover (the model's RowRect); the whole view when the page
    // is not the one shown.
    void InvalidateRows(int page, const std::vector<int>& rows);
    // Destroys web browsers and hides GIF hosts on one page, or on every page with -1.
    void StopPageMedia(int page);

    // Printing is offered while a lecture is open and the engine is neither playing nor paused.
    bool CanPrint() const;
    // The print command: the print dialog for pages 1 to the page count (or the current page),
    // then each chosen page printed from its own rows. The page shown, and the lecture's position
    // in it, stay as they were.
    void Print();
    // The same onto a given printer (the dialog may change it). False when nothing was printed.
    bool Print(QPrinter& printer);
    // The preview of the same pages, in the toolkit's preview window (modal).
    void PrintPreview();
    // Prints pages from..to (1-based) onto printer, at kPrintDpi where it allows that resolution,
    // else scaled to its own. False when nothing was printed.
    bool PrintPages(QPrinter& printer, int from, int to);
    static constexpr int kPrintDpi = 600;

    // Child windows of page objects, made in the drawing area, hidden.
    std::unique_ptr<IChildWindow> CreateGifHost(const QString& path) override;
    std::unique_ptr<IChildWindow> CreateWebBrowser(const QString& path) override;

    // The scrollable size in view pixels.
    QSize scrollSize() const { return model_.scrollSize(); }
    // The model as the last paint, click or timer saw it.
    const CDisplayModel& model() const { return model_; }

    // Shows an object's child window where the view shows its own (its place moves with the
    // scroll position), and arms the second placement as for a window the view made.
    void PlaceChildWindow(CDrawObject& object);

    // The placement timer. start runs when the timer is armed, with its delay (default: a
    // single-shot timer that calls FirePlacementTimer); tests pass their own and fire it by hand.
    void SetPlacementTimerStart(std::function<void(int delayMs)> start);
    bool placementTimerArmed() const { return placementArmed_; }
    // What the timer does when it fires: disarms it and places the browsers a second time.
    void FirePlacementTimer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Whether the page shows that it has the focus: only when keys brought it there, so that the
    // page as the author made it is what a click or the start shows.
    bool focusShown_ = false;
    // Reads the frame's and the engine's state into the model; returns the model.
    CDisplayModel& Sync() const;
    QPoint ScrollPosition() const;
    ChildWindowPlace Place(int extraWidth, bool again) const;

    void OnDraw(QPainter& target, const QRect& clipBox);
    // The placement pass: the page's media stop when another page is shown, rows not due stop
    // their windows, due rows show theirs (and ask for the ones not made yet).
    void PlaceChildWindows();
    void RequestPlacement();
    int FitClientWidth() const;
    void RequestChildWindows();
    void CreateDueChildWindows();
    void ArmPlacementTimer();
    void PaintCover(QPainter& painter);
    void OnLinkClick(const CDrawObject& object);
    // What the preview asks for: the printer's range (all pages, a range, the current page).
    void PrintRequested(QPrinter& printer);
    void PrintPage(QPainter& painter, int page, qreal scale);
    void UpdateBars();

    const IViewState* state_ = nullptr;
    IViewActions* actions_ = nullptr;
    // Brought up to date by Sync on const paths too (hit testing); the state it holds is the frame's.
    mutable CDisplayModel model_;

    COffscreenBuffer buffer_;
    CImage cover_;
    QString coverPath_;
    QCursor linkCursor_{Qt::PointingHandCursor};
    QTimer placementTimer_;
    std::function<void(int)> startPlacementTimer_;
    bool placementArmed_ = false;
    int savedPage_ = 0;   // the page shown when printing began
    int shownPage_ = -1;  // the page placed last, whose web browsers go when another is placed
    bool inRecalcZoom_ = false;
    bool childWindowsRequested_ = false;
    bool placementRequested_ = false;
};

}  // namespace halvio
