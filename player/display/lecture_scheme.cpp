/*
 * Lets the web pages of a lecture read their own folder through a private URL scheme and keeps
 * their navigation within fixed limits. Acquire gives a folder its token, LectureUrl builds
 * addresses with that token as host, and Resolve maps a request back to a file after checking who
 * asked. LecturePage applies the navigation rules and sorts requests for new windows. Each Acquire
 * needs a matching Release, since the folder stays served until its count reaches zero.
 */
#include "player/display/lecture_scheme.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "platform/shell.h"

namespace halvio {

namespace {

// QUrl lower-cases the scheme, so plain comparison is enough. A URL without a host, such as
// "http:page", does not count.
bool IsWebAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}  // namespace

void RegisterLectureScheme() {
    // CORS: a page's requests to its own lecture are same-origin ones. Not secure, not local: old
    // pages still embed http content, and a local scheme could read files.
    RegisterHostScheme(kLectureScheme, QWebEngineUrlScheme::CorsEnabled);
}

QUrl LectureUrl(const QString& token, const QStringList& segments) {
    QString path;
    for (const QString& segment : segments)
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    QUrl url;
    url.setScheme(QString::fromLatin1(kLectureScheme));
    url.setHost(token);
    // The path is already percent-encoded, and StrictMode takes it as such; the default mode would
    // encode each '%' again, making "a%20b.html" into "a%2520b.html".
    url.setPath(path.isEmpty() ? QStringLiteral("/") : path, QUrl::StrictMode);
    return url;
}

std::optional<SchemeTarget> ResolveLectureRequest(const QUrl& url, const QHash<QString, QString>& folders) {
    if (url.scheme() != QLatin1String(kLectureScheme)) return {};
    const auto folder = folders.constFind(url.host());
    if (folder == folders.constEnd()) return {};
    const std::optional<QStringList> segments = PlainPathSegments(url);
    if (!segments) return {};
    const QString file = FileInsideFolder(folder.value(), *segments);
    if (file.isEmpty()) return {};
    // MatchExtension goes by the name alone, so the file's content is not read to find its type.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    return SchemeTarget{file, type.name().toLatin1()};
}

bool LectureNavigationAllowed(const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String(kLectureScheme)) return !url.host().isEmpty();
    if (scheme == QLatin1String("about"))
        return url.path() == QLatin1String("blank") || url.path() == QLatin1String("srcdoc");
    return IsWebAddress(url);
}

// Folders are keyed by absolute path, so a relative and an absolute spelling of one folder share a
// token and a count.
QString LectureSchemeHandler::Acquire(const QString& folder) {
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    QString token = tokens_.value(absolute);
    if (token.isEmpty()) {
        token = AddFolder(absolute);
        tokens_.insert(absolute, token);
    }
    ++uses_[token];
    return token;
}

void LectureSchemeHandler::Release(const QString& token) {
    const auto use = uses_.find(token);
    // After two Acquire calls the first Release leaves a count of 1 and returns; the second
    // reaches 0 and drops the folder. An unknown token is ignored.
    if (use == uses_.end() || --use.value() > 0) return;
    uses_.erase(use);
    // The folder's path is looked up by token here, so this must come before RemoveFolder.
    tokens_.remove(folders().value(token));
    RemoveFolder(token);
}

std::optional<SchemeTarget> LectureSchemeHandler::Resolve(const QWebEngineUrlRequestJob& job) const {
    // The player's own load has no initiator (or an opaque one); a page may read only its own
    // lecture.
    const QUrl initiator = job.initiator();
    const QUrl url = job.requestUrl();
    // The host is the token, so a page of one lecture asking for another lecture's file fails this
    // comparison and gets "not found".
    const bool ours = initiator.isEmpty() || initiator.toString() == QLatin1String("null") ||
                      (initiator.scheme() == url.scheme() && initiator.host() == url.host());
    if (!ours) return {};
    return ResolveLectureRequest(url, folders());
}

bool OpenNewWindowOutside(const QWebEngineNewWindowRequest& request) {
    // A page's script on its own opens nothing, however often it asks.
    const QUrl url = request.requestedUrl();
    if (!request.isUserInitiated() || !IsWebAddress(url)) return false;
    // The answer is true only when the shell reports the address as opened, not merely when the
    // request was acceptable.
    return ShellOpen(url.toString(QUrl::FullyEncoded)) == ShellResult::Opened;
}

LecturePage::LecturePage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        const QUrl target = request.requestedUrl();
        // There is no second window for the lecture's own pages: they open here.
        if (target.scheme() == QLatin1String(kLectureScheme) && target.host() == url().host()) {
            setUrl(target);
            return;
        }
        OpenNewWindowOutside(request);
    });
}

// Navigation type and frame are ignored, so embedded frames follow the same rules as the main
// page.
bool LecturePage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    return LectureNavigationAllowed(url);
}

}  // namespace halvio
