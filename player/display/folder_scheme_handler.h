#pragma once

// What the web pages' own URL schemes share: both serve files of folders registered under
// unguessable tokens, split a request's path the same way and never let it leave its folder. The
// lecture pages' scheme (lecture_scheme.h) and the Flash window's (flash_scheme.h) say which URL
// names which file. UI thread only, except RegisterHostScheme, which runs before the web engine
// starts.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

class QWebEngineUrlRequestJob;

namespace halvio {

// What a request names: a file (a path, or a ":/" resource) and its content type.
struct SchemeTarget {
    QString file;
    QByteArray contentType;
};

// Makes a scheme of the form "<name>://<host>/<path>" with these flags known to the web engine.
// Must run before the web engine starts (before the application object, in general); calling it
// again does nothing.
void RegisterHostScheme(const char* name, QWebEngineUrlScheme::Flags flags);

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

}  // namespace halvio
