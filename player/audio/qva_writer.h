#pragma once

// Writes a QVA speech track: the 18-byte header as writers put it ("QVA0", the words 1 and 0, the
// frame count, 0xFFFFFFFF), then each frame as its bit count (payload bytes x 8: 80 for speech,
// 16 for SID, 0 for untransmitted) followed by the payload. All integers little-endian.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace halvio {

constexpr std::uint32_t kQvaHeaderBytes = 18;
constexpr std::uint32_t kQvaFrameCountOffset = 10;

class CQVAWriter {
public:
    static QByteArray Header(std::uint32_t frameCount);

    // Creates or truncates path and writes the header with a count of 0.
    bool Open(const QString& path);
    // payload holds at most 31 bytes (the bit count is one byte).
    bool AddFrame(const std::uint8_t* payload, std::size_t bytes);
    // Writes the frame count into the header and closes the file.
    bool Finish();

    std::uint32_t frameCount() const { return frames_; }
    QString errorString() const { return file_.errorString(); }

private:
    QFile file_;
    std::uint32_t frames_ = 0;
    bool ok_ = false;
};

}  // namespace halvio
