/*
 * Turns a relative name into an existing path by walking it one component at a time from the base
 * folder. Each component is tried as spelled first, and only a miss consults Listing for the
 * directory reached so far. Those listings stay in listings_ between calls.
 */
#include "player/document/folder_lookup.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace halvio {

const QHash<QString, QString>& FolderLookup::Listing(const QString& path) {
    auto it = listings_.find(path);
    if (it != listings_.end()) return *it;
    QHash<QString, QString> names;
    const QStringList entries =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        const QString key = e.toLower();
        if (!names.contains(key)) names.insert(key, e);
    }
    // The reference is good only until the next insertion into listings_; Resolve finishes with it
    // before asking for another.
    return *listings_.insert(path, std::move(names));
}

QString FolderLookup::Resolve(const QString& relativeName) {
    QString name = relativeName;
    name.replace('\\', '/');
    if (name.startsWith('/') || (name.size() >= 2 && name[1] == ':')) return QString();
    QString path = QDir(folder_).absolutePath();
    bool any = false;
    for (const QString& part : name.split('/', Qt::SkipEmptyParts)) {
        if (part == ".") continue;
        if (part == ".." || part.contains(QChar(0))) return QString();
        any = true;
        if (QFileInfo::exists(path + '/' + part)) {
            path += '/' + part;
            continue;
        }
        const QHash<QString, QString>& listing = Listing(path);
        const auto found = listing.constFind(part.toLower());
        if (found == listing.constEnd()) return QString();
        path += '/' + *found;
    }
    // An empty name or "." leaves any false, so the folder itself is not returned.
    return any ? path : QString();
}

}  // namespace halvio
