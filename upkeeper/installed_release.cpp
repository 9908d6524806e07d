#include "upkeeper/installed_release.h"

#include <QDir>
#include <QFile>

#include "platform/paths.h"

namespace halvio {

int ReadInstalledRelease(const QString& dataFolder) {
    QFile file(QDir(dataFolder).filePath(kInstalledReleaseFile));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    bool ok = false;
    const int release = file.read(32).trimmed().toInt(&ok);
    return ok && release > 0 ? release : 0;
}

bool WriteInstalledRelease(const QString& dataFolder, int release) {
    if (!QDir().mkpath(dataFolder)) return false;
    // Like every store: a link in its place is replaced, never written through.
    return ReplaceFile(QDir(dataFolder).filePath(kInstalledReleaseFile), QByteArray::number(release) + '\n');
}

}  // namespace halvio
