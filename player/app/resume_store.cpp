/*
 * Loads the resume points from JSON once, in the constructor, and then works on the vector in
 * memory; a change by Remember or Forget rewrites the whole file through Write. The vector's order
 * is its age order: a key occurs once, a renewed one moves to the back, and trimming cuts from the
 * front. LectureKey supplies the keys and shares its last result across the process under a mutex.
 * The entries have no lock, so one store must not be used from two threads at once.
 */
#include "player/app/resume_store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <mutex>

#include "platform/paths.h"

namespace halvio {

namespace {

constexpr qint64 kMiB = qint64(1) << 20;
// A store of kMaxLectures entries is about 60 KB; anything far larger is not ours.
constexpr qint64 kMaxStoreBytes = 4 * kMiB;

// The size and a hash of the first and last MiB.
QString HashKey(const QString& archivePath) {
    // At most 2 MiB are read, however large the archive is. Any failure gives an empty key, which
    // Remember refuses.
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray head = file.read(kMiB);
    // A short read must not yield a key, or the same archive would get another one next time. An
    // empty file passes with 0 bytes.
    if (head.size() != std::min(size, kMiB)) return QString();
    hash.addData(head);
    if (size > kMiB) {
        // Keeps the tail from overlapping the head. At 1.5 MiB the tail starts at 1 MiB and is 0.5
        // MiB long; at 5 MiB it starts at 4 MiB.
        const qint64 tailStart = std::max(kMiB, size - kMiB);
        if (!file.seek(tailStart)) return QString();
        const QByteArray tail = file.read(size - tailStart);
        if (tail.size() != size - tailStart) return QString();
        hash.addData(tail);
    }
    return QString::number(size) + '-' + QString::fromLatin1(hash.result().toHex());
}

}  // namespace

CResumeStore::CResumeStore(QString filePath) : path_(std::move(filePath)) {
    QFile file(path_);
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (file.size() > kMaxStoreBytes || !file.open(QIODevice::ReadOnly)) return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject() || doc.object().value("version").toInt() != 1) return;
    for (const QJsonValue& v : doc.object().value("lectures").toArray()) {
        const QJsonObject o = v.toObject();
        const QString key = o.value("key").toString();
        // The default -1 tells a missing or non-numeric position from a stored 0; such an entry is
        // skipped, while a bad page or length just becomes 0.
        const int position = o.value("position").toInt(-1);
        if (key.isEmpty() || position < 0) continue;
        ResumePoint point{position, std::max(0, o.value("page").toInt()),
                          std::max(0, o.value("length").toInt())};
        // The later of two equal keys wins and takes the later place: A, B, A loads as B, A.
        auto same =
            std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
        if (same != entries_.end()) entries_.erase(same);
        entries_.emplace_back(key, point);
    }
    // The front holds the oldest: of 503 entries the first 3 go.
    if (entries_.size() > size_t(kMaxLectures))
        entries_.erase(entries_.begin(), entries_.end() - kMaxLectures);
}

QString CResumeStore::DefaultFilePath() {
    // With no state folder the path is empty, so Write returns false and the points last only as
    // long as the object.
    const QString folder = UserStateFolder();
    return folder.isEmpty() ? QString() : folder + "/resume.json";
}

QString CResumeStore::LectureKey(const QString& archivePath) {
    // Several parts ask for the key of the lecture just opened; the archive is hashed once while
    // its path, size and time stay the same.
    struct Known {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        QString key;
    };
    static std::mutex lock;
    static Known known;
    const QFileInfo info(archivePath);
    if (!info.isFile()) return QString();
    {
        // The lock is let go before hashing, so a slow read holds up no other caller. Two threads
        // may then hash the same archive, and the last to finish is remembered.
        std::lock_guard<std::mutex> guard(lock);
        if (known.path == info.absoluteFilePath() && known.size == info.size() &&
            known.modified == info.lastModified())
            return known.key;
    }
    QString key = HashKey(archivePath);
    // A failure is not remembered, so the next call tries the file again.
    if (!key.isEmpty()) {
        std::lock_guard<std::mutex> guard(lock);
        known = {info.absoluteFilePath(), info.size(), info.lastModified(), key};
    }
    return key;
}

std::optional<ResumePoint> CResumeStore::Find(const QString& key) const {
    // An empty key finds nothing, since neither the constructor nor Remember admits one;
    // CResumeTracker::LectureOpened passes its key here unchecked.
    for (const auto& [k, point] : entries_)
        if (k == key) return point;
    return std::nullopt;
}

bool CResumeStore::Remember(const QString& key, const ResumePoint& point) {
    if (key.isEmpty()) return false;
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    if (same != entries_.end()) entries_.erase(same);
    entries_.emplace_back(key, point);
    if (entries_.size() > size_t(kMaxLectures))
        entries_.erase(entries_.begin(), entries_.end() - kMaxLectures);
    return Write();
}

bool CResumeStore::Forget(const QString& key) {
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
    // An unknown key counts as success and leaves the file untouched.
    if (same == entries_.end()) return true;
    entries_.erase(same);
    return Write();
}

bool CResumeStore::Write() const {
    if (path_.isEmpty()) return false;
    QJsonArray lectures;
    for (const auto& [key, point] : entries_)
        lectures.append(QJsonObject{
            {"key", key}, {"position", point.positionMs}, {"page", point.page}, {"length", point.lengthMs}});
    // The version must match the constructor's check, or the next start takes the store for empty.
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{"version", 1}, {"lectures", lectures}}).toJson(QJsonDocument::Compact);
    // The folder may not exist yet at the first write.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // A link in the store's place is replaced, never written through.
    return ReplaceFile(path_, bytes);
}

}  // namespace halvio
