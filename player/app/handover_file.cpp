/*
 * Stores one lecture path on disk as a length-prefixed record and reads it back. Writer and reader
 * hold to the same byte limit, and the writer first checks that the path comes back from code page
 * 949 unchanged.
 */
#include "player/app/handover_file.h"

#include <QFile>
#include <QtEndian>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace halvio {

QString HandoverFilePath() {
    const QString data = UserDataFolder();
    return data.isEmpty() ? QString() : data + "/param.dat";
}

bool HandoverFileCanHold(const QString& path) {
    const std::string bytes = QStringToCp949(path);
    // The limit counts bytes, not characters: a Hangul syllable takes two in CP949, so 129 of them
    // (258 bytes) fit and 130 (260 bytes) do not.
    return !bytes.empty() && bytes.size() <= size_t(kHandoverMaxPathBytes) && Cp949ToQString(bytes) == path;
}

bool WriteHandoverFile(const QString& file, const QString& path) {
    if (!HandoverFileCanHold(path)) return false;
    const std::string bytes = QStringToCp949(path);
    char length[4];
    qToLittleEndian<qint32>(static_cast<qint32>(bytes.size()), length);
    // Replaced as a whole: a running player never reads half a file, and a link in its place is
    // replaced, never written through.
    return ReplaceFile(file, QByteArray(length, sizeof length) +
                                 QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::optional<QString> ReadHandoverFile(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    char length[4];
    if (in.read(length, sizeof length) != sizeof length) return std::nullopt;
    const qint32 n = qFromLittleEndian<qint32>(length);
    // Checked before the read, so a damaged length never decides how much is read.
    if (n <= 0 || n > kHandoverMaxPathBytes) return std::nullopt;
    const QByteArray bytes = in.read(n);
    if (bytes.size() != n) return std::nullopt;
    return Cp949ToQString(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace halvio
