/*
 * Keeps one GIF control the same size as the widget around it: each resize event gives the control
 * the new rectangle and then refits it. Mouse transparency is switched on both widgets together,
 * since either could otherwise catch the click.
 */
#include "player/display/gif_host.h"

#include "player/display/ani_gif.h"

#include <QFontMetrics>
#include <QMouseEvent>

namespace halvio {

namespace {

// The host's first size: 99 x 25 dialog units of the application font (the view gives it the
// object's size before showing it).
QSize InitialSize(const QWidget& widget) {
    const QFontMetrics fm(widget.font());
    // The 52 letters divided by 26 give twice the average width, so adding 1 and halving rounds
    // it: 364 pixels give 7. With a font height of 16 the size is 173 x 50.
    const int baseX =
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 +
         1) /
        2;
    const int baseY = fm.height();
    return QSize(99 * baseX / 4, 25 * baseY / 8);
}

}  // namespace

CGifHost::CGifHost(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    control_ = new CAniGIF(this);
    resize(InitialSize(*this));
    // Qt delays the resize event of a widget not yet shown, so the control is sized here directly.
    control_->setGeometry(rect());
    hide();
}

CGifHost::~CGifHost() = default;

void CGifHost::Load(const QString& path) {
    fileName_ = path;
    control_->LoadFile(path);
    control_->SetStretch(1);
    control_->SetAnimate(true);
}

void CGifHost::SetParentWindow(QWidget* parent) {
    // isHidden reads the host's own state; isVisible would also be false under a hidden parent.
    const bool visible = !isHidden();
    const QRect geometry = this->geometry();
    setParent(parent);  // setParent hides the widget and resets its window flags
    setGeometry(geometry);
    setVisible(visible);
    hasParent_ = true;
}

void CGifHost::Disable() {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    control_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setEnabled(false);
}

void CGifHost::Enable() {
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    control_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setEnabled(true);
}

// An ignored mouse event would go on to the parent widget.
void CGifHost::mousePressEvent(QMouseEvent* event) { event->accept(); }
void CGifHost::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void CGifHost::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void CGifHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    control_->setGeometry(rect());
    control_->Refit();
}

}  // namespace halvio
