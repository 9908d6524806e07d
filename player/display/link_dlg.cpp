#include "player/display/link_dlg.h"

#include "platform/paths.h"
#include "player/display/web_browser2.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace halvio {

CLinkDlg::CLinkDlg(const QString& lectureFolder, const QString& link, int width, int height, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("하이퍼링크"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    browser_ = new CWebBrowser2(this);
    layout->addWidget(browser_);
    connect(browser_, &CWebBrowser2::CloseRequested, this, &CLinkDlg::OnPageClosed);

    // A missing file still gets its path, so that the browser shows its own error page; a name that
    // climbs out of the lecture folder, or a URL (file://...), gets none and nothing is shown.
    const QString scheme = QUrl(link).scheme();
    if (scheme.size() < 2) {
        pagePath_ = ResolveInFolder(lectureFolder, link);
        if (pagePath_.isEmpty()) pagePath_ = PathInFolder(lectureFolder, link);
    }
    if (!pagePath_.isEmpty()) browser_->Navigate(lectureFolder, pagePath_);

    // The page area is width x height; the whole window, title bar included, is centred in the
    // screen's work area.
    resize(width, height);
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height - caption) / 2);
    }
}

CLinkDlg::~CLinkDlg() = default;

void CLinkDlg::OnPageClosed() {
    // The request arrives from inside the engine's signal; the browser goes after it has returned.
    if (browser_) browser_->deleteLater();
    browser_ = nullptr;
    QTimer::singleShot(0, this, &QDialog::accept);
}

}  // namespace halvio
