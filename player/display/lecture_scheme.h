#pragma once

// What a lecture's web pages (web objects and the link window) may reach. They live on a profile of
// their own and read the lecture only through one URL scheme, "halvio-lecture://<token>/<path>":
// each open lecture folder gets an unguessable token, which is the host, so every lecture is an
// origin of its own and a page cannot name a file outside its folder. No file:// URL loads; the
// pages may still show and link to web addresses (http, https).
//
// Navigation: a page goes only to its scheme, http or https. Every other scheme (mailto, smb,
// file, a desktop handler's own...) is refused and never handed to the desktop. A new window
// (target=_blank, window.open after a click) to a web address opens in the system browser through
// ShellOpen; one to the page's own lecture opens in place.
//
// The folder handler is shared with the Flash window's scheme (flash_scheme.h). UI thread only,
// except RegisterLectureScheme, which runs before the web engine starts.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineUrlRequestJob;

namespace halvio {

inline constexpr char kLectureScheme[] = "halvio-lecture";

// What a request names: a file (a path, or a ":/" resource) and its content type.
struct SchemeTarget {
    QString file;
    QByteArray contentType;
};

// The path of url split into segments, each percent-decoded on its own (so that an encoded '/'
// never separates), or empty when a segment is not a plain name (empty, ".", "..", holding '/' or
// '\'). The path must begin with '/'.
std::optional<QStringList> PlainPathSegments(const QUrl& url);

// An existing regular file named by segments inside folder, looked up without regard to letter
// case, whose real path (links followed) stays inside the folder; else empty.
QString FileInsideFolder(const QString& folder, const QStringList& segments);

// Serves the files of folders registered under tokens. Subclasses say which URL names which file;
// only GET requests are answered.
class FolderSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit FolderSchemeHandler(QObject* parent = nullptr);

    // Makes folder's files reachable under a new token (unguessable) and returns it.
    QString AddFolder(const QString& folder);
    void RemoveFolder(const QString& token);
    // Token -> folder.
    const QHash<QString, QString>& folders() const { return folders_; }

    void requestStarted(QWebEngineUrlRequestJob* job) override;

protected:
    // The file a request names, or empty to answer "not found".
    virtual std::optional<SchemeTarget> Resolve(const QWebEngineUrlRequestJob& job) const = 0;

private:
    QHash<QString, QString> folders_;
};

// Makes the lecture scheme known to the web engine: a standard scheme with a host, whose pages may
// read their own origin with XMLHttpRequest. Must run before the web engine starts (before the
// application object, in general); calling it again does nothing.
void RegisterLectureScheme();

// "halvio-lecture://<token>/<segments...>", each segment percent-encoded.
QUrl LectureUrl(const QString& token, const QStringList& segments);

// Resolves a lecture request: the host is a token of folders, the path a file inside that folder
// (PlainPathSegments, FileInsideFolder). Content types follow the file name.
std::optional<SchemeTarget> ResolveLectureRequest(const QUrl& url, const QHash<QString, QString>& folders);

// Whether a page of the lecture profile may go to url: its scheme, http, https, or an empty
// document (about:blank, about:srcdoc).
bool LectureNavigationAllowed(const QUrl& url);

// Serves the lecture scheme. Folders are shared: every page of one folder gets the same token, held
// until the last of them lets it go. A request made by another origin (a web page the lecture
// linked to) is refused, so a token that leaks still reads nothing.
class LectureSchemeHandler : public FolderSchemeHandler {
    Q_OBJECT
public:
    using FolderSchemeHandler::FolderSchemeHandler;

    // The token of folder (made absolute), counted once more.
    QString Acquire(const QString& folder);
    void Release(const QString& token);

protected:
    std::optional<SchemeTarget> Resolve(const QWebEngineUrlRequestJob& job) const override;

private:
    QHash<QString, QString> tokens_;  // folder -> token
    QHash<QString, int> uses_;        // token -> holders
};

// The profile of lecture pages (made on first use: in memory only, no file access, no scheme
// handed to the desktop) and its scheme handler.
QWebEngineProfile* LectureProfile();
LectureSchemeHandler* LectureSchemes();
// Lets a token go, also after the profile is gone at exit.
void ReleaseLectureFolder(const QString& token);

// A page on the lecture profile that keeps to the navigation rules above.
class LecturePage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit LecturePage(QObject* parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

// A new window a page asked for: a web address the user clicked goes to the system browser
// (ShellOpen); anything else is dropped (no window opens). Whether it was handed over.
bool OpenNewWindowOutside(const QWebEngineNewWindowRequest& request);

}  // namespace halvio
