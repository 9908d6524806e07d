/*
 * Holds the bookmarks in memory as one list per lecture and rewrites the whole JSON file after a
 * change. The constructor loads that file, dropping unusable entries. Add, Rename and Remove edit
 * a lecture's list, move the lecture to the back with Touch and then call Write. The order of
 * lectures thus records how recently each was changed, and when there are too many, those at the
 * front go first.
 */
#include "player/app/bookmark_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "platform/paths.h"

namespace halvio {

namespace {

// kMaxLectures full lectures with long names would be far more; a store this large is not ours.
constexpr qint64 kMaxStoreBytes = qint64(16) << 20;

// Stable, so bookmarks at one position keep their order from the file, which is the order Add gave
// them.
void SortByPosition(std::vector<Bookmark>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Bookmark& a, const Bookmark& b) { return a.positionMs < b.positionMs; });
}

}  // namespace

CBookmarkStore::CBookmarkStore(QString filePath) : path_(std::move(filePath)) {
    QFile file(path_);
    // A missing file has size 0 and fails to open, which leaves the store empty.
    if (file.size() > kMaxStoreBytes || !file.open(QIODevice::ReadOnly)) return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject() || doc.object().value("version").toInt() != 1) return;
    for (const QJsonValue& v : doc.object().value("lectures").toArray()) {
        const QJsonObject o = v.toObject();
        const QString key = o.value("key").toString();
        // Find sees the lectures loaded so far, so the first entry of a repeated key wins.
        if (key.isEmpty() || Find(key)) continue;
        std::vector<Bookmark> list;
        for (const QJsonValue& b : o.value("bookmarks").toArray()) {
            const QJsonObject m = b.toObject();
            // A missing or non-numeric position becomes -1 and is dropped by the next check.
            const int position = m.value("position").toInt(-1);
            if (position < 0 || int(list.size()) >= kMaxBookmarks) continue;
            list.push_back({m.value("name").toString().left(kMaxNameChars), position,
                            std::max(0, m.value("page").toInt())});
        }
        // Add's binary search needs the list sorted.
        SortByPosition(list);
        lectures_.emplace_back(key, std::move(list));
    }
    if (lectures_.size() > size_t(kMaxLectures))
        lectures_.erase(lectures_.begin(), lectures_.end() - kMaxLectures);
}

QString CBookmarkStore::DefaultFilePath() {
    const QString folder = UserStateFolder();
    return folder.isEmpty() ? QString() : folder + "/bookmarks.json";
}

// The pointer leads into lectures_, and Touch moves those elements, so callers finish with it
// before calling Touch.
std::vector<Bookmark>* CBookmarkStore::Find(const QString& key) {
    for (auto& [k, list] : lectures_)
        if (k == key) return &list;
    return nullptr;
}

std::vector<Bookmark> CBookmarkStore::List(const QString& key) const {
    for (const auto& [k, list] : lectures_)
        if (k == key) return list;
    return {};
}

void CBookmarkStore::Touch(const QString& key) {
    auto it = std::find_if(lectures_.begin(), lectures_.end(), [&](const auto& e) { return e.first == key; });
    if (it == lectures_.end()) {
        lectures_.emplace_back(key, std::vector<Bookmark>{});
    } else {
        // Moves this lecture to the back and keeps the others in order: touching A in A, B, C
        // gives B, C, A.
        std::rotate(it, it + 1, lectures_.end());
    }
    if (lectures_.size() > size_t(kMaxLectures))
        lectures_.erase(lectures_.begin(), lectures_.end() - kMaxLectures);
}

int CBookmarkStore::Add(const QString& key, Bookmark bookmark) {
    if (key.isEmpty()) return -1;
    // Creates the lecture if needed and puts it last, which is why back() is the right list.
    Touch(key);
    std::vector<Bookmark>& list = lectures_.back().second;
    if (int(list.size()) >= kMaxBookmarks) return -1;
    bookmark.name = bookmark.name.left(kMaxNameChars);
    bookmark.positionMs = std::max(0, bookmark.positionMs);
    // After those at the same position, so that the newest of them comes last.
    const auto at = std::upper_bound(list.begin(), list.end(), bookmark.positionMs,
                                     [](int ms, const Bookmark& b) { return ms < b.positionMs; });
    // Taken before the insertion invalidates the iterator. With positions 1000, 2000, 2000, a new
    // 2000 gets index 3.
    const int index = int(at - list.begin());
    list.insert(at, std::move(bookmark));
    Write();
    return index;
}

bool CBookmarkStore::Rename(const QString& key, int index, const QString& name) {
    std::vector<Bookmark>* list = Find(key);
    if (!list || index < 0 || index >= int(list->size())) return false;
    (*list)[size_t(index)].name = name.left(kMaxNameChars);
    Touch(key);
    // False here means the new name is held in memory but did not reach the file.
    return Write();
}

bool CBookmarkStore::Remove(const QString& key, int index) {
    std::vector<Bookmark>* list = Find(key);
    if (!list || index < 0 || index >= int(list->size())) return false;
    list->erase(list->begin() + index);
    Touch(key);
    return Write();
}

bool CBookmarkStore::Write() {
    // Without a path the bookmarks last only as long as this object.
    if (path_.isEmpty()) return written_ = false;
    QJsonArray lectures;
    for (const auto& [key, list] : lectures_) {
        // Remove can leave a lecture with no bookmarks; it stays in memory but is not saved.
        if (list.empty()) continue;
        QJsonArray bookmarks;
        for (const Bookmark& b : list)
            bookmarks.append(QJsonObject{{"name", b.name}, {"position", b.positionMs}, {"page", b.page}});
        lectures.append(QJsonObject{{"key", key}, {"bookmarks", bookmarks}});
    }
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{"version", 1}, {"lectures", lectures}}).toJson(QJsonDocument::Compact);
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // A link in the store's place is replaced, never written through.
    return written_ = ReplaceFile(path_, bytes);
}

}  // namespace halvio
