#include "lecture_source.h"

namespace halvio::tool {

// Replaced by the archive-backed source once libkob exists.
std::unique_ptr<LectureSource> OpenArchiveSource(const QString& path, QString* error) {
    *error = QStringLiteral("cannot read archives yet: %1").arg(path);
    return nullptr;
}

}  // namespace halvio::tool
