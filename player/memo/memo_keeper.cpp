/*
 * Copies the text of an open memo on the UI thread and leaves rebuilding it, turning it into RTF
 * and writing it to a second thread. Changed marks the memo dirty and starts the timer; KeepNow
 * takes a snapshot through cache_ and queues it as a Job; Run writes that job and signals done_,
 * for which Flush waits. Watch ties the cache to one document at a time and restarts the idle walk
 * that PrepareSome carries on. The two threads share queue_, busy_ and quit_, which need mutex_;
 * the timers, the cache and the observer stay with the UI thread.
 */
#include "player/memo/memo_keeper.h"

#include <QAbstractTextDocumentLayout>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "platform/paths.h"
#include "player/richtext/rtf_writer.h"

namespace halvio {

// Positions are those after the change. The end counts as inside: for position 10 and length 5 a
// block starting at 15 is dropped too, which costs no more than another walk.
void SnapshotCache::Invalidate(const QTextDocument& document, int position, int length) {
    for (QTextBlock b = document.findBlock(position); b.isValid() && b.position() <= position + length;
         b = b.next())
        blocks_.erase(b.fragmentIndex());
}

const SnapshotCache::Entry& SnapshotCache::Walk(const QTextBlock& block) {
    Entry& e = blocks_[block.fragmentIndex()];
    // A block seen for the first time gets an empty entry from the lookup above. Its null runs
    // mark it as unwalked, since its revision of 0 could equal the block's own.
    if (e.runs && e.revision == block.revision()) return e;
    auto runs = std::make_shared<std::vector<MemoSnapshot::Run>>();
    // Fragments follow each other: their positions are summed rather than looked up.
    int at = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // Two plain characters followed by three bold ones give the runs {0, 2} and {2, 3}.
        runs->push_back({at, f.length(), f.charFormatIndex()});
        at += f.length();
    }
    e = {block.revision(), block.blockFormatIndex(), block.charFormatIndex(), block.text(), std::move(runs)};
    ++walked_;
    return e;
}

int SnapshotCache::Prepare(const QTextDocument& document, int from, const QDeadlineTimer& deadline) {
    for (QTextBlock block = document.findBlock(from); block.isValid(); block = block.next()) {
        // Checked between blocks, so one long block may overrun the slice. The position returned
        // is that of the first block not yet walked.
        if (deadline.hasExpired()) return block.position();
        Walk(block);
    }
    return -1;
}

MemoSnapshot TakeSnapshot(const QTextDocument& document, SnapshotCache* cache) {
    MemoSnapshot s;
    s.formats = document.allFormats();
    s.defaultFont = document.defaultFont();
    // Pictures are rare: their formats are found once, not asked of every run.
    std::vector<bool> picture(size_t(s.formats.size()), false);
    bool anyPicture = false;
    for (qsizetype i = 0; i < s.formats.size(); ++i)
        anyPicture |= (picture[size_t(i)] = s.formats[i].isImageFormat());
    s.blocks.reserve(size_t(document.blockCount()));
    SnapshotCache once;
    SnapshotCache& walker = cache ? *cache : once;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const SnapshotCache::Entry& e = walker.Walk(block);
        // Copied before the Clear below, which destroys the entry e refers to; the copy keeps the
        // runs alive through its shared pointer.
        MemoSnapshot::Block b{e.blockFormat, e.charFormat, e.text, e.runs};
        if (!cache) walker.Clear();
        if (anyPicture)
            for (const MemoSnapshot::Run& r : *b.runs)
                if (r.format >= 0 && size_t(r.format) < picture.size() && picture[size_t(r.format)]) {
                    const QString name = s.formats[r.format].toImageFormat().name();
                    // Fetched here because the writer thread has the snapshot alone and must not
                    // touch the editor's document.
                    s.images.emplace_back(name, document.resource(QTextDocument::ImageResource, QUrl(name)));
                }
        s.blocks.push_back(std::move(b));
    }
    return s;
}

void RebuildDocument(const MemoSnapshot& s, QTextDocument& document) {
    document.setDefaultFont(s.defaultFont);
    for (const auto& [name, image] : s.images)
        if (image.isValid()) document.addResource(QTextDocument::ImageResource, QUrl(name), image);
    const auto format = [&s](int i) { return i >= 0 && i < s.formats.size() ? s.formats[i] : QTextFormat(); };
    QTextCursor c(&document);
    c.beginEditBlock();
    bool first = true;
    for (const MemoSnapshot::Block& b : s.blocks) {
        const QTextBlockFormat bf = format(b.blockFormat).toBlockFormat();
        const QTextCharFormat cf = format(b.charFormat).toCharFormat();
        // An empty document already has one block. It takes the first block's formats; inserting
        // one instead would put an empty paragraph ahead of the text.
        if (first) {
            c.setBlockFormat(bf);
            c.setBlockCharFormat(cf);
            first = false;
        } else {
            c.insertBlock(bf, cf);
        }
        if (b.runs)
            for (const MemoSnapshot::Run& r : *b.runs)
                c.insertText(b.text.mid(r.position, r.length), format(r.format).toCharFormat());
    }
    c.endEditBlock();
}

CMemoKeeper::CMemoKeeper(std::function<QTextDocument*()> document, QObject* parent, int delayMs)
    : QObject(parent), document_(std::move(document)) {
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(delayMs);
    connect(timer_, &QTimer::timeout, this, &CMemoKeeper::KeepNow);
    // Between the window's events, whenever it has none waiting.
    prepare_ = new QTimer(this);
    prepare_->setInterval(0);
    connect(prepare_, &QTimer::timeout, this, &CMemoKeeper::PrepareSome);
    thread_ = std::thread([this] { Run(); });
}

// A job already queued is still written before the thread ends, but a change still waiting for the
// timer is not taken: call Flush first to keep it.
CMemoKeeper::~CMemoKeeper() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void CMemoKeeper::KeepAt(const QString& path) {
    // Set before Watch, which starts the idle walk only when there is a path. For a document
    // already watched Watch returns at once, so an unfinished walk is resumed here.
    path_ = path;
    dirty_ = false;
    timer_->stop();
    if (path_.isEmpty()) {
        prepare_->stop();
        return;
    }
    Watch(document_ ? document_() : nullptr);
    if (!prepared()) prepare_->start();
}

bool CMemoKeeper::pending() const { return dirty_; }

bool CMemoKeeper::prepared() const { return !watched_ || prepareFrom_ < 0; }

void CMemoKeeper::PrepareSome() {
    if (!path_.isEmpty() && watched_ && prepareFrom_ >= 0)
        prepareFrom_ =
            cache_.Prepare(*watched_, prepareFrom_, QDeadlineTimer(kPrepareSliceMs, Qt::PreciseTimer));
    if (path_.isEmpty() || prepared()) prepare_->stop();
}

void CMemoKeeper::Watch(QTextDocument* document) {
    if (document == watched_) return;
    disconnect(watching_);
    // Entries are keyed by fragment index, which means nothing in another document.
    cache_.Clear();
    watched_ = document;
    prepareFrom_ = -1;
    prepare_->stop();
    if (!document) return;
    // A document tells its changes only once it has a layout (an editor's always has one; made
    // here, it lays the whole document out).
    document->documentLayout();
    watching_ = connect(document, &QTextDocument::contentsChange, this,
                        [this, document](int position, int removed, int added) {
                            // The resume point moves with the text but never before the edit. With
                            // prepareFrom_ at 100, replacing 10 characters at 40 by 3 gives 93;
                            // removing 20 at 95 gives 95, not 80. A finished walk (-1) stays
                            // finished.
                            cache_.Invalidate(*document, position, added);
                            if (prepareFrom_ > position)
                                prepareFrom_ = std::max(position, prepareFrom_ - removed + added);
                        });
    prepareFrom_ = 0;
    if (!path_.isEmpty()) prepare_->start();
}

void CMemoKeeper::Changed() {
    if (path_.isEmpty()) return;
    Watch(document_ ? document_() : nullptr);
    dirty_ = true;
    if (!timer_->isActive()) timer_->start();
}

void CMemoKeeper::KeepNow() {
    timer_->stop();
    if (!dirty_ || path_.isEmpty()) return;
    QTextDocument* doc = document_ ? document_() : nullptr;
    // dirty_ stays set here, and the next Changed starts the timer again.
    if (!doc) return;
    dirty_ = false;
    // A document not watched since its last change cannot use what was walked before.
    if (doc != watched_) Watch(doc);
    // The job has its own copy of the path, as KeepAt may change path_ while the writer is at
    // work.
    Job job{path_, nullptr, {}};
    if (doc->rootFrame()->childFrames().isEmpty()) {
        job.snapshot = std::make_shared<const MemoSnapshot>(TakeSnapshot(*doc, &cache_));
        // The snapshot walked whatever the idle walk had left.
        prepareFrom_ = -1;
        prepare_->stop();
    } else {
        job.rtf = WriteRtf(*doc, RtfText::Unicode);  // tables, which a snapshot would flatten
    }
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        queue_.push_back(std::move(job));
    }
    wake_.notify_all();
}

void CMemoKeeper::Flush() {
    KeepNow();
    std::unique_lock lock(mutex_);
    // The queue is already empty while its job is being written, hence busy_ as well. A failed
    // write ends the wait too, and the observer hears of it later, from the event loop.
    done_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void CMemoKeeper::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        // Testing the queue rather than quit_ lets a last job through.
        if (queue_.empty()) return;  // quitting with nothing left to write
        Job job = std::move(queue_.front());
        queue_.clear();
        busy_ = true;
        // Released for the slow part, so that KeepNow can queue the next job without waiting for
        // the disk.
        lock.unlock();

        QByteArray bytes = std::move(job.rtf);
        if (job.snapshot) {
            QTextDocument doc;
            RebuildDocument(*job.snapshot, doc);
            bytes = WriteRtf(doc, RtfText::Unicode);
        }
        QDir().mkpath(QFileInfo(job.path).absolutePath());
        const bool ok = ReplaceFile(job.path, bytes);
        const qint64 size = bytes.size();
        QMetaObject::invokeMethod(
            this,
            [this, size, ok] {
                if (observer_) observer_(size, ok);
            },
            Qt::QueuedConnection);

        lock.lock();
        busy_ = false;
        done_.notify_all();
    }
}

}  // namespace halvio
