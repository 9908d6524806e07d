/*
 * Pulls headers and member data out of one file through a single block buffer. The header calls
 * and CopyData take bytes from that buffer and refill it once it is empty, while SkipData can jump
 * over data without reading it. Nothing here tracks which part of the archive comes next, so the
 * caller has to ask for headers and data in the order they are stored.
 */
#include "kob/kob_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kob/kob_format.h"

namespace halvio {

bool CKOBReader::Open(const QString& path) {
    begin_ = end_ = 0;
    file_.setFileName(path);
    // Unbuffered: the archive is read in blocks of our own size, straight into our block.
    return file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

CKOBReader::Status CKOBReader::Fill() {
    if (begin_ < end_) return Status::Ok;
    if (!block_) block_.reset(new (std::nothrow) char[kBlockSize]);
    if (!block_) return Status::NoMemory;
    begin_ = end_ = 0;
    const qint64 n = file_.read(block_.get(), kBlockSize);
    if (n < 0) return Status::Failed;
    if (n == 0) return Status::Truncated;
    end_ = n;
    return Status::Ok;
}

CKOBReader::Status CKOBReader::ReadExactly(char* data, qint64 size) {
    while (size > 0) {
        if (const Status s = Fill(); s != Status::Ok) return s;
        // A field may straddle two blocks: with 10 bytes buffered and 44 wanted, the first pass
        // copies 10 and the next takes 34 from the refilled block.
        const qint64 n = std::min(size, buffered());
        std::memcpy(data, block_.get() + begin_, static_cast<size_t>(n));
        begin_ += n;
        data += n;
        size -= n;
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
    while (size > 0) {
        if (const Status s = Fill(); s != Status::Ok) return s;
        const qint64 n = std::min(size, buffered());
        const char* data = block_.get() + begin_;
        // Consumed before the sink sees it, so a refused block is not offered again. data points
        // into block_, which a later Fill overwrites.
        begin_ += n;
        size -= n;
        if (!sink(data, n)) return Status::Stopped;
    }
    return Status::Ok;
}

CKOBReader::Status CKOBReader::SkipData(qint64 size) {
    if (size <= buffered()) {
        begin_ += size;
        return Status::Ok;
    }
    // file_.pos() is the end of the buffered block, not the reading position. With pos 262144, 44
    // bytes buffered and 1000 to skip, the target is 262144 + 956 = 263100. The size check is
    // needed because a seek beyond the end of a file can succeed.
    const qint64 target = file_.pos() + (size - buffered());
    if (target > file_.size()) return Status::Truncated;
    begin_ = end_ = 0;
    return file_.seek(target) ? Status::Ok : Status::Failed;
}

}  // namespace halvio
