/*
 * Answers web engine requests with files from folders registered under tokens. A request passes
 * the method check and then the subclass's Resolve, for which PlainPathSegments and
 * FileInsideFolder turn a URL path into a file on disk. The opened file then goes to the job as
 * the reply; a refusal or a failed open ends the job with an error instead.
 */
#include "player/display/folder_scheme_handler.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QWebEngineUrlRequestJob>

#include <memory>

#include "platform/paths.h"

namespace halvio {

void RegisterHostScheme(const char* name, QWebEngineUrlScheme::Flags flags) {
    // An unknown name yields a scheme whose own name is empty, so equal names mean it is already
    // registered.
    if (QWebEngineUrlScheme::schemeByName(name).name() == name) return;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(flags);
    QWebEngineUrlScheme::registerScheme(scheme);
}

std::optional<QStringList> PlainPathSegments(const QUrl& url) {
    // Splitting comes before decoding: "/img/a%2Fb" gives "img" and "a/b", and the second is
    // refused instead of turning into two segments.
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
    // The added '/' keeps sibling folders apart: with root "/data/lec", the file
    // "/data/lec2/a.png" would pass a bare prefix test.
    if (root.isEmpty() || !file.startsWith(root + QLatin1Char('/'))) return QString();
    return file;
}

FolderSchemeHandler::FolderSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

QString FolderSchemeHandler::AddFolder(const QString& folder) {
    // Id128 gives 32 lower-case hex digits without braces or dashes. The token can thus serve as a
    // URL host, which QUrl lower-cases, and still match its key.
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
    auto file = std::make_unique<QFile>(target->file);
    if (!file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    file->setParent(job);  // read while the job lives, deleted with it
    job->reply(target->contentType, file.release());
}

}  // namespace halvio
