#include "kob/kob_archiver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTemporaryFile>

#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "kob/kob_format.h"
#include "kob/kob_reader.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/message_sink.h"

namespace halvio {

namespace {

constexpr qint64 kBlockSize = CKOBReader::kBlockSize;

std::unique_ptr<char[]> NewBlock() { return std::unique_ptr<char[]>(new (std::nothrow) char[kBlockSize]); }

QByteArray NativePath(const QString& path) { return QFile::encodeName(path); }

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Creates path as a new file. Whatever is there (a file, a hard link, a symbolic link) is unlinked
// first and the file is then created exclusively, so the write can never reach another file.
bool CreateNewFile(QFile* file, const QString& path) {
    QFile::remove(path);
    file->setFileName(path);
    return file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
}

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

// A name fit for a field: one plain component that survives the trip to CP949 and back and fits.
bool EncodeName(const QString& name, int maxBytes, QByteArray* bytes) {
    if (!IsPlainComponent(name)) return false;
    const std::string cp949 = QStringToCp949(name);
    if (Cp949ToQString(cp949) != name || static_cast<int>(cp949.size()) > maxBytes) return false;
    *bytes = QByteArray(cp949.data(), static_cast<qsizetype>(cp949.size()));
    return true;
}

QString BareName(const QString& path) { return path.mid(path.lastIndexOf('/') + 1); }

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
        Post(WM_KOB_STEP, i);
        Breathe();
    }
    archive.close();
    return true;
}

int CKOBArchiver::MakeKob(const QStringList& files, const QString& archivePath, const QString& folderName) {
    if (files.isEmpty()) return -1;
    QStringList distinct;
    for (const QString& f : files) {
        bool seen = false;
        for (const QString& d : distinct) seen = seen || d.compare(f, Qt::CaseInsensitive) == 0;
        if (!seen) distinct << f;
        if (distinct.size() > kKobMaxMembers) {
            Message(QStringLiteral("Too many files: at most %1 can be packed").arg(kKobMaxMembers));
            return -1;
        }
    }
    QByteArray folderBytes;
    if (!EncodeName(folderName, kKobMaxFolderNameBytes, &folderBytes)) {
        Message(QStringLiteral("Invalid folder name: %1").arg(folderName));
        return -1;
    }
    std::vector<Entry> entries(static_cast<size_t>(distinct.size()));
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        Entry& e = entries[static_cast<size_t>(i)];
        e.path = distinct[i];
        e.source = e.path;
        if (!EncodeName(StoredName(BareName(e.path)), kKobMaxMemberNameBytes, &e.name)) {
            Message(QStringLiteral("Invalid member name: %1").arg(BareName(e.path)));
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
        e.compressed = std::make_unique<QTemporaryFile>(TempFolder() + QStringLiteral("/kob-XXXXXX.gz"));
        if (!e.compressed->open()) {
            Message(QStringLiteral("File Write Error"));
            e.source = e.compressed->fileTemplate();
            continue;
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

CKOBArchiver::Expansion CKOBArchiver::ExpandFile(const QString& compressed, const QString& expanded) const {
    gzFile in = gzopen(NativePath(compressed).constData(), "rb");
    if (!in) {
        Message(QStringLiteral("File Open Error"));
        return Expansion::Skipped;
    }
    gzbuffer(in, static_cast<unsigned>(kBlockSize));
    QFile out;
    if (!CreateNewFile(&out, expanded)) {
        gzclose(in);
        Message(QStringLiteral("File Write Error"));
        return Expansion::Skipped;
    }
    std::unique_ptr<char[]> block = NewBlock();
    if (!block) {
        gzclose(in);
        out.remove();
        Message(QStringLiteral("memory"));
        return Expansion::Failed;
    }
    // A read error (-1) simply ends the expanded file there, as the end of the stream does.
    int n;
    while ((n = gzread(in, block.get(), static_cast<unsigned>(kBlockSize))) > 0) {
        if (out.write(block.get(), n) != n) {
            const QString error = out.errorString();
            gzclose(in);
            out.remove();
            Message(expanded + ' ' + error);
            return Expansion::Failed;
        }
    }
    gzclose(in);
    out.close();
    QFile::remove(compressed);
    return Expansion::Done;
}

QString CKOBArchiver::UnKOB(const QString& archivePath, const QString& destination) {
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
    if (QString error; !EnsureFolder(folder, &error)) {
        Message(folder + ' ' + error);
        return KobFailureString();
    }

    QString result;
    for (int i = 0; i < count; ++i) {
        KobMemberHeader member;
        if (const auto s = reader.ReadMemberHeader(&member); s != CKOBReader::Status::Ok) return failed(s);
        if (member.size < 0) return failed(CKOBReader::Status::Truncated);
        const QString name = Cp949ToQString(
            std::string_view(member.name.constData(), static_cast<size_t>(member.name.size())));
        if (!IsPlainComponent(name)) {
            Message(QStringLiteral("Invalid member name in archive, skipped: %1").arg(name));
            if (const auto s = reader.SkipData(member.size); s != CKOBReader::Status::Ok) return failed(s);
        } else {
            const QString path = folder + '/' + name;
            QFile out;
            if (!CreateNewFile(&out, path)) {
                Message(path + ' ' + out.errorString());
                return KobFailureString();
            }
            const auto s = reader.CopyData(
                member.size, [&out](const char* data, qint64 size) { return out.write(data, size) == size; });
            if (s != CKOBReader::Status::Ok) {
                // A member cut short is not left behind as if it were whole.
                const QString error = out.errorString();
                out.remove();
                if (s != CKOBReader::Status::Stopped) return failed(s);
                Message(path + ' ' + error);
                return KobFailureString();
            }
            out.close();
            if (const std::optional<QString> expanded = ExpandedName(name)) {
                const QString expandedPath = folder + '/' + *expanded;
                if (ExpandFile(path, expandedPath) == Expansion::Failed) return KobFailureString();
                // Not checked further: a member that could not be expanded stays compressed.
                if (IsStoredLectureFile(name)) result = expandedPath;
            }
        }
        Post(WM_KOB_STEP, static_cast<quintptr>(i));
        Breathe();
    }
    Post(WM_KOB_DONE, 0);
    return result;
}

}  // namespace halvio
