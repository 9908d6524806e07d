#pragma once

// Keeps a memo in a file of its own without holding the window: at most kKeepDelayMs after a
// change the text is taken from the editor's document (per paragraph its characters and its runs
// of one format), and a writer thread rebuilds it, writes it as RTF and puts it in place with
// ReplaceFile, so that the file is always a whole memo, old or new. The timer starts at the first
// change after a write and is not pushed back by later ones: a student who never stops typing is
// kept all the same.
//
// Walking the paragraphs is what costs (some 5 ms for a memo of 1 MB): those that did not change
// since are taken from what was walked before (which holds a copy of the text), and a memo that
// opens is walked while the window is idle, a slice at a time, so that even the first keep walks
// only what changed. A keep before that walk is done walks the rest itself. A snapshot holds
// paragraphs only: a memo with a table (rare in a memo) is written whole at the keep instead, on
// the UI thread, so that its tables are kept as tables.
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

class QDeadlineTimer;
class QTextBlock;
class QTextDocument;
class QTimer;

namespace halvio {

// What a document holds, taken apart from it: per block its characters and, per run of one format,
// indexes into the format list; the pictures the text names.
struct MemoSnapshot {
    struct Run {
        int position = 0;
        int length = 0;
        int format = 0;
    };
    // Run positions index the block's text (without its paragraph end). Blocks that did not change
    // share their text and runs with the snapshot before.
    struct Block {
        int blockFormat = 0;
        int charFormat = 0;
        QString text;
        std::shared_ptr<const std::vector<Run>> runs;
    };
    QList<QTextFormat> formats;
    std::vector<Block> blocks;
    std::vector<std::pair<QString, QVariant>> images;
    QFont defaultFont;
};
// What a snapshot walked, by block (its fragment index, stable while it lives), so that the next
// snapshot walks only the blocks that changed since: Invalidate must see every contentsChange of
// the document from the first walk on.
class SnapshotCache {
public:
    void Invalidate(const QTextDocument& document, int position, int length);
    void Clear() { blocks_.clear(); }
    // Walks the blocks not walked yet from the one at position from on, until the deadline or the
    // document's end. Returns where to go on, or -1 at the end.
    int Prepare(const QTextDocument& document, int from, const QDeadlineTimer& deadline);
    // How many blocks were walked in all, for tests and benchmarks.
    qint64 walked() const { return walked_; }

private:
    friend MemoSnapshot TakeSnapshot(const QTextDocument&, SnapshotCache*);
    struct Entry {
        int revision = 0;
        int blockFormat = 0;
        int charFormat = 0;
        QString text;
        std::shared_ptr<const std::vector<MemoSnapshot::Run>> runs;
    };
    // The block's entry, walked now unless it is known and unchanged.
    const Entry& Walk(const QTextBlock& block);
    std::unordered_map<int, Entry> blocks_;
    qint64 walked_ = 0;
};
MemoSnapshot TakeSnapshot(const QTextDocument& document, SnapshotCache* cache = nullptr);
// Fills an empty document with what the snapshot holds.
void RebuildDocument(const MemoSnapshot& snapshot, QTextDocument& document);

class CMemoKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kKeepDelayMs = 3000;
    // The walk of a memo that opened takes this much of the UI thread at a time.
    static constexpr int kPrepareSliceMs = 1;

    // document() is asked for the document to keep each time (an editor may change documents).
    explicit CMemoKeeper(std::function<QTextDocument*()> document, QObject* parent = nullptr,
                         int delayMs = kKeepDelayMs);
    ~CMemoKeeper() override;

    // Where the memo goes from now on; empty: nowhere (what is pending is dropped). With a path,
    // the document is walked for the first keep while the window is idle.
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
    // Whether the document's walk for the first keep is done (changes since are walked by the
    // keep, as always).
    bool prepared() const;
    const SnapshotCache& cache() const { return cache_; }

    // Called on the UI thread after each write with the bytes written (false: it failed).
    void SetKeptObserver(std::function<void(qint64 bytes, bool ok)> observer) {
        observer_ = std::move(observer);
    }

private:
    struct Job {
        QString path;
        std::shared_ptr<const MemoSnapshot> snapshot;
        QByteArray rtf;  // written as it is when there is no snapshot
    };
    void Run();

    // The document watched for the snapshot cache.
    void Watch(QTextDocument* document);
    // One slice of the walk of a document that opened.
    void PrepareSome();

    std::function<QTextDocument*()> document_;
    QPointer<QTextDocument> watched_;
    QMetaObject::Connection watching_;
    SnapshotCache cache_;
    // Where the walk goes on, moved with the edits made meanwhile; -1: done. (A cursor would
    // lay the document out up to where it is placed.)
    int prepareFrom_ = -1;
    QTimer* prepare_ = nullptr;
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
