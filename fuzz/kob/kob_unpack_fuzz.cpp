// Feeds arbitrary bytes to UnKOB as an archive. Whatever the bytes, unpacking must not crash and
// must write only inside its destination: the destination sits three folders down in a sandbox,
// so that a name climbing out with ".." leaves something the walk below finds, and the working
// folder must keep what it held, so that a write relative to it shows too. No link may be made
// either.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kob/kob_archiver.h"
#include "platform/message_sink.h"

namespace {

[[noreturn]] void Escaped(const QString& what) {
    std::fprintf(stderr, "unpacking wrote outside its destination: %s\n", qPrintable(what));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir sandbox;
    if (!sandbox.isValid()) return 0;
    const QString root = sandbox.path();
    const auto here = [] {
        return QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                         QDir::NoDotAndDotDot);
    };
    static const QStringList kHere = here();
    const QString nest = root + "/a/b/c";
    const QString dest = nest + "/dest";
    QDir().mkpath(dest);
    const QString archive = nest + "/in.KOB";
    {
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    halvio::CKOBArchiver archiver;
    halvio::FunctionMessageSink quiet(nullptr);
    archiver.SetMessageSink(&quiet);
    const QString result = archiver.UnKOB(archive, dest);

    static const QSet<QString> kAllowed = {root + "/a", root + "/a/b", nest, archive, dest};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isSymLink()) Escaped("a link " + path);
        if (!kAllowed.contains(path) && !path.startsWith(dest + '/')) Escaped(path);
    }
    if (here() != kHere) Escaped("the working folder " + QDir::currentPath());
    if (result.size() > 1 && !QFileInfo(result).absoluteFilePath().startsWith(dest + '/'))
        Escaped("the lecture file " + result);
    QDir(root + "/a").removeRecursively();
    return 0;
}
