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

}  // namespace

void RegisterFlashScheme() {
    // Secure: the player needs a secure context. CORS: its requests are checked as for a web
    // origin. (This engine's fetch() refuses custom schemes whatever the flags; the host page
    // carries those requests over XMLHttpRequest.)
    RegisterHostScheme(kFlashScheme, QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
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

FlashPage::FlashPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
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
