/*
 * Hosts a dialog in a dock widget and remembers separate sizes for side docking, top or bottom
 * docking and floating. dockSide_ steers the rest: the dock signals update it, and Arrange then
 * rebuilds layout, edge and title from it. An edge drag runs through StartTracking, TrackTo and
 * StopTracking; an accepted one ends, like FitToVideoSize, in LimitLength and ApplyLength.
 * resizeEvent records sizes that come from outside, while two flags keep the bar's own
 * intermediate sizes out of that record. Create has to supply the frame before docking sizes or
 * drags can work.
 */
#include "player/panels/docking_dialog_bar.h"

#include "player/panels/docking_bar_edge.h"
#include "player/panels/docking_bar_title.h"
#include "player/panels/lecture_info_dlg.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QRubberBand>
#include <QStyle>

#include <algorithm>

namespace halvio {

CDockingDialogBar::CDockingDialogBar() {
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    // Arrange uses the title, client and edge widgets, so they are created before it; the dialog
    // is still absent and is skipped there.
    title_ = new CDockingBarTitle(this);
    setTitleBarWidget(title_);
    client_ = new QWidget(this);
    edge_ = new CDockingBarEdge(this);
    setWidget(client_);
    setMinimumSize(minimumSize_);
    Arrange();

    connect(this, &QDockWidget::topLevelChanged, this, &CDockingDialogBar::OnTopLevelChanged);
    connect(this, &QDockWidget::dockLocationChanged, this, &CDockingDialogBar::OnLocationChanged);
}

CDockingDialogBar::~CDockingDialogBar() {
    // The drag outline is a child of the frame, not of the bar, so it is deleted here along with
    // the release of the keyboard.
    StopTracking(false);
    // The dialog belongs to whoever created it: take it out before the children are deleted.
    if (dialog_) {
        dialog_->hide();
        dialog_->setParent(nullptr);
    }
}

// On a null frame or dialog it returns before anything is changed. It does not put the bar into a
// dock area.
bool CDockingDialogBar::Create(QMainWindow* frame, QWidget* dialog, const QString& title, int id) {
    if (!frame || !dialog) return false;
    frame_ = frame;
    setParent(frame);
    setWindowTitle(title);
    // QMainWindow identifies docks by object name when it saves and restores its state, so bars of
    // one frame need ids that differ in the low 16 bits.
    setObjectName(QStringLiteral("DockingDialogBar%1").arg(id & 0xFFFF));

    const QSize s = dialog->size();
    // Border and edge take room along the direction the edge is dragged: height at the top or
    // bottom, width at the sides. A floating bar shows neither and takes the dialog's plain size.
    const int extra = kBorderWidth + kEdgeWidth;
    horizontalSize_ = QSize(s.width(), s.height() + extra);
    verticalSize_ = QSize(s.width() + extra, s.height());
    floatingSize_ = s;

    dialog_ = dialog;
    if (auto* panel = qobject_cast<CLectureInfoDlg*>(dialog)) {
        // The guarded pointer makes the query answer false once the panel has been deleted.
        QPointer<CLectureInfoDlg> guarded(panel);
        videoShown_ = [guarded] { return guarded && guarded->IsVideoShown(); };
    }
    Arrange();
    // Arrange has made the dialog a child of client_ by now; a parentless dialog shown earlier
    // would open as its own window.
    dialog->show();
    return true;
}

// For a CLectureInfoDlg call it after Create, which installs its own query and would replace this
// one.
void CDockingDialogBar::SetVideoShownQuery(std::function<bool()> query) { videoShown_ = std::move(query); }

bool CDockingDialogBar::IsVerticalSide() const {
    return dockSide_ == Qt::LeftDockWidgetArea || dockSide_ == Qt::RightDockWidgetArea;
}

// Not the opposite of IsVerticalSide: both are false while the bar floats.
bool CDockingDialogBar::IsHorizontalSide() const {
    return dockSide_ == Qt::TopDockWidgetArea || dockSide_ == Qt::BottomDockWidgetArea;
}

void CDockingDialogBar::Arrange() {
    // A widget holds one layout at a time, so the old one must go before a new one is built.
    // Deleting it leaves the dialog and edge alive as children of client_.
    delete client_->layout();
    QBoxLayout* box = nullptr;
    const bool floating = dockSide_ == Qt::NoDockWidgetArea;
    // The edge faces the frame's centre; the thin border runs along the other sides.
    switch (dockSide_) {
        case Qt::LeftDockWidgetArea:
            box = new QHBoxLayout(client_);
            box->setContentsMargins(kBorderWidth, 0, 0, kBorderWidth);
            // The stretch of 1 gives spare room to the dialog; the edge keeps its fixed thickness.
            if (dialog_) box->addWidget(dialog_, 1);
            box->addWidget(edge_);
            break;
        case Qt::RightDockWidgetArea:
            box = new QHBoxLayout(client_);
            box->setContentsMargins(0, 0, kBorderWidth, kBorderWidth);
            box->addWidget(edge_);
            if (dialog_) box->addWidget(dialog_, 1);
            break;
        case Qt::TopDockWidgetArea:
            box = new QVBoxLayout(client_);
            box->setContentsMargins(0, kBorderWidth, kBorderWidth, 0);
            if (dialog_) box->addWidget(dialog_, 1);
            box->addWidget(edge_);
            break;
        case Qt::BottomDockWidgetArea:
            box = new QVBoxLayout(client_);
            box->setContentsMargins(0, 0, kBorderWidth, kBorderWidth);
            box->addWidget(edge_);
            if (dialog_) box->addWidget(dialog_, 1);
            break;
        default:
            box = new QVBoxLayout(client_);
            box->setContentsMargins(0, 0, 0, 0);
            if (dialog_) box->addWidget(dialog_, 1);
            break;
    }
    box->setSpacing(0);
    edge_->setVisible(!floating);
    edge_->SetVertical(!IsHorizontalSide());

    QDockWidget::DockWidgetFeatures f = features();
    // The dock widget places the title down the left side when this feature is set, so it must
    // agree with the mode given to the title below.
    f.setFlag(QDockWidget::DockWidgetVerticalTitleBar, IsHorizontalSide());
    setFeatures(f);
    title_->SetMode(floating             ? CDockingBarTitle::Mode::Floating
                    : IsHorizontalSide() ? CDockingBarTitle::Mode::DockedHorizontal
                                         : CDockingBarTitle::Mode::DockedVertical);
}

void CDockingDialogBar::OnLocationChanged(Qt::DockWidgetArea area) {
    if (isFloating() || area == Qt::NoDockWidgetArea) return;
    // A drag measured on the old side means nothing on the new one, so it is dropped before
    // dockSide_ changes.
    StopTracking(false);
    dockSide_ = area;
    // The layout passes through other sizes on the way: they are not the bar's.
    applyingDockSize_ = true;
    Arrange();
    // Picks the length remembered for the new side, so moving from left to top switches from a
    // width to a height. Without the flag, a passing resize could overwrite that length before it
    // is read.
    ApplyLength(IsVerticalSide() ? verticalSize_.width() : horizontalSize_.height());
    applyingDockSize_ = false;
}

void CDockingDialogBar::OnTopLevelChanged(bool floating) {
    StopTracking(false);
    if (!floating) {
        // The signal does not say where the bar landed, so the frame is asked.
        if (frame_) OnLocationChanged(frame_->dockWidgetArea(this));
        return;
    }
    dockSide_ = Qt::NoDockWidgetArea;
    Arrange();
    applyingFloatSize_ = true;
    // floatingSize_ is the dialog's area alone, so the frame and caption are added. The flag stops
    // resizeEvent from recording this size as the user's.
    resize(floatingSize_ + FloatingFrame());
    applyingFloatSize_ = false;
}

QSize CDockingDialogBar::FloatingFrame() const {
    // A floating bar draws a frame around its caption and the dialog.
    const int fw = style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, this);
    // With a frame width of 2 and the title's height of 20, this is 4 by 24.
    return QSize(2 * fw, 2 * fw + title_->sizeHint().height());
}

// A size is recorded when Qt's docking state and dockSide_ agree. During a change they differ
// until the slots have run, and a size from that moment would go to the wrong memory.
void CDockingDialogBar::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    // A floating bar remembers the size the user gave it, for the next time it floats.
    if (isFloating() && !applyingFloatSize_ && dockSide_ == Qt::NoDockWidgetArea)
        floatingSize_ = (size() - FloatingFrame()).expandedTo(QSize(0, 0));
    // Docked, the size it shows is its size, whoever gave it (the frame docking it, the frame's
    // separator): docking again after floating gives it back.
    if (!isFloating() && !applyingDockSize_ && frame_ && frame_->dockWidgetArea(this) == dockSide_) {
        if (IsVerticalSide())
            verticalSize_.setWidth(width());
        else if (IsHorizontalSide())
            horizontalSize_.setHeight(height());
    }
}

bool CDockingDialogBar::event(QEvent* event) {
    // Losing the window (another window activated, the bar hidden) ends a drag without a change.
    if (tracking_ && (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::Hide))
        StopTracking(false);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            if (HandleClientMouse(static_cast<QMouseEvent*>(event))) return true;
            break;
        default:
            break;
    }
    return QDockWidget::event(event);
}

// childAt returns the innermost child, and the border margins hold no other widget, so a point
// there yields client_ itself.
bool CDockingDialogBar::InClientArea(const QPoint& pos) const {
    // The bar's own part of the client area: not the dialog, the edge or the title.
    return childAt(pos) == client_;
}

// Lets the thin border act like the title: dragging it moves the bar, a double click toggles
// docking. A set clientDragOffset_ marks a running drag; without it, moves and releases return
// false and take the normal path.
bool CDockingDialogBar::HandleClientMouse(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const bool docked = !isFloating() && dockSide_ != Qt::NoDockWidgetArea;
    switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            if (event->button() != Qt::LeftButton || !docked || !InClientArea(pos)) return false;
            clientDragOffset_.reset();
            ToggleDocking();
            event->accept();
            return true;
        case QEvent::MouseButtonPress: {
            clientDragOffset_.reset();
            if (event->button() != Qt::LeftButton || !docked || !InClientArea(pos)) return false;
            // The dock widget drags only from its title: the press is handed to it on the title,
            // and every later event of the drag is shifted alike, so that the bar keeps the grabbed
            // point under the mouse.
            const QRect grip(title_->mapTo(this, QPoint(0, 0)), title_->size());
            const QPoint onTitle(std::clamp(pos.x(), grip.left(), grip.right()),
                                 std::clamp(pos.y(), grip.top(), grip.bottom()));
            // With a title 200 by 20 at the origin, a press at (3, 150) maps to (3, 19) and the
            // offset is (0, -131). A later move to (10, 160) is then reported at (10, 29).
            clientDragOffset_ = onTitle - pos;
            break;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            if (!clientDragOffset_) return false;
            break;
        default:
            return false;
    }
    // Copied first, because the left release ends the drag and clears the member but must itself
    // still be shifted.
    const QPoint offset = *clientDragOffset_;
    if (event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton)
        clientDragOffset_.reset();
    QMouseEvent shifted(event->type(), event->position() + offset, event->scenePosition() + offset,
                        event->globalPosition() + offset, event->button(), event->buttons(),
                        event->modifiers(), event->pointingDevice());
    shifted.setTimestamp(event->timestamp());
    // Calls the base class directly; going through this class's event() would shift the event
    // again.
    const bool handled = QDockWidget::event(&shifted);
    event->setAccepted(shifted.isAccepted());
    return handled;
}

// A hidden bar answers with its remembered length, and a floating one with 0.
int CDockingDialogBar::CurrentLength() const {
    if (IsVerticalSide()) return isVisible() ? width() : verticalSize_.width();
    if (IsHorizontalSide()) return isVisible() ? height() : horizontalSize_.height();
    return 0;
}

int CDockingDialogBar::SiteLength() const {
    if (!frame_) return 0;
    return IsVerticalSide() ? frame_->width() : frame_->height();
}

// With wanted 50, current 200, lower 150 and a site of 1000, the result is 150; a wanted 1500 is
// cut to 1200. The lower limit is applied last, so it wins if the two conflict.
int CDockingDialogBar::LimitLength(int wanted, int current, int lower, int siteLength) {
    const int upper = siteLength + current;
    return std::max(lower, std::min(wanted, upper));
}

void CDockingDialogBar::ApplyLength(int length) {
    if (!frame_ || isFloating()) return;
    if (IsVerticalSide()) {
        // The length is remembered before the frame is asked; outside a docking change,
        // resizeEvent then replaces it with what the frame really gave.
        verticalSize_.setWidth(length);
        frame_->resizeDocks({this}, {length}, Qt::Horizontal);
    } else if (IsHorizontalSide()) {
        horizontalSize_.setHeight(length);
        frame_->resizeDocks({this}, {length}, Qt::Vertical);
    }
}

// One of the two sizes counts: the width at the sides, the height at the top or bottom. A floating
// bar is left alone.
void CDockingDialogBar::FitToVideoSize(int width, int height) {
    if (isFloating() || dockSide_ == Qt::NoDockWidgetArea) return;
    const int current = CurrentLength();
    const int wanted = IsVerticalSide() ? width : height;
    const int lower = IsVerticalSide() ? minimumSize_.width() : minimumSize_.height();
    ApplyLength(LimitLength(wanted, current, lower, SiteLength()));
}

void CDockingDialogBar::HideOrFloat() {
    // A query that was never set counts as no video, so the bar hides.
    if (videoShown_ && videoShown_())
        ToggleDocking();
    else
        hide();
}

void CDockingDialogBar::OnCloseButton() {
    // A floating bar's close button is its caption's: it always hides.
    if (isFloating())
        hide();
    else
        HideOrFloat();
}

// The rest of the change happens in OnTopLevelChanged, which setFloating triggers through the
// signal.
void CDockingDialogBar::ToggleDocking() { setFloating(!isFloating()); }

void CDockingDialogBar::StartTracking() {
    if (tracking_ || isFloating() || !frame_ || dockSide_ == Qt::NoDockWidgetArea) return;
    tracking_ = true;
    // Measured from the edge's centre and not the press point, so the centre of the edge is what
    // follows the mouse.
    dragOrigin_ = edge_->mapToGlobal(edge_->rect().center());
    trackerPos_ = dragOrigin_;
    tracker_ = new QRubberBand(QRubberBand::Line, frame_);
    PlaceTracker();
    tracker_->show();
    edge_->setFocus(Qt::MouseFocusReason);
    // Escape then reaches the edge during the whole drag. StopTracking must release the grab on
    // each way out.
    edge_->grabKeyboard();
}

void CDockingDialogBar::TrackTo(const QPoint& globalPos) {
    if (!tracking_) return;
    // One axis follows the mouse; the other keeps its starting value, so the outline cannot drift
    // along the edge.
    if (IsVerticalSide())
        trackerPos_.setX(globalPos.x());
    else
        trackerPos_.setY(globalPos.y());
    PlaceTracker();
}

void CDockingDialogBar::PlaceTracker() {
    if (!tracker_ || !frame_) return;
    QRect r(edge_->mapToGlobal(QPoint(0, 0)), edge_->size());
    r.moveCenter(IsVerticalSide() ? QPoint(trackerPos_.x(), r.center().y())
                                  : QPoint(r.center().x(), trackerPos_.y()));
    // The rectangle was built in screen coordinates, but the outline is a child of the frame and
    // needs the frame's own.
    r.moveTopLeft(frame_->mapFromGlobal(r.topLeft()));
    tracker_->setGeometry(r);
}

void CDockingDialogBar::StopTracking(bool accept) {
    if (!tracking_) return;
    // Cleared first, so a nested call during the teardown returns at once.
    tracking_ = false;
    delete tracker_;
    tracker_ = nullptr;
    edge_->releaseKeyboard();
    if (!accept) return;

    // Positive means the bar grows towards the frame's centre. On the left a drag from x 300 to
    // 340 gives +40; on the right the same +40 comes from 900 to 860, hence the swapped
    // subtraction.
    int change = 0;
    switch (dockSide_) {
        case Qt::TopDockWidgetArea:
            change = trackerPos_.y() - dragOrigin_.y();
            break;
        case Qt::LeftDockWidgetArea:
            change = trackerPos_.x() - dragOrigin_.x();
            break;
        case Qt::RightDockWidgetArea:
            change = dragOrigin_.x() - trackerPos_.x();
            break;
        case Qt::BottomDockWidgetArea:
            change = dragOrigin_.y() - trackerPos_.y();
            break;
        default:
            return;
    }
    const int current = CurrentLength();
    const int lower = IsVerticalSide() ? minimumSize_.width() : minimumSize_.height();
    ApplyLength(LimitLength(current + change, current, lower, SiteLength()));
}

}  // namespace halvio
