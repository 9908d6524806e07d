#pragma once

// Keeps a memo in a file of its own without holding the window: at most kKeepDelayMs after a
// change the text is taken from the editor's document (a copy of its characters and format
// indexes, which costs the UI thread well under a millisecond per 100 KB), and a writer thread
// rebuilds it, writes it as RTF and puts it in place with ReplaceFile, so that the file is always
// a whole memo, old or new. The timer starts at the first change after a write and is not pushed
// back by later ones: a student who never stops typing is kept all the same.
//
// UI thread only, but for the writer thread it owns.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextFormat>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class QTextDocument;
class QTimer;

namespace halvio {

// What a document holds, taken apart from it: its characters (document positions index them) and,
// per block and per run of one format, indexes into the format list; the pictures the text names.
struct MemoSnapshot {
    struct Run {
        int position = 0;
        int length = 0;
        int format = 0;
    };
    // Run positions count from the block's start; blocks that did not change share their runs
    // with the snapshot before.
    struct Block {
        int blockFormat = 0;
        int charFormat = 0;
        int position = 0;
        std::shared_ptr<const std::vector<Run>> runs;
    };
    QString text;
    QList<QTextFormat> formats;
    std::vector<Block> blocks;
    std::vector<std::pair<QString, QVariant>> images;
    QFont defaultFont;
};
// The runs of the blocks a snapshot walked, by block (its fragment index, stable while it
// lives), so that the next snapshot walks only the blocks that changed since: Invalidate must
// see every contentsChange of the document.
class SnapshotCache {
public:
    void Invalidate(const QTextDocument& document, int position, int length);
    void Clear() { blocks_.clear(); }

private:
    friend MemoSnapshot TakeSnapshot(const QTextDocument&, SnapshotCache*);
    struct Runs {
        int revision = 0;
        std::shared_ptr<const std::vector<MemoSnapshot::Run>> runs;
    };
    std::unordered_map<int, Runs> blocks_;
};
MemoSnapshot TakeSnapshot(const QTextDocument& document, SnapshotCache* cache = nullptr);
// Fills an empty document with what the snapshot holds.
void RebuildDocument(const MemoSnapshot& snapshot, QTextDocument& document);

class CMemoKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kKeepDelayMs = 3000;

    // document() is asked for the document to keep each time (an editor may change documents).
    explicit CMemoKeeper(std::function<QTextDocument*()> document, QObject* parent = nullptr,
                         int delayMs = kKeepDelayMs);
    ~CMemoKeeper() override;

    // Where the memo goes from now on; empty: nowhere (what is pending is dropped).
    void KeepAt(const QString& path);
    const QString& path() const { return path_; }
    // The document changed: it is kept within the delay.
    void Changed();
    // Takes what is pending now and waits until it is written. Nothing pending: nothing to do.
    void Flush();
    // The timer's handler, public so that tests need not wait for the timer.
    void KeepNow();
    bool pending() const;
    QTimer* timer() const { return timer_; }

    // Called on the UI thread after each write with the bytes written (false: it failed).
    void SetKeptObserver(std::function<void(qint64 bytes, bool ok)> observer) {
        observer_ = std::move(observer);
    }

private:
    struct Job {
        QString path;
        std::shared_ptr<const MemoSnapshot> snapshot;
    };
    void Run();

    // The document watched for the snapshot cache.
    void Watch(QTextDocument* document);

    std::function<QTextDocument*()> document_;
    QPointer<QTextDocument> watched_;
    QMetaObject::Connection watching_;
    SnapshotCache cache_;
    QString path_;
    QTimer* timer_ = nullptr;
    bool dirty_ = false;
    std::function<void(qint64, bool)> observer_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<Job> queue_;  // at most one waiting: a newer snapshot replaces it
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace halvio
