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
// The profile its pages live on is made by the web profiles' owner (web_profiles.h). UI thread only,
// except RegisterLectureScheme, which runs before the web engine starts.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>

#include <optional>

#include "player/display/folder_scheme_handler.h"

class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineUrlRequestJob;

namespace halvio {

inline constexpr char kLectureScheme[] = "halvio-lecture";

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

// A page on the lecture profile (CWebProfiles::LectureProfile) that keeps to the navigation rules
// above.
class LecturePage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit LecturePage(QWebEngineProfile* profile, QObject* parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

// A new window a page asked for: a web address the user clicked goes to the system browser
// (ShellOpen); anything else is dropped (no window opens). Whether it was handed over.
bool OpenNewWindowOutside(const QWebEngineNewWindowRequest& request);

}  // namespace halvio
