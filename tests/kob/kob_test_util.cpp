/*
 * Makes input for the archive tests and reads archives back for comparison. RawArchive writes the
 * format field by field, so a count or size can disagree with the data, while StoredMembers goes
 * through CKOBReader and sees what the reader accepts. Gzip, TextLike and Noise supply member
 * contents, the last two repeatable by seed. MessageRecorder stands in for a window and keeps the
 * messages dispatched to it.
 */
#include "kob_test_util.h"

#include <QDir>

#include <zlib.h>

#include <cstring>
#include <random>

#include "kob/kob_format.h"
#include "kob/kob_reader.h"
#include "platform/codepage.h"

namespace halvio::test {

QByteArray RawArchive(const QByteArray& folderName, const std::vector<RawMember>& members,
                      std::optional<std::int32_t> count, const QByteArray& magic) {
    // A longer magic is cut to four bytes, but a shorter one is not padded and moves all later
    // fields forward.
    QByteArray out = magic.left(4);
    out += MakeField(folderName, kKobFolderFieldSize);
    PutInt32(&out, count.value_or(static_cast<std::int32_t>(members.size())));
    for (const RawMember& m : members) {
        out += MakeField(m.name, kKobNameFieldSize);
        // A false size changes this field alone; the data is still written whole, so the next
        // member starts where the real data ends.
        PutInt32(&out, m.size.value_or(static_cast<std::int32_t>(m.data.size())));
        out += m.data;
    }
    return out;
}

QByteArray Gzip(const QByteArray& data) {
    // Zeroing the struct also sets the allocator pointers to null, which tells zlib to use its
    // own.
    z_stream zs{};
    // 15 is the largest window, and adding 16 asks for a gzip header and trailer instead of the
    // zlib ones.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream. A buffer of at least that size lets the single
    // Z_FINISH call below write the whole stream.
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size()))) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

QByteArray TextLike(qsizetype size, unsigned seed) {
    static const char* const kWords[] = {"lecture", "page",   "object", "the",  "sound", "track", "quiz",
                                         "answer",  "slide",  "event",  "time", "of",    "and",   "강의",
                                         "자료",    "페이지", "<p>",    "</p>", "text",  "draw"};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    QByteArray out;
    out.reserve(size + 16);
    int column = 0;
    // The last word may overshoot the size, which the reserve above leaves room for; the final
    // truncate can cut a word, even inside a multi-byte character.
    while (out.size() < size) {
        const char* w = kWords[pick(rng)];
        out += w;
        // Columns are counted in bytes, with one for the separator.
        column += static_cast<int>(std::strlen(w)) + 1;
        if (column > 70) {
            out += '\n';
            column = 0;
        } else {
            out += ' ';
        }
    }
    out.truncate(size);
    return out;
}

QByteArray Noise(qsizetype size, unsigned seed) {
    std::mt19937 rng(seed);
    QByteArray out(size, '\0');
    for (char& c : out) c = static_cast<char>(rng() & 0xFF);
    return out;
}

QStringList Entries(const QString& folder) {
    // Hidden shows dot files, and System also brings in links whose target is missing, so
    // leftovers of either sort are noticed.
    QStringList list = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return list;
}

// A failure at a later member drops those already read, so a broken archive gives the same empty
// result as one without members.
std::vector<std::pair<QString, QByteArray>> StoredMembers(const QString& archivePath) {
    std::vector<std::pair<QString, QByteArray>> members;
    CKOBReader reader;
    KobHeader header;
    if (!reader.Open(archivePath) || reader.ReadHeader(&header) != CKOBReader::Status::Ok) return {};
    for (int i = 0; i < header.memberCount; ++i) {
        KobMemberHeader m;
        if (reader.ReadMemberHeader(&m) != CKOBReader::Status::Ok) return {};
        QByteArray data;
        // Appending keeps the data right however CopyData divides it into pieces.
        const auto s = reader.CopyData(m.size, [&data](const char* d, qint64 n) {
            data.append(d, n);
            return true;
        });
        if (s != CKOBReader::Status::Ok) return {};
        members.emplace_back(Cp949ToQString(m.name.toStdString()), data);
    }
    return members;
}

bool MessageRecorder::event(QEvent* e) {
    // Window messages are taken here; other events go on to QObject.
    if (DispatchWindowMessage(*this, e)) return true;
    return QObject::event(e);
}

LRESULT MessageRecorder::WindowProc(unsigned message, WPARAM wParam, LPARAM) {
    received.push_back({message, wParam});
    return 0;
}

}  // namespace halvio::test
