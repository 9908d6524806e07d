#pragma once

// Where the student left each lecture: the last position and page, per archive identity, kept in
// one JSON file (UserStateFolder()/resume.json) for the most recent kMaxLectures lectures. The
// file is replaced atomically on every change, so that a player killed at any moment leaves
// either the old store or the new one. A file that cannot be read as a store counts as empty.

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace halvio {

struct ResumePoint {
    int positionMs = 0;
    int page = 0;      // 0-based
    int lengthMs = 0;  // of the track, to tell a lecture left before its end
};

class CResumeStore {
public:
    static constexpr int kMaxLectures = 500;

    // Reads the store at filePath (missing or unreadable: empty).
    explicit CResumeStore(QString filePath);
    static QString DefaultFilePath();

    // The archive's identity: its size and a hash of its first and last MiB, so that a renamed or
    // copied archive keeps its entry. Empty when the file cannot be read.
    static QString LectureKey(const QString& archivePath);

    std::optional<ResumePoint> Find(const QString& key) const;
    // Makes key the most recent entry, drops the oldest beyond kMaxLectures and writes the store.
    // False when the file could not be written (the entry is kept in memory all the same).
    bool Remember(const QString& key, const ResumePoint& point);
    bool Forget(const QString& key);

    int size() const { return int(entries_.size()); }
    const QString& filePath() const { return path_; }

private:
    bool Write() const;

    QString path_;
    std::vector<std::pair<QString, ResumePoint>> entries_;  // oldest first
};

}  // namespace halvio
