#pragma once

// The student's bookmarks: per lecture, by the archive's identity (CResumeStore::LectureKey), a
// list of named moments, kept in one JSON file beside the resume points
// (UserStateFolder()/bookmarks.json). Every change replaces the file at once and atomically, so
// that a player killed at any moment loses no bookmark it showed. A file that cannot be read as a
// store counts as empty; the store holds at most kMaxLectures lectures of kMaxBookmarks each.

#include <QString>

#include <utility>
#include <vector>

namespace halvio {

struct Bookmark {
    QString name;
    int positionMs = 0;
    int page = 0;  // 0-based
    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

class CBookmarkStore {
public:
    static constexpr int kMaxLectures = 500;
    static constexpr int kMaxBookmarks = 1000;
    static constexpr int kMaxNameChars = 200;

    explicit CBookmarkStore(QString filePath);
    static QString DefaultFilePath();

    // The lecture's bookmarks in the order of their positions.
    std::vector<Bookmark> List(const QString& key) const;
    // Adds a bookmark (its name cut to kMaxNameChars) and writes the store; returns its index in
    // List, or -1 when nothing was kept (no key, or the lecture holds kMaxBookmarks).
    int Add(const QString& key, Bookmark bookmark);
    bool Rename(const QString& key, int index, const QString& name);
    bool Remove(const QString& key, int index);

    // Whether the last write reached the file.
    bool written() const { return written_; }
    const QString& filePath() const { return path_; }

private:
    std::vector<Bookmark>* Find(const QString& key);
    void Touch(const QString& key);
    bool Write();

    QString path_;
    std::vector<std::pair<QString, std::vector<Bookmark>>> lectures_;  // least recently changed first
    bool written_ = true;
};

}  // namespace halvio
