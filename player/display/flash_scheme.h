#pragma once

// What the Flash window's web pages may reach. They live on a profile of their own (made by the web
// profiles' owner, web_profiles.h) and load only through one URL scheme, "halvio-flash://player/...":
//   /host.html, /host.js         the page that runs the SWF player (built into the program)
//   /ruffle/<file>               the SWF player's own files (RuffleFolder())
//   /movie/<token>/<file>        the files of one movie's folder, while its window lives
// Nothing else: no file:// URL, no network. Requests for anything else are blocked before they
// leave the page.
//
// UI thread only, except RegisterFlashScheme, which runs before the application object exists.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>

#include <optional>

#include "player/display/folder_scheme_handler.h"

class QWebEngineProfile;

namespace halvio {

inline constexpr char kFlashScheme[] = "halvio-flash";
inline constexpr char kFlashHost[] = "player";

// Makes the scheme known to the web engine (a secure scheme with fetch and CORS, so that the SWF
// player can load its WebAssembly). Must be called before the QApplication is made; calling it
// again does nothing.
void RegisterFlashScheme();

// The folders where the SWF player's files are looked up, in order: $HALVIO_RUFFLE_DIR alone when
// it is set (tests), else <program folder>/../share/halvio/ruffle (installed), then the build
// tree's copy.
QStringList RuffleCandidateFolders();
// The first candidate that holds the player (ruffle.js), else the first candidate.
QString RuffleFolder();
bool RuffleAvailable();

// "halvio-flash://player/<path>".
QUrl FlashUrl(const QString& path);

// Resolves a request URL. Every path segment is percent-decoded on its own and must be a plain
// name (not empty, ".", "..", nor holding '/' or '\'); files are then looked up in their folder
// without regard to letter case, and no symbolic link may lead out of it. movieFolders maps tokens
// to folders. Empty when the URL is refused or names no existing file.
std::optional<SchemeTarget> ResolveFlashRequest(const QUrl& url, const QString& ruffleFolder,
                                                const QHash<QString, QString>& movieFolders);

// Serves the scheme for the Flash profile; a movie's folder is added (AddFolder) while its window
// lives and reached under /movie/<token>/.
class FlashSchemeHandler : public FolderSchemeHandler {
    Q_OBJECT
public:
    using FolderSchemeHandler::FolderSchemeHandler;

protected:
    std::optional<SchemeTarget> Resolve(const QWebEngineUrlRequestJob& job) const override;
};

// A page on the Flash profile (CWebProfiles::FlashProfile) that hands the host page's reports on.
// The host page writes them to the console as "halvio-flash:" followed by a JSON object; other
// console lines are dropped.
class FlashPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit FlashPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    // The host page, with a fragment telling it what to do first ("warm": prepare the player).
    static QUrl HostUrl(const QString& fragment = QString());

    // Loads the host page and has it compile the player ahead of need.
    void Prepare();
    // Whether Prepare was called.
    bool prepared() const { return prepared_; }

    // Whether the host page has finished loading, so that its script can be called.
    bool hostReady() const { return hostReady_; }

signals:
    void HostReady();
    void Report(const QString& event, const QVariantMap& values);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    bool prepared_ = false;
    bool hostReady_ = false;
};

}  // namespace halvio
