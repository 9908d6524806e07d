#pragma once

// FolderLookup: ResolveInFolder (platform/paths) for many names in one folder. Lecture names were
// made on a file system that ignores case, so a name whose exact spelling is missing is looked up
// in the folder's listing; this keeps each listing, so that a lecture of a thousand pages costs one
// listing per folder instead of one per page. Same rules: '\' and '/' separate, an exact match
// wins, absolute names and ".." are refused. Lives while one lecture is read (the listings are not
// refreshed).

#include <QHash>
#include <QString>

namespace halvio {

class FolderLookup {
public:
    explicit FolderLookup(QString folder) : folder_(std::move(folder)) {}

    const QString& folder() const { return folder_; }
    // The absolute path of the existing file or folder, or empty.
    QString Resolve(const QString& relativeName);

private:
    // Entry names of one folder by their lower-case form; the first of equal names wins.
    const QHash<QString, QString>& Listing(const QString& path);

    QString folder_;
    QHash<QString, QHash<QString, QString>> listings_;
};

}  // namespace halvio
