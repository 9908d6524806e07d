#pragma once

// Where a command finds a lecture: a lecture file (.qlv) with its page files beside it, used in
// place and never changed; or a .KOB archive (by its suffix or its first bytes), unpacked into a
// private temporary folder that is removed when the LectureSource is destroyed.

#include <QString>

#include <memory>

namespace halvio::tool {

class LectureSource {
public:
    virtual ~LectureSource() = default;
    // Path of the lecture file (.qlv); its folder holds the page files and the media.
    virtual QString lectureFile() const = 0;
    QString folder() const;

    // On failure returns null and sets error to a message for the user.
    static std::unique_ptr<LectureSource> Open(const QString& path, QString* error);
};

}  // namespace halvio::tool
