/*
 * Writes a track frame by frame: Open puts down a header whose frame count is 0, AddFrame appends
 * one record and counts it, and Finish seeks back to put the real count in. A failed write clears
 * ok_, after which AddFrame takes no more frames and Finish only closes the file and returns
 * false.
 */
#include "player/audio/qva_writer.h"

#include <QtEndian>

namespace halvio {

namespace {
void PutLe32(QByteArray* b, std::uint32_t v) {
    char bytes[4];
    qToLittleEndian(v, bytes);
    b->append(bytes, 4);
}
}  // namespace

QByteArray CQVAWriter::Header(std::uint32_t frameCount) {
    QByteArray h("QVA0");
    h.append('\x01').append('\x00');  // first header word: 1
    PutLe32(&h, 0);
    PutLe32(&h, frameCount);
    PutLe32(&h, 0xFFFFFFFFu);
    return h;
}

bool CQVAWriter::Open(const QString& path) {
    frames_ = 0;
    file_.setFileName(path);
    ok_ = file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (ok_) ok_ = file_.write(Header(0)) == kQvaHeaderBytes;
    return ok_;
}

bool CQVAWriter::AddFrame(const std::uint8_t* payload, std::size_t bytes) {
    if (!ok_ || bytes > 31) return false;
    char frame[32];
    // The bit count has to fit one byte: 31 x 8 = 248 does, 32 x 8 would wrap to 0.
    frame[0] = static_cast<char>(bytes * 8);
    for (std::size_t i = 0; i < bytes; ++i) frame[1 + i] = static_cast<char>(payload[i]);
    const auto n = static_cast<qint64>(bytes + 1);
    ok_ = file_.write(frame, n) == n;
    if (ok_) ++frames_;
    return ok_;
}

bool CQVAWriter::Finish() {
    if (ok_) {
        char count[4];
        qToLittleEndian(frames_, count);
        ok_ = file_.seek(kQvaFrameCountOffset) && file_.write(count, 4) == 4 && file_.flush();
    }
    file_.close();
    return ok_ && file_.error() == QFileDevice::NoError;
}

}  // namespace halvio
