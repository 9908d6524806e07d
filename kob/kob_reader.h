#pragma once

// Reads a KOB archive field by field, never holding more than one block of member data. Used by
// UnKOB and by tools that list archives. The archive is read a block at a time, so the headers and
// data of small members come out of one read. Every read is checked: an archive that ends inside a
// field or inside member data gives Truncated, a failing read gives Failed (errorString() then
// holds the system's text). UI thread or any single thread; not shared between threads.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "kob/kob_export.h"

namespace halvio {

struct KobHeader {
    QByteArray magic;       // 4 bytes, not checked ("KOB0" in archives we write)
    QByteArray folderName;  // CP949 bytes before the first zero of the field
    std::int32_t memberCount = 0;
};

struct KobMemberHeader {
    QByteArray name;  // CP949 bytes before the first zero of the field
    std::int32_t size = 0;
};

class KOB_EXPORT CKOBReader {
public:
    // Stopped: the sink refused a block. NoMemory: the block buffer could not be allocated.
    enum class Status { Ok, Truncated, Failed, Stopped, NoMemory };
    // Receives member data block by block; returns false to stop the copy.
    using Sink = std::function<bool(const char* data, qint64 size)>;

    static constexpr qint64 kBlockSize = 256 * 1024;

    CKOBReader() = default;
    CKOBReader(const CKOBReader&) = delete;
    CKOBReader& operator=(const CKOBReader&) = delete;

    bool Open(const QString& path);
    QString errorString() const { return file_.errorString(); }

    Status ReadHeader(KobHeader* header);
    Status ReadMemberHeader(KobMemberHeader* member);
    // Passes the next size bytes to sink; stops with Truncated where the archive ends.
    Status CopyData(qint64 size, const Sink& sink);
    Status SkipData(qint64 size);

private:
    Status ReadExactly(char* data, qint64 size);
    // Makes sure some bytes are buffered: Truncated at the end of the archive.
    Status Fill();
    qint64 buffered() const { return end_ - begin_; }

    QFile file_;
    std::unique_ptr<char[]> block_;
    qint64 begin_ = 0;  // the buffered bytes are block_[begin_, end_)
    qint64 end_ = 0;
};

}  // namespace halvio
