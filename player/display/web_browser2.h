#pragma once

// The embedded web browser: a QWebEngineView that shows a lecture's file the way hosted pages
// expect it: no context menu, no border, and a script object at window.external whose names
// beginning with "ap" read "Lnwvac" (lecture pages read it) and on which every call succeeds and
// gives undefined. The page is a LecturePage (lecture_scheme.h): it reads its lecture folder
// through the lecture scheme, never a local file, and goes only to that scheme and the web.
//
// A browser is made while the web profiles' owner (CWebProfiles, web_profiles.h) exists and goes
// before it. The web engine starts with the first browser that is made; nothing here touches it
// earlier, so a player that shows no web page never starts it. UI thread only. The browser may be
// destroyed at any time, also while a page loads.

#include <QString>
#include <QUrl>
#include <QWebEngineView>

namespace halvio {

class CWebBrowser2 : public QWebEngineView {
    Q_OBJECT
public:
    explicit CWebBrowser2(QWidget* parent = nullptr);
    ~CWebBrowser2() override;

    // Shows the file at path (absolute, or relative to the current directory), which must lie in
    // lectureFolder; the page can then read that folder, and only it. An empty folder stands for
    // the file's own. A missing file shows the engine's own error page; a path outside the folder
    // shows nothing. The URL loaded, or an empty one.
    QUrl Navigate(const QString& lectureFolder, const QString& path);

signals:
    // The page asked to close its window (window.close()). Whoever owns the browser decides.
    void CloseRequested();

private:
    QString token_;  // the lecture folder's, held while the browser lives
};

}  // namespace halvio
