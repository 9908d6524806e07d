#include "player/display/lecture_scheme.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUuid>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "platform/paths.h"
#include "platform/shell.h"

namespace halvio {

namespace {

bool IsWebAddress(const QUrl& url) {
    const QString scheme = url.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Blocks every request of a lecture page that another scheme would serve (file, ftp, ws, a
// desktop handler's...): a page reads its lecture and the web, nothing else.
class LectureRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String(kLectureScheme) && scheme != QLatin1String("http") &&
            scheme != QLatin1String("https") && scheme != QLatin1String("data") &&
            scheme != QLatin1String("blob"))
            info.block(true);
    }
};

struct LectureEnvironment {
    QWebEngineProfile* profile = nullptr;
    LectureSchemeHandler* schemes = nullptr;
    LectureRequestFilter* filter = nullptr;
};

LectureEnvironment* environment = nullptr;

// Runs while the application object is being destroyed, before the web engine shuts down.
void ReleaseLectureEnvironment() {
    if (!environment) return;
    delete environment->profile;
    delete environment->filter;
    delete environment->schemes;
    delete environment;
    environment = nullptr;
}

LectureEnvironment& Environment() {
    if (environment) return *environment;
    // Normally done at start-up; here in case this is the first web page of the process.
    RegisterLectureScheme();
    environment = new LectureEnvironment;
    // No storage name: a profile that keeps nothing on disk.
    environment->profile = new QWebEngineProfile();
    environment->schemes = new LectureSchemeHandler();
    environment->filter = new LectureRequestFilter();
    QWebEngineProfile* profile = environment->profile;
    profile->installUrlSchemeHandler(kLectureScheme, environment->schemes);
    profile->setUrlRequestInterceptor(environment->filter);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // The engine would give a link of an unknown scheme to the desktop's opener itself.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    qAddPostRoutine(ReleaseLectureEnvironment);
    return *environment;
}

}  // namespace

std::optional<QStringList> PlainPathSegments(const QUrl& url) {
    const QString encoded = url.path(QUrl::FullyEncoded);
    if (!encoded.startsWith(QLatin1Char('/'))) return {};
    QStringList segments;
    for (const QString& part : encoded.mid(1).split(QLatin1Char('/'))) {
        const QString name = QUrl::fromPercentEncoding(part.toUtf8());
        if (!IsPlainComponent(name)) return {};
        segments << name;
    }
    return segments;
}

QString FileInsideFolder(const QString& folder, const QStringList& segments) {
    if (folder.isEmpty() || segments.isEmpty()) return QString();
    const QString found = ResolveInFolder(folder, segments.join(QLatin1Char('/')));
    if (found.isEmpty()) return QString();
    const QFileInfo info(found);
    if (!info.isFile()) return QString();
    // The lookup refuses links that lead out; checked once more on the whole path.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString file = info.canonicalFilePath();
    if (root.isEmpty() || !file.startsWith(root + QLatin1Char('/'))) return QString();
    return file;
}

FolderSchemeHandler::FolderSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

QString FolderSchemeHandler::AddFolder(const QString& folder) {
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    folders_.insert(token, folder);
    return token;
}

void FolderSchemeHandler::RemoveFolder(const QString& token) { folders_.remove(token); }

void FolderSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const std::optional<SchemeTarget> target = Resolve(*job);
    if (!target) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* file = new QFile(target->file, job);  // read while the job lives, deleted with it
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(target->contentType, file);
}

void RegisterLectureScheme() {
    if (QWebEngineUrlScheme::schemeByName(kLectureScheme).name() == kLectureScheme) return;
    QWebEngineUrlScheme scheme(kLectureScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // CORS: a page's requests to its own lecture are same-origin ones. Not secure, not local: old
    // pages still embed http content, and a local scheme could read files.
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl LectureUrl(const QString& token, const QStringList& segments) {
    QString path;
    for (const QString& segment : segments)
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    QUrl url;
    url.setScheme(QString::fromLatin1(kLectureScheme));
    url.setHost(token);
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
    if (use == uses_.end() || --use.value() > 0) return;
    uses_.erase(use);
    tokens_.remove(folders().value(token));
    RemoveFolder(token);
}

std::optional<SchemeTarget> LectureSchemeHandler::Resolve(const QWebEngineUrlRequestJob& job) const {
    // The player's own load has no initiator (or an opaque one); a page may read only its own
    // lecture.
    const QUrl initiator = job.initiator();
    const QUrl url = job.requestUrl();
    const bool ours = initiator.isEmpty() || initiator.toString() == QLatin1String("null") ||
                      (initiator.scheme() == url.scheme() && initiator.host() == url.host());
    if (!ours) return {};
    return ResolveLectureRequest(url, folders());
}

QWebEngineProfile* LectureProfile() { return Environment().profile; }

LectureSchemeHandler* LectureSchemes() { return Environment().schemes; }

void ReleaseLectureFolder(const QString& token) {
    if (environment && !token.isEmpty()) environment->schemes->Release(token);
}

bool OpenNewWindowOutside(const QWebEngineNewWindowRequest& request) {
    // A page's script on its own opens nothing, however often it asks.
    const QUrl url = request.requestedUrl();
    if (!request.isUserInitiated() || !IsWebAddress(url)) return false;
    return ShellOpen(url.toString(QUrl::FullyEncoded)) == ShellResult::Opened;
}

LecturePage::LecturePage(QObject* parent) : QWebEnginePage(LectureProfile(), parent) {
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

bool LecturePage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    return LectureNavigationAllowed(url);
}

}  // namespace halvio
