#include "kob/kob_archiver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSet>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "kob/kob_format.h"
#include "kob/kob_reader.h"
#include "platform/codepage.h"
#include "platform/message_sink.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace halvio {

namespace {

constexpr qint64 kBlockSize = CKOBReader::kBlockSize;

std::unique_ptr<char[]> NewBlock() { return std::unique_ptr<char[]>(new (std::nothrow) char[kBlockSize]); }

QByteArray NativePath(const QString& path) { return QFile::encodeName(path); }

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Makes folder a real directory: a symbolic link there is replaced, an existing directory used.
bool EnsureFolder(const QString& folder, QString* error) {
    namespace fs = std::filesystem;
    const fs::path path(NativePath(folder).toStdString());
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec))) fs::remove(path, ec);
    ec.clear();
    fs::create_directory(path, ec);
    if (ec) {
        *error = QString::fromLocal8Bit(ec.message());
        return false;
    }
    if (!fs::is_directory(fs::symlink_status(path, ec))) {
        *error = SystemText(ENOTDIR);
        return false;
    }
    return true;
}

// A name fit for a field: one plain component (or, for a member, components joined by
// backslashes) that survives the trip to CP949 and back and fits.
bool EncodeName(const QString& name, int maxBytes, QByteArray* bytes, bool withFolders = false) {
    if (!withFolders && !IsPlainComponent(name)) return false;
    const std::string cp949 = QStringToCp949(name);
    if (Cp949ToQString(cp949) != name || static_cast<int>(cp949.size()) > maxBytes) return false;
    *bytes = QByteArray(cp949.data(), static_cast<qsizetype>(cp949.size()));
    return true;
}

QString BareName(const QString& path) { return path.mid(path.lastIndexOf('/') + 1); }

// A stored member name split into its folders and file name (backslashes or slashes between
// them); empty when a part is not a plain component or the name starts at a drive.
QStringList MemberParts(const QString& name) {
    QString n = name;
    n.replace('\\', '/');
    const QStringList parts = n.split('/');
    if (!std::all_of(parts.begin(), parts.end(), IsPlainComponent)) return {};
    const QString& first = parts.first();
    if (parts.size() > 1 && first.size() == 2 && first[1] == ':') return {};
    return parts;
}

// Makes each folder of parts below folder a real directory: a link or file in the way is replaced,
// so that nothing is written outside folder. The directories made are added to made.
bool EnsureSubfolders(const QString& folder, const QStringList& parts, std::vector<QByteArray>* made,
                      QString* at, QString* error) {
    namespace fs = std::filesystem;
    QString path = folder;
    for (const QString& part : parts) {
        path += '/' + part;
        const fs::path native(NativePath(path).toStdString());
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(native, ec);
        if (fs::is_directory(status)) continue;
        if (fs::exists(status)) fs::remove(native, ec);
        ec.clear();
        if (!fs::create_directory(native, ec)) {
            *at = path;
            *error = ec ? QString::fromLocal8Bit(ec.message()) : SystemText(EEXIST);
            return false;
        }
        made->push_back(NativePath(path));
    }
    return true;
}

}  // namespace

struct CKOBArchiver::Entry {
    QString path;     // the input file
    QString source;   // what is stored: the input, or its compressed temporary copy
    QByteArray name;  // stored bare name, CP949
    std::unique_ptr<QTemporaryFile> compressed;
};

CKOBArchiver::CKOBArchiver() = default;

void CKOBArchiver::Message(const QString& text) const { (sink_ ? *sink_ : ProcessMessageSink()).Show(text); }

void CKOBArchiver::Post(unsigned message, quintptr wParam) const {
    PostWindowMessage(notify_.data(), message, wParam, 0);
}

void CKOBArchiver::Breathe() const {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // The quit request was taken by our pump; ask again so that the caller's own loop ends too.
    if (!PumpWaitingMessages())
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// --- packing -------------------------------------------------------------------------------------

bool CKOBArchiver::CompressFile(const QString& source, const QString& target) const {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        Message(QStringLiteral("File Open Error"));
        return false;
    }
    gzFile out = gzopen(NativePath(target).constData(), "wb");
    if (!out) {
        Message(QStringLiteral("File Write Error"));
        return false;
    }
    gzbuffer(out, static_cast<unsigned>(kBlockSize));
    std::unique_ptr<char[]> block = NewBlock();
    bool ok = block != nullptr;
    if (!ok) Message(QStringLiteral("memory"));
    while (ok) {
        const qint64 n = in.read(block.get(), kBlockSize);
        if (n < 0) {
            Message(QStringLiteral("File read error"));
            ok = false;
        } else if (n == 0) {
            break;
        } else if (gzwrite(out, block.get(), static_cast<unsigned>(n)) != static_cast<int>(n)) {
            Message(QStringLiteral("File Write Error"));
            ok = false;
        }
    }
    if (gzclose(out) != Z_OK && ok) {
        Message(QStringLiteral("File Write Error"));
        ok = false;
    }
    return ok;
}

bool CKOBArchiver::WriteArchive(const std::vector<Entry>& entries, const QString& archivePath,
                                const QByteArray& folderName) {
    QFile archive(archivePath);
    if (!archive.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        Message(archivePath + ' ' + archive.errorString());
        return false;
    }
    const auto write = [&](const char* data, qint64 size) {
        if (archive.write(data, size) == size) return true;
        Message(archivePath + ' ' + archive.errorString());
        return false;
    };

    QByteArray header(kKobMagic, kKobMagicSize);
    header += MakeField(folderName, kKobFolderFieldSize);
    PutInt32(&header, static_cast<std::int32_t>(entries.size()));
    if (!write(header.constData(), header.size())) return false;

    std::unique_ptr<char[]> block = NewBlock();
    if (!block) {
        Message(QStringLiteral("memory"));
        return false;
    }
    pumpClock_.invalidate();
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        QFile in(entry.source);
        if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            Message(entry.source + ' ' + in.errorString());
            return false;
        }
        const qint64 size = in.size();
        if (size > INT32_MAX) {
            Message(entry.source + ' ' + SystemText(EFBIG));
            return false;
        }
        QByteArray memberHeader = MakeField(entry.name, kKobNameFieldSize);
        PutInt32(&memberHeader, static_cast<std::int32_t>(size));
        if (!write(memberHeader.constData(), memberHeader.size())) return false;

        qint64 left = size;
        while (left > 0) {
            const qint64 n = in.read(block.get(), std::min(left, kBlockSize));
            if (n <= 0) break;
            if (!write(block.get(), n)) return false;
            left -= n;
        }
        if (left > 0) {
            // The size is already recorded: the member keeps it, its unread part is zeros.
            Message(QStringLiteral("File read error"));
            std::memset(block.get(), 0, static_cast<size_t>(kBlockSize));
            while (left > 0) {
                const qint64 n = std::min(left, kBlockSize);
                if (!write(block.get(), n)) return false;
                left -= n;
            }
        }
        in.close();
        if (entry.compressed) entry.compressed->remove();
        StepDone(static_cast<int>(i), static_cast<int>(entries.size()));
    }
    archive.close();
    return true;
}

int CKOBArchiver::MakeKob(const QStringList& files, const QString& archivePath, const QString& folderName,
                          const QString& root) {
    if (files.isEmpty()) return -1;
    QStringList distinct;
    QSet<QString> seen;
    for (const QString& f : files) {
        const QString key = f.toCaseFolded();
        if (seen.contains(key)) continue;
        seen.insert(key);
        distinct << f;
    }
    if (distinct.size() > INT32_MAX) {
        Message(QStringLiteral("Too many files: at most %1 can be packed").arg(INT32_MAX));
        return -1;
    }
    QByteArray folderBytes;
    if (!EncodeName(folderName, kKobMaxFolderNameBytes, &folderBytes)) {
        Message(QStringLiteral("Invalid folder name: %1").arg(folderName));
        return -1;
    }
    const QDir rootDir(root);
    std::vector<Entry> entries(static_cast<size_t>(distinct.size()));
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        Entry& e = entries[static_cast<size_t>(i)];
        e.path = distinct[i];
        e.source = e.path;
        // Under a root the member keeps the folders between the root and the file.
        QStringList parts{BareName(e.path)};
        if (!root.isEmpty()) {
            const QString relative = rootDir.relativeFilePath(QFileInfo(e.path).absoluteFilePath());
            parts = relative.split('/');
            if (QDir::isAbsolutePath(relative) || parts.contains(QStringLiteral(".."))) {
                Message(QStringLiteral("Not inside the lecture folder %1: %2").arg(root, e.path));
                return -1;
            }
        }
        parts.last() = StoredName(parts.last());
        // Folders are joined by backslashes, as every name inside a lecture is.
        if (!std::all_of(parts.begin(), parts.end(), IsPlainComponent) ||
            !EncodeName(parts.join('\\'), kKobMaxMemberNameBytes, &e.name, true)) {
            const QString shown = root.isEmpty() ? BareName(e.path) : rootDir.relativeFilePath(e.path);
            Message(QStringLiteral("Invalid member name: %1").arg(shown));
            return -1;
        }
    }

    const int count = static_cast<int>(entries.size());
    Post(WM_KOB_RANGE, static_cast<quintptr>(count));
    names_.clear();
    for (Entry& e : entries) {
        names_.push_back(
            Cp949ToQString(std::string_view(e.name.constData(), static_cast<size_t>(e.name.size()))));
        if (!IsCompressedKind(BareName(e.path))) continue;
        // A unique temporary file; QTemporaryFile removes it on every way out of the pack.
        e.compressed = CreateTempFile(QStringLiteral("kob-XXXXXX.gz"));
        if (!e.compressed) {
            // Without a place for the compressed copy the archive cannot be made.
            Message(QStringLiteral("File Write Error"));
            return -1;
        }
        e.source = e.compressed->fileName();
        e.compressed->close();
        // A failed compression leaves no file behind, so the write below fails at this member.
        if (!CompressFile(e.path, e.source)) e.compressed->remove();
    }
    if (!WriteArchive(entries, archivePath, folderBytes)) return -1;
    Post(WM_KOB_DONE, 0);
    return count;
}

int CKOBArchiver::MakeKobDir(const QString& folder, const QString& archivePath, const QString& folderName) {
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists()) return -1;
    // Plain files only: no subfolders, and no FIFOs, sockets or devices (QDir::System).
    const QFileInfoList list =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList files;
    for (const QFileInfo& info : list) files << info.absoluteFilePath();
    return MakeKob(files, archivePath, folderName);
}

// --- unpacking -----------------------------------------------------------------------------------

namespace {

// What one unpack has written, and what it may still write. Every write asks first; a stop is
// kept (stop()) so that the caller can tell it from a failing disk.
class UnpackBudget {
public:
    enum class Stop { None, TooLarge, DiskFull, Cancelled };
    // goOn is asked before every write: false cancels (it may run the event loop).
    UnpackBudget(UnpackLimits limits, QString folder, std::function<bool()> goOn)
        : limits_(std::move(limits)), folder_(std::move(folder)), goOn_(std::move(goOn)) {}

    // Before a member that writes at least size bytes (what one expands to is known only as it is
    // written).
    bool Reserve(qint64 size) {
        if (!GoOn()) return false;
        if (size > limits_.maxBytes - written_) return Halt(Stop::TooLarge);
        sinceCheck_ = 0;
        return DiskKeeps(size);
    }
    // Before n more bytes are written.
    bool Take(qint64 n) {
        if (!GoOn()) return false;
        if (n > limits_.maxBytes - written_) return Halt(Stop::TooLarge);
        if (sinceCheck_ + n >= kCheckEvery) {
            sinceCheck_ = 0;
            if (!DiskKeeps(n)) return false;
        }
        written_ += n;
        sinceCheck_ += n;
        return true;
    }
    Stop stop() const { return stop_; }
    // Native paths of the files this unpack created, to remove them when it does not finish.
    std::vector<QByteArray> created;

private:
    static constexpr qint64 kCheckEvery = qint64(4) << 20;

    bool GoOn() { return stop_ == Stop::None && (!goOn_ || goOn_() || Halt(Stop::Cancelled)); }
    bool Halt(Stop why) {
        if (stop_ == Stop::None) stop_ = why;
        return false;
    }
    bool DiskKeeps(qint64 more) {
        const qint64 free = FreeBytes();
        if (free >= 0 && free - more < limits_.minFreeBytes) return Halt(Stop::DiskFull);
        return true;
    }
    qint64 FreeBytes() const {
        if (limits_.freeBytes) return limits_.freeBytes(folder_);
        struct statvfs st {};
        if (::statvfs(NativePath(folder_).constData(), &st) != 0) return -1;  // unknown: not a stop
        return static_cast<qint64>(st.f_bavail) * static_cast<qint64>(st.f_frsize);
    }

    UnpackLimits limits_;
    QString folder_;
    std::function<bool()> goOn_;
    qint64 written_ = 0;
    qint64 sinceCheck_ = 0;
    Stop stop_ = Stop::None;
};

// An output file of the unpack, always created new: it is created exclusively, and whatever is at
// its path (a file, a hard link, a symbolic link) is unlinked and the creation tried once more, so
// a write can never reach another file. Plain system calls: thousands of small files are written.
// Every write is taken from the unpack's budget.
class OutputFile {
public:
    explicit OutputFile(UnpackBudget* budget) : budget_(budget) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Close(); }

    bool Create(const QString& path) {
        path_ = NativePath(path);
        for (int attempt = 0; attempt < 2; ++attempt) {
            fd_ = ::open(path_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) {
                budget_->created.push_back(path_);
                return true;
            }
            error_ = errno;
            if (error_ != EEXIST || attempt > 0) break;
            ::unlink(path_.constData());
        }
        return false;
    }
    bool Write(const char* data, qint64 size) {
        if (!budget_->Take(size)) return false;
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, static_cast<size_t>(std::min<qint64>(size, SSIZE_MAX)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error_ = n < 0 ? errno : ENOSPC;
                return false;
            }
            data += n;
            size -= n;
            written_ += n;
        }
        return true;
    }
    // Cuts the file back to its first size bytes.
    void Truncate(qint64 size) {
        if (size < written_ && ::ftruncate(fd_, static_cast<off_t>(size)) == 0) written_ = size;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes the file and removes it: a member cut short is not left behind as if it were whole.
    void Remove() {
        Close();
        ::unlink(path_.constData());
    }
    QString errorText() const { return SystemText(error_); }

private:
    UnpackBudget* budget_;
    QByteArray path_;
    int fd_ = -1;
    int error_ = 0;
    qint64 written_ = 0;
};

// Expands a member's data as zlib's gzip file reader does (gzopen "rb", gzread of one block at a
// time, as the expanded files were always made), but fed straight from the archive, so the
// compressed member is never written to disk: a thousand compressed pages written, expanded and
// removed again made a thousand freshly freed inodes, and on a file system that does not reuse
// those at once every file created after them had to walk past them all. What the reader does, it does too:
// data that does not begin with the gzip magic is taken as it is; streams that follow one another are all
// expanded; bytes after a stream that do not begin another are ignored; a stream cut short ends
// the file where its data ends. On corrupt data the reader gives up the output it holds: what it
// had expanded since its last full output buffer, and what the block read in progress had taken.
class GzipExpander {
public:
    GzipExpander() = default;
    GzipExpander(const GzipExpander&) = delete;
    GzipExpander& operator=(const GzipExpander&) = delete;
    ~GzipExpander() {
        if (ready_) inflateEnd(&zs_);
    }

    // False when there is no memory for it.
    bool Init() {
        out_.reset(new (std::nothrow) unsigned char[kChunk]);
        ready_ = out_ && inflateInit2(&zs_, 15 + 16) == Z_OK;
        return ready_;
    }
    void Begin(OutputFile* file) {
        file_ = file;
        mode_ = Mode::Look;
        sawGzip_ = false;
        held_ = -1;
        kept_ = 0;
        ResetChunk();
    }
    // False when the output file refused a write.
    bool Feed(const char* data, qint64 size) {
        auto p = reinterpret_cast<const unsigned char*>(data);
        while (size > 0) {
            switch (mode_) {
                case Mode::Ignore:
                    return true;
                case Mode::Copy:
                    return Keep(p, size);
                case Mode::Look: {
                    if (held_ < 0 && size < 2) {
                        held_ = p[0];
                        return true;
                    }
                    const int b0 = held_ >= 0 ? held_ : p[0];
                    const int b1 = held_ >= 0 ? p[0] : p[1];
                    if (b0 == 0x1f && b1 == 0x8b) {
                        inflateReset(&zs_);
                        mode_ = Mode::Gzip;
                        sawGzip_ = true;
                        if (held_ >= 0) {
                            const unsigned char first = static_cast<unsigned char>(held_);
                            held_ = -1;
                            if (!Inflate(&first, 1)) return false;
                        }
                    } else if (sawGzip_) {
                        mode_ = Mode::Ignore;  // trailing bytes after the last stream
                    } else {
                        mode_ = Mode::Copy;
                        if (held_ >= 0) {
                            const unsigned char first = static_cast<unsigned char>(held_);
                            held_ = -1;
                            if (!Keep(&first, 1)) return false;
                        }
                    }
                    break;
                }
                case Mode::Gzip: {
                    const qint64 used = Inflate(p, size);
                    if (used < 0) return false;
                    p += used;
                    size -= used;
                    break;
                }
            }
        }
        return true;
    }
    // The member's data has ended. False when the output file refused a write.
    bool Finish() {
        if (mode_ == Mode::Look && held_ >= 0 && !sawGzip_) {
            const unsigned char only = static_cast<unsigned char>(held_);
            return Keep(&only, 1);
        }
        if (mode_ == Mode::Gzip) return FlushChunk();  // cut short: what was expanded stays
        return true;
    }

private:
    enum class Mode { Look, Gzip, Copy, Ignore };
    // The reader's buffers: it reads blocks of kRead bytes and expands into an output buffer twice
    // that size.
    static constexpr qint64 kRead = CKOBReader::kBlockSize;
    static constexpr qint64 kChunk = 2 * kRead;

    void ResetChunk() {
        zs_.next_out = out_.get();
        zs_.avail_out = static_cast<uInt>(kChunk);
    }
    bool Keep(const unsigned char* data, qint64 size) {
        kept_ += size;
        return file_->Write(reinterpret_cast<const char*>(data), size);
    }
    bool FlushChunk() {
        const qint64 have = kChunk - zs_.avail_out;
        ResetChunk();
        return have == 0 || Keep(out_.get(), have);
    }
    // Expands from data; returns the bytes used, or -1 when a write failed.
    qint64 Inflate(const unsigned char* data, qint64 size) {
        zs_.next_in = const_cast<unsigned char*>(data);
        zs_.avail_in = static_cast<uInt>(size);
        while (zs_.avail_in > 0) {
            if (zs_.avail_out == 0 && !FlushChunk()) return -1;
            const uInt inBefore = zs_.avail_in, outBefore = zs_.avail_out;
            int ret = inflate(&zs_, Z_NO_FLUSH);
            // Never happens with room on both sides; taken as corrupt rather than spinning.
            if (ret == Z_BUF_ERROR && zs_.avail_in == inBefore && zs_.avail_out == outBefore)
                ret = Z_DATA_ERROR;
            if (ret == Z_STREAM_END) {
                const qint64 used = size - zs_.avail_in;
                mode_ = Mode::Look;
                return FlushChunk() ? used : -1;
            }
            if (ret != Z_OK && ret != Z_BUF_ERROR) {
                // Corrupt data: the chunk in progress is dropped, and so is what the block read in
                // progress had taken. Nothing more is expanded.
                ResetChunk();
                file_->Truncate(kept_ / kRead * kRead);
                mode_ = Mode::Ignore;
                return size;
            }
        }
        return size;
    }

    z_stream zs_{};
    bool ready_ = false;
    std::unique_ptr<unsigned char[]> out_;
    OutputFile* file_ = nullptr;
    Mode mode_ = Mode::Look;
    bool sawGzip_ = false;
    int held_ = -1;    // a first byte waiting for the second of the magic
    qint64 kept_ = 0;  // bytes the reader would have handed out so far
};

}  // namespace

void CKOBArchiver::SetPumpInterval(int ms) { pumpIntervalMs_ = std::max(ms, 0); }

void CKOBArchiver::StepDone(int index, int count) {
    Post(WM_KOB_STEP, static_cast<quintptr>(index));
    // The event loop runs after the first and the last member, and in between once the interval
    // has passed: running it after every one of a thousand small members cost more than the
    // unpacking itself, and the dialog cannot show more than a frame's worth anyway.
    if (index == 0 || index + 1 >= count || !pumpClock_.isValid() ||
        pumpClock_.elapsed() >= pumpIntervalMs_) {
        Breathe();
        pumpClock_.start();
    }
}

namespace {

// The operations running on this thread, innermost last.
thread_local std::vector<CKOBArchiver*> t_running;

QString SizeText(qint64 bytes) {
    const struct {
        qint64 size;
        const char* unit;
    } units[] = {{qint64(1) << 30, "GB"}, {qint64(1) << 20, "MB"}, {qint64(1) << 10, "KB"}};
    for (const auto& u : units) {
        if (bytes < u.size) continue;
        const int decimals = bytes % u.size == 0 ? 0 : 1;
        return QString::number(static_cast<double>(bytes) / static_cast<double>(u.size), 'f', decimals) +
               ' ' + QLatin1String(u.unit);
    }
    return QStringLiteral("%1바이트").arg(bytes);
}

}  // namespace

// While an operation runs: it is one of the running ones, and a quit request of the application
// cancels it. The request goes on to the application, so that its event loop still ends.
class CKOBArchiver::Running : public QObject {
public:
    explicit Running(CKOBArchiver* archiver) : archiver_(archiver) {
        archiver_->cancelled_ = false;
        archiver_->quitRequested_ = false;
        t_running.push_back(archiver_);
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }
    ~Running() override { t_running.erase(std::find(t_running.begin(), t_running.end(), archiver_)); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            archiver_->quitRequested_ = true;
            archiver_->cancelled_ = true;
        }
        return false;
    }

private:
    CKOBArchiver* archiver_;
};

UnpackLimits UnpackLimits::FromSettings() {
    const Settings settings = Settings::Load();
    UnpackLimits limits;
    limits.maxBytes = settings.unpackMaxBytes;
    limits.minFreeBytes = settings.unpackMinFreeBytes;
    return limits;
}

QString UnpackTooLargeMessage(qint64 maxBytes) {
    return QStringLiteral("강의 자료가 너무 커서 풀 수 없습니다. 강의 하나는 %1까지 풀 수 있습니다.")
        .arg(SizeText(maxBytes));
}

QString UnpackDiskFullMessage(qint64 minFreeBytes) {
    return QStringLiteral(
               "디스크 공간이 부족하여 강의 자료를 풀 수 없습니다. 디스크에 %1 이상의 여유 공간이 "
               "남아 있어야 합니다.")
        .arg(SizeText(minFreeBytes));
}

void CKOBArchiver::CancelRunning() {
    for (CKOBArchiver* archiver : t_running) archiver->Cancel();
}

void CKOBArchiver::BreatheIfDue() {
    if (pumpClock_.isValid() && pumpClock_.elapsed() < pumpIntervalMs_) return;
    Breathe();
    pumpClock_.start();
}

QString CKOBArchiver::UnKOB(const QString& archivePath, const QString& destination) {
    const Running running(this);
    CKOBReader reader;
    if (!reader.Open(archivePath)) {
        Message(archivePath + ' ' + reader.errorString());
        return KobFailureString();
    }
    const auto failed = [&](CKOBReader::Status status) {
        if (status == CKOBReader::Status::Truncated)
            Message(QStringLiteral("File read error"));
        else if (status == CKOBReader::Status::NoMemory)
            Message(QStringLiteral("memory"));
        else
            Message(archivePath + ' ' + reader.errorString());
        return KobFailureString();
    };

    KobHeader header;
    if (const auto s = reader.ReadHeader(&header); s != CKOBReader::Status::Ok) return failed(s);
    const int count = std::max(header.memberCount, 0);
    Post(WM_KOB_RANGE, static_cast<quintptr>(count));

    const QString folderName = Cp949ToQString(
        std::string_view(header.folderName.constData(), static_cast<size_t>(header.folderName.size())));
    if (!IsPlainComponent(folderName)) {
        Message(QStringLiteral("Invalid folder name in archive: %1").arg(folderName));
        return KobFailureString();
    }
    QString base = destination;
    while (base.size() > 1 && base.endsWith('/')) base.chop(1);
    const QString folder = (base == QLatin1String("/") ? base : base + '/') + folderName;
    std::error_code ec;
    const bool folderExisted =
        std::filesystem::is_directory(std::filesystem::symlink_status(NativePath(folder).toStdString(), ec));
    if (QString error; !EnsureFolder(folder, &error)) {
        Message(folder + ' ' + error);
        return KobFailureString();
    }
    GzipExpander expander;
    if (!expander.Init()) return failed(CKOBReader::Status::NoMemory);

    pumpClock_.invalidate();
    const UnpackLimits limits = limits_ ? *limits_ : UnpackLimits::FromSettings();
    UnpackBudget budget(limits, folder, [this] {
        BreatheIfDue();
        return !cancelled_;
    });
    // An unpack that does not finish leaves nothing of its own behind.
    std::vector<QByteArray> madeFolders;  // below the lecture folder, outermost first
    const auto abandon = [&](const QString& result) {
        for (const QByteArray& path : budget.created) ::unlink(path.constData());
        for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) ::rmdir(it->constData());
        if (!folderExisted) ::rmdir(NativePath(folder).constData());
        return result;
    };
    // After a write was refused: the budget's stop, or the output file's own failure.
    const auto refused = [&](const QString& path, const QString& error) {
        switch (budget.stop()) {
            case UnpackBudget::Stop::Cancelled:
                return abandon(KobCancelledString());
            case UnpackBudget::Stop::TooLarge:
                Message(UnpackTooLargeMessage(limits.maxBytes));
                break;
            case UnpackBudget::Stop::DiskFull:
                Message(UnpackDiskFullMessage(limits.minFreeBytes));
                break;
            case UnpackBudget::Stop::None:
                Message(path + ' ' + error);
                break;
        }
        return abandon(KobFailureString());
    };
    const auto readFailed = [&](CKOBReader::Status status) { return abandon(failed(status)); };

    // Writes the member's data as it is to path. Empty when it is written, else UnKOB's result.
    const auto store = [&](const QString& path, qint64 size) -> std::optional<QString> {
        OutputFile out(&budget);
        if (!out.Create(path)) return refused(path, out.errorText());
        const auto s =
            reader.CopyData(size, [&out](const char* data, qint64 n) { return out.Write(data, n); });
        if (s == CKOBReader::Status::Ok) return std::nullopt;
        out.Remove();
        if (s == CKOBReader::Status::Stopped) return refused(path, out.errorText());
        return readFailed(s);
    };

    QString result;
    for (int i = 0; i < count; ++i) {
        KobMemberHeader member;
        if (const auto s = reader.ReadMemberHeader(&member); s != CKOBReader::Status::Ok)
            return readFailed(s);
        if (member.size < 0) return readFailed(CKOBReader::Status::Truncated);
        const QString name = Cp949ToQString(
            std::string_view(member.name.constData(), static_cast<size_t>(member.name.size())));
        const QStringList parts = MemberParts(name);
        const bool plain = !parts.isEmpty();
        QString memberFolder = folder;
        if (plain && parts.size() > 1) {
            QString at, error;
            if (!EnsureSubfolders(folder, parts.mid(0, parts.size() - 1), &madeFolders, &at, &error))
                return refused(at, error);
            memberFolder = folder + '/' + parts.mid(0, parts.size() - 1).join('/');
        }
        const QString path = memberFolder + '/' + (plain ? parts.last() : name);
        const std::optional<QString> expanded = plain ? ExpandedName(parts.last()) : std::nullopt;
        if (!plain) {
            Message(QStringLiteral("Invalid member name in archive, skipped: %1").arg(name));
            if (const auto s = reader.SkipData(member.size); s != CKOBReader::Status::Ok)
                return readFailed(s);
        } else if (!budget.Reserve(expanded ? 0 : member.size)) {  // gzip may be larger than what it holds
            return refused(path, QString());
        } else if (!expanded) {
            if (auto stopped = store(path, member.size)) return *stopped;
        } else {
            const QString expandedPath = memberFolder + '/' + *expanded;
            // Nothing stays under the stored name once the member is expanded.
            ::unlink(NativePath(path).constData());
            OutputFile out(&budget);
            if (out.Create(expandedPath)) {
                expander.Begin(&out);
                auto s = reader.CopyData(
                    member.size, [&expander](const char* data, qint64 n) { return expander.Feed(data, n); });
                if (s == CKOBReader::Status::Ok && !expander.Finish()) s = CKOBReader::Status::Stopped;
                if (s != CKOBReader::Status::Ok) {
                    out.Remove();
                    if (s != CKOBReader::Status::Stopped) return readFailed(s);
                    return refused(expandedPath, out.errorText());
                }
            } else {
                // The expanded file cannot be made: the member stays compressed.
                if (auto stopped = store(path, member.size)) return *stopped;
                Message(QStringLiteral("File Write Error"));
            }
            // Not checked further: a member that could not be expanded stays compressed.
            if (IsStoredLectureFile(name)) result = expandedPath;
        }
        StepDone(i, count);
        if (cancelled_) return abandon(KobCancelledString());
    }
    Post(WM_KOB_DONE, 0);
    return result;
}

}  // namespace halvio
