#include "player/display/flash_scheme.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "platform/paths.h"
#include "player/display/lecture_scheme.h"

#ifndef HALVIO_RUFFLE_BUILD_DIR
#define HALVIO_RUFFLE_BUILD_DIR ""
#endif

// The pages' console, for looking into the player: QT_LOGGING_RULES="halvio.flash.debug=true".
Q_LOGGING_CATEGORY(lcFlash, "halvio.flash", QtWarningMsg)

namespace halvio {

namespace {

constexpr char kReportPrefix[] = "halvio-flash:";
constexpr char kHostResources[] = ":/halvio/flash/";

QByteArray ContentTypeFor(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("html")) return "text/html";
    if (suffix == QLatin1String("js")) return "text/javascript";
    // Streaming compilation of WebAssembly insists on this type.
    if (suffix == QLatin1String("wasm")) return "application/wasm";
    if (suffix == QLatin1String("swf")) return "application/x-shockwave-flash";
    if (suffix == QLatin1String("json") || suffix == QLatin1String("map")) return "application/json";
    if (suffix == QLatin1String("css")) return "text/css";
    return "application/octet-stream";
}

QString ProgramFolder() {
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

// Blocks every request of a Flash page that another scheme would serve (http, file, ws, ...).
class OnlyOwnScheme : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String(kFlashScheme) && scheme != QLatin1String("data") &&
            scheme != QLatin1String("blob"))
            info.block(true);
    }
};

}  // namespace

void RegisterFlashScheme() {
    RegisterLectureScheme();
    if (QWebEngineUrlScheme::schemeByName(kFlashScheme).name() == kFlashScheme) return;
    QWebEngineUrlScheme scheme(kFlashScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure: the player needs a secure context. CORS: its requests are checked as for a web
    // origin. (This engine's fetch() refuses custom schemes whatever the flags; the host page
    // carries those requests over XMLHttpRequest.)
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QStringList RuffleCandidateFolders() {
    const QString fromEnvironment = qEnvironmentVariable("HALVIO_RUFFLE_DIR");
    if (!fromEnvironment.isEmpty()) return {QDir(fromEnvironment).absolutePath()};
    QStringList folders;
    const QString program = ProgramFolder();
    if (!program.isEmpty()) folders << QDir::cleanPath(program + QStringLiteral("/../share/halvio/ruffle"));
    const QString built = QString::fromUtf8(HALVIO_RUFFLE_BUILD_DIR);
    if (!built.isEmpty()) folders << QDir::cleanPath(built);
    return folders;
}

QString RuffleFolder() {
    const QStringList folders = RuffleCandidateFolders();
    for (const QString& folder : folders)
        if (QFileInfo(folder + QStringLiteral("/ruffle.js")).isFile()) return folder;
    return folders.value(0);
}

bool RuffleAvailable() {
    const QString folder = RuffleFolder();
    return !folder.isEmpty() && QFileInfo(folder + QStringLiteral("/ruffle.js")).isFile();
}

QUrl FlashUrl(const QString& path) {
    QUrl url;
    url.setScheme(QString::fromLatin1(kFlashScheme));
    url.setHost(QString::fromLatin1(kFlashHost));
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    return url;
}

std::optional<SchemeTarget> ResolveFlashRequest(const QUrl& url, const QString& ruffleFolder,
                                                const QHash<QString, QString>& movieFolders) {
    if (url.scheme() != QLatin1String(kFlashScheme) || url.host() != QLatin1String(kFlashHost)) return {};
    const std::optional<QStringList> path = PlainPathSegments(url);
    if (!path) return {};
    const QStringList& segments = *path;

    QString file;
    if (segments.size() == 1 &&
        (segments[0] == QLatin1String("host.html") || segments[0] == QLatin1String("host.js"))) {
        file = QString::fromLatin1(kHostResources) + segments[0];
    } else if (segments.size() >= 2 && segments[0] == QLatin1String("ruffle")) {
        file = FileInsideFolder(ruffleFolder, segments.mid(1));
    } else if (segments.size() >= 3 && segments[0] == QLatin1String("movie")) {
        const auto folder = movieFolders.constFind(segments[1]);
        if (folder != movieFolders.constEnd()) file = FileInsideFolder(folder.value(), segments.mid(2));
    }
    if (file.isEmpty()) return {};
    return SchemeTarget{file, ContentTypeFor(file)};
}

std::optional<SchemeTarget> FlashSchemeHandler::Resolve(const QWebEngineUrlRequestJob& job) const {
    return ResolveFlashRequest(job.requestUrl(), RuffleFolder(), folders());
}

namespace {

struct FlashEnvironment {
    QWebEngineProfile* profile = nullptr;
    FlashSchemeHandler* schemes = nullptr;
    OnlyOwnScheme* interceptor = nullptr;
};

FlashEnvironment* environment = nullptr;

// Runs while the application object is being destroyed, before the web engine shuts down (it was
// registered later than the engine's own clean-up, so it runs earlier).
void ReleaseFlashEnvironment() {
    if (!environment) return;
    delete environment->profile;
    delete environment->interceptor;
    delete environment->schemes;
    delete environment;
    environment = nullptr;
}

FlashEnvironment& Environment() {
    if (environment) return *environment;
    environment = new FlashEnvironment;
    // No storage name: a profile that keeps nothing on disk.
    environment->profile = new QWebEngineProfile();
    environment->schemes = new FlashSchemeHandler();
    environment->interceptor = new OnlyOwnScheme();
    QWebEngineProfile* profile = environment->profile;
    profile->installUrlSchemeHandler(kFlashScheme, environment->schemes);
    profile->setUrlRequestInterceptor(environment->interceptor);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    QWebEngineSettings* settings = profile->settings();
    // The movie starts by itself, sound included.
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // A movie's link of an unknown scheme would otherwise go to the desktop's opener.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    qAddPostRoutine(ReleaseFlashEnvironment);
    return *environment;
}

}  // namespace

QWebEngineProfile* FlashProfile() { return Environment().profile; }

FlashSchemeHandler* FlashSchemes() { return Environment().schemes; }

FlashPage::FlashPage(QObject* parent) : QWebEnginePage(FlashProfile(), parent) {
    // Black while the player starts, as the movie's stage is until its first frame.
    setBackgroundColor(Qt::black);
    // A movie's link to a new window (getURL with a target, after a click) to a web address goes
    // to the system browser; the page itself stays the host page.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [](QWebEngineNewWindowRequest& request) { OpenNewWindowOutside(request); });
    connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        hostReady_ = ok && url().path() == QLatin1String("/host.html");
        if (hostReady_) emit HostReady();
    });
}

void FlashPage::Prepare() {
    prepared_ = true;
    load(HostUrl(QStringLiteral("warm")));
}

QUrl FlashPage::HostUrl(const QString& fragment) {
    QUrl url = FlashUrl(QStringLiteral("/host.html"));
    if (!fragment.isEmpty()) url.setFragment(fragment);
    return url;
}

void FlashPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                         const QString& source) {
    qCDebug(lcFlash).noquote() << source << line << message;
    // Only the host script reports; the player's own lines (and a movie's traces) are not ours.
    if (!message.startsWith(QLatin1String(kReportPrefix)) ||
        source != FlashUrl(QStringLiteral("/host.js")).toString())
        return;
    const QJsonDocument json = QJsonDocument::fromJson(message.mid(int(sizeof kReportPrefix) - 1).toUtf8());
    if (!json.isObject()) return;
    QVariantMap values = json.object().toVariantMap();
    const QString event = values.take(QStringLiteral("event")).toString();
    if (!event.isEmpty()) emit Report(event, values);
}

bool FlashPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    // The page stays the host page: a movie opening a link goes nowhere.
    if (!isMainFrame) return false;
    return url.scheme() == QLatin1String(kFlashScheme) && url.host() == QLatin1String(kFlashHost) &&
           url.path() == QLatin1String("/host.html");
}

}  // namespace halvio
