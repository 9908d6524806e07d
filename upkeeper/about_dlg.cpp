#include "upkeeper/about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "upkeeper/upkeeper_icon.h"

namespace halvio {

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(QStringLiteral("자동업데이트 버전 정보"));
    auto* icon = new QLabel(this);
    setWindowIcon(UpkeeperIcon());
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(UpkeeperIcon().pixmap(32, 32));
    icon->setAccessibleName(QStringLiteral("자동 업데이트"));
    auto* text = new QLabel(QStringLiteral("자동 업데이트 버전 1.1"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // The one button has the focus from the start and Tab never moves it: its focus is drawn from
    // the start, as once keys have moved it.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

}  // namespace halvio
