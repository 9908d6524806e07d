#pragma once

// The docking bar that carries one dialog (the lecture panel) at an edge of the main frame. It
// docks at any edge the frame allows, floats, hides, and is resized by dragging its inner edge
// between the minimum size (32 pixels) and the frame's size. Docked it shows its own title bar
// (grip, close and dock-toggle buttons); while the hosted panel shows a video its close button
// floats or re-docks the bar instead of hiding it. Docked, a press on the bar's own client area
// (the border beside the dialog) drags it as its grip does, and a double click there floats it.
//
// Sizes: the horizontal size counts when docked at the top or bottom (its height), the vertical
// size when docked left or right (its width), the floating size when floating. All three come
// from the dialog's size at Create. UI thread only.

#include <QDockWidget>
#include <QPointer>
#include <QSize>

#include <functional>
#include <optional>

class QMainWindow;
class QMouseEvent;
class QRubberBand;

namespace halvio {

class CDockingBarEdge;
class CDockingBarTitle;

class CDockingDialogBar : public QDockWidget {
    Q_OBJECT
public:
    static constexpr int kBorderWidth = 3;
    static constexpr int kEdgeWidth = 6;

    CDockingDialogBar();
    ~CDockingDialogBar() override;

    // Makes the bar a child of frame, titled title, hosting dialog (not owned: its creator keeps
    // it and may destroy it first). id names the bar for the frame's saved state. The frame then
    // docks it (QMainWindow::addDockWidget). Returns false without a frame or a dialog.
    bool Create(QMainWindow* frame, QWidget* dialog, const QString& title, int id);

    // Sizes the bar to a video of width x height: its width when docked left or right, its height
    // when docked at the top or bottom, limited as an edge drag is.
    void FitToVideoSize(int width, int height);
    // The close button: while the panel shows a video, floats or re-docks the bar; else hides it.
    void HideOrFloat();
    void ToggleDocking();

    // Tells the bar whether the hosted panel shows a video. Create asks a hosted CLectureInfoDlg;
    // for any other dialog no video shows unless a query is given.
    void SetVideoShownQuery(std::function<bool()> query);

    QSize horizontalSize() const { return horizontalSize_; }
    QSize verticalSize() const { return verticalSize_; }
    QSize floatingSize() const { return floatingSize_; }
    QSize minimumBarSize() const { return minimumSize_; }
    // The frame edge holding the bar; Qt::NoDockWidgetArea while floating or not docked yet.
    Qt::DockWidgetArea dockSide() const { return dockSide_; }
    QWidget* dialog() const { return dialog_; }
    CDockingBarTitle* titleBar() const { return title_; }
    CDockingBarEdge* edge() const { return edge_; }

    // Dragging the inner edge; the edge strip drives these. Points are global.
    void StartTracking();
    void TrackTo(const QPoint& globalPos);
    // accept: apply the new size; otherwise the size stays as it was.
    void StopTracking(bool accept);
    bool isTracking() const { return tracking_; }

    // The new length for a wanted one: wanted limited to [lower, siteLength + current]; when the
    // lower limit exceeds the upper, the lower wins.
    static int LimitLength(int wanted, int current, int lower, int siteLength);

public slots:
    void OnCloseButton();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool IsVerticalSide() const;
    bool IsHorizontalSide() const;
    void OnTopLevelChanged(bool floating);
    void OnLocationChanged(Qt::DockWidgetArea area);
    void Arrange();
    void ApplyLength(int length);
    int CurrentLength() const;
    int SiteLength() const;
    void PlaceTracker();
    QSize FloatingFrame() const;
    // A press in the client area drags the bar, a double click there docks or floats it.
    bool HandleClientMouse(QMouseEvent* event);
    bool InClientArea(const QPoint& pos) const;

    QPointer<QMainWindow> frame_;
    QPointer<QWidget> dialog_;
    QWidget* client_ = nullptr;          // child: the edge and the dialog
    CDockingBarTitle* title_ = nullptr;  // child
    CDockingBarEdge* edge_ = nullptr;    // child of client_
    QPointer<QRubberBand> tracker_;      // child of the frame while tracking
    std::function<bool()> videoShown_;

    QSize minimumSize_{32, 32};
    QSize horizontalSize_{200, 200};
    QSize verticalSize_{200, 200};
    QSize floatingSize_{200, 200};
    Qt::DockWidgetArea dockSide_ = Qt::NoDockWidgetArea;
    bool tracking_ = false;
    bool applyingFloatSize_ = false;
    bool applyingDockSize_ = false;
    QPoint dragOrigin_;  // global centre of the edge when the drag started
    QPoint trackerPos_;  // global point the outline follows
    // While a drag started in the client area: from the pressed point to where the dock widget
    // was told the press happened.
    std::optional<QPoint> clientDragOffset_;
};

}  // namespace halvio
