// Feeds arbitrary bytes to UnKOB as an archive. Whatever the bytes, unpacking must stay inside its
// folder and must not crash; every file it leaves is removed with the temporary folder.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#include "kob/kob_archiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QTemporaryDir tmp;
    if (!tmp.isValid()) return 0;
    const QString archive = tmp.filePath("in.KOB");
    {
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    QDir().mkpath(tmp.filePath("dest"));
    halvio::CKOBArchiver archiver;
    halvio::CollectedMessages messages;
    archiver.SetMessageSink(&messages);
    const QString result = archiver.UnKOB(archive, tmp.filePath("dest"));
    // Nothing may appear beside the destination.
    const QStringList top =
        QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (top != QStringList({"dest", "in.KOB"})) std::abort();
    if (!result.isEmpty() && result.size() > 1 && !result.startsWith(tmp.filePath("dest") + '/'))
        std::abort();
    return 0;
}
