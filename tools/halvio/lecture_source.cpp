#include "lecture_source.h"

#include <QFileInfo>

namespace halvio::tool {

namespace {

class PlainLectureFile : public LectureSource {
public:
    explicit PlainLectureFile(QString path) : path_(std::move(path)) {}
    QString lectureFile() const override { return path_; }

private:
    QString path_;
};

}  // namespace

QString LectureSource::folder() const { return QFileInfo(lectureFile()).absolutePath(); }

// Archives are handled in lecture_source_kob.cpp when libkob is built.
std::unique_ptr<LectureSource> OpenArchiveSource(const QString& path, QString* error);
bool StartsLikeArchive(const QString& path);

std::unique_ptr<LectureSource> LectureSource::Open(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        *error = QStringLiteral("no such file: %1").arg(path);
        return nullptr;
    }
    // File managers may hand over a copy under another name: an archive is also known by its start.
    if (info.suffix().compare("kob", Qt::CaseInsensitive) == 0 || StartsLikeArchive(path))
        return OpenArchiveSource(path, error);
    return std::make_unique<PlainLectureFile>(info.absoluteFilePath());
}

}  // namespace halvio::tool
