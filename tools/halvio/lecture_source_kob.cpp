#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "kob/kob_archiver.h"
#include "kob/kob_format.h"
#include "lecture_source.h"
#include "platform/paths.h"

namespace halvio::tool {

namespace {

// A lecture unpacked from an archive into a private temporary folder, removed with the source.
class ArchiveLectureSource : public LectureSource {
public:
    ArchiveLectureSource(std::unique_ptr<QTemporaryDir> folder, QString lectureFile)
        : folder_(std::move(folder)), lectureFile_(std::move(lectureFile)) {}
    QString lectureFile() const override { return lectureFile_; }

private:
    // Deletes the unpacked files when destroyed, so the paths from lectureFile() and folder() hold
    // only while this object lives.
    std::unique_ptr<QTemporaryDir> folder_;
    QString lectureFile_;
};

}  // namespace

bool StartsLikeArchive(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A file shorter than the magic yields a shorter array, which compares unequal.
    return file.read(kKobMagicSize) == QByteArray(kKobMagic, kKobMagicSize);
}

std::unique_ptr<LectureSource> OpenArchiveSource(const QString& path, QString* error) {
    QString why;
    std::unique_ptr<QTemporaryDir> folder = CreateTempDir(QStringLiteral("halvio-kob-XXXXXX"), &why);
    if (!folder) {
        *error = QStringLiteral("cannot unpack %1: %2").arg(path, why);
        return nullptr;
    }
    CKOBArchiver archiver;
    FunctionMessageSink messages(
        [](const QString& text) { std::fprintf(stderr, "halvio: kob: %s\n", text.toUtf8().constData()); });
    archiver.SetMessageSink(&messages);
    const QString lecture = archiver.UnKOB(path, folder->path());
    if (IsKobFailure(lecture)) {
        *error = QStringLiteral("cannot unpack %1").arg(path);
        return nullptr;
    }
    if (lecture.isEmpty() || !QFileInfo(lecture).isFile()) {
        *error = QStringLiteral("no lecture file in %1").arg(path);
        return nullptr;
    }
    return std::make_unique<ArchiveLectureSource>(std::move(folder), lecture);
}

}  // namespace halvio::tool
