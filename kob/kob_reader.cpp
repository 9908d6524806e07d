#include "kob/kob_reader.h"

#include <new>

#include "kob/kob_format.h"

namespace halvio {

bool CKOBReader::Open(const QString& path) {
    file_.setFileName(path);
    // Unbuffered: member data is read in blocks of our own size, straight into our block.
    return file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

CKOBReader::Status CKOBReader::ReadExactly(char* data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file_.read(data + done, size - done);
        if (n < 0) return Status::Failed;
        if (n == 0) return Status::Truncated;
        done += n;
    }
    return Status::Ok;
}

CKOBReader::Status CKOBReader::ReadHeader(KobHeader* header) {
    char bytes[kKobHeaderSize];
    const Status s = ReadExactly(bytes, sizeof bytes);
    if (s != Status::Ok) return s;
    header->magic = QByteArray(bytes, kKobMagicSize);
    header->folderName = FieldText(bytes + kKobMagicSize, kKobFolderFieldSize);
    header->memberCount = GetInt32(bytes + kKobMagicSize + kKobFolderFieldSize);
    return Status::Ok;
}

CKOBReader::Status CKOBReader::ReadMemberHeader(KobMemberHeader* member) {
    char bytes[kKobMemberHeaderSize];
    const Status s = ReadExactly(bytes, sizeof bytes);
    if (s != Status::Ok) return s;
    member->name = FieldText(bytes, kKobNameFieldSize);
    member->size = GetInt32(bytes + kKobNameFieldSize);
    return Status::Ok;
}

CKOBReader::Status CKOBReader::CopyData(qint64 size, const Sink& sink) {
    if (!block_) block_.reset(new (std::nothrow) char[kBlockSize]);
    if (!block_) return Status::NoMemory;
    qint64 left = size;
    while (left > 0) {
        const qint64 want = std::min(left, kBlockSize);
        const qint64 n = file_.read(block_.get(), want);
        if (n < 0) return Status::Failed;
        if (n == 0) return Status::Truncated;
        if (!sink(block_.get(), n)) return Status::Stopped;
        left -= n;
    }
    return Status::Ok;
}

CKOBReader::Status CKOBReader::SkipData(qint64 size) {
    const qint64 target = file_.pos() + size;
    if (target > file_.size()) return Status::Truncated;
    return file_.seek(target) ? Status::Ok : Status::Failed;
}

}  // namespace halvio
