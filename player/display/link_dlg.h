#pragma once

// The hyperlink window: a modal dialog titled "하이퍼링크" that shows a page of the lecture in an
// embedded browser filling it. The link names a file inside the lecture folder (looked up without
// regard to letter case); a link that would leave the folder, or that is a URL, shows nothing.
// The dialog closes itself, as with OK, when the page closes its window.

#include <QDialog>
#include <QPointer>
#include <QString>

namespace halvio {

class CWebBrowser2;

class CLinkDlg : public QDialog {
    Q_OBJECT
public:
    // width and height are the page area in pixels (the lecture's link window size).
    CLinkDlg(const QString& lectureFolder, const QString& link, int width = 400, int height = 300,
             QWidget* parent = nullptr);
    ~CLinkDlg() override;

    // The file shown: empty when the link leaves the lecture folder.
    const QString& pagePath() const { return pagePath_; }
    // Null once the page has closed its window.
    CWebBrowser2* browser() const { return browser_; }

private:
    void OnPageClosed();

    QString pagePath_;
    QPointer<CWebBrowser2> browser_;
};

}  // namespace halvio
