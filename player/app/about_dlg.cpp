/*
 * Lays out a frameless, fixed-size dialog over a bitmap and routes its mouse presses. The
 * constructor takes the box's size from the bitmap first, because the link and button positions
 * are worked out from it. Painting puts the bitmap beneath the child widgets, and a left press
 * either opens the address or accepts the dialog.
 */
#include "player/app/about_dlg.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

#include "platform/shell.h"
#include "player/res/player_resources.h"

namespace halvio {

namespace {
// The bitmap's lower part is white; the texts and the button sit there.
constexpr int kTextTop = 160;
}  // namespace

CAboutDlg::CAboutDlg(int build, const QString& webAddress, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      webAddress_(webAddress),
      bitmap_(AboutBitmap()),
      buildText_(new QLabel(this)),
      linkText_(new QLabel(this)),
      okButton_(new QPushButton("확인", this)) {
    setFixedSize(bitmap_.size());
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Button, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    buildText_->setText(QString::asprintf("Build %d", build));
    buildText_->setGeometry(28, kTextTop, 250, 22);

    linkText_->setText(webAddress_);
    QFont underlined = linkText_->font();
    underlined.setUnderline(true);
    linkText_->setFont(underlined);
    QPalette blue = linkText_->palette();
    blue.setColor(QPalette::WindowText, QColor(0x1a, 0x4f, 0xb0));
    linkText_->setPalette(blue);
    linkText_->setCursor(HandCursor());
    // The clickable rectangle is the address itself, not the rest of the line.
    const QSize link = linkText_->sizeHint();
    // Capped to keep 28 pixels clear on both sides: a 400-wide box allows 344. The font is set
    // earlier because sizeHint depends on it.
    linkText_->setGeometry(28, kTextTop + 28, std::min(link.width(), width() - 56),
                           std::max(link.height(), 22));

    // Leaves 20 pixels to the right of the button and 14 below it.
    okButton_->setGeometry(width() - 100, height() - 42, 80, 28);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
}

void CAboutDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    // Presses on the labels arrive here too, in this box's coordinates.
    if (linkText_->geometry().contains(event->position().toPoint())) {
        // Returns without accept(), so the box stays open behind the browser.
        ShellOpen(webAddress_);
        return;
    }
    // The button handles its own left presses, so they don't reach this line.
    accept();
}

void CAboutDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.drawPixmap(0, 0, bitmap_);
}

}  // namespace halvio
