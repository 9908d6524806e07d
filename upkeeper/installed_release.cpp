#include "upkeeper/installed_release.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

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
    QSaveFile file(QDir(dataFolder).filePath(kInstalledReleaseFile));
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray text = QByteArray::number(release) + '\n';
    if (file.write(text) != text.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace halvio
