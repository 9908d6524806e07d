// Speech tracks from anywhere, read as the player reads them: open, a first read, a seek to a time
// the input picks, and reading on. Whatever the bytes and frame count, reads stay inside the file
// and the buffer, never give more than asked or more than the track holds, and decoding from the
// start again gives the same sound.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/message_sink.h"
#include "player/audio/g729_decoder.h"
#include "player/audio/qva_writer.h"
#include "player/audio/sound_file.h"

namespace {

// Enough for a few seeks; a frame count claims far more than the file holds.
constexpr std::uint32_t kMaxRead = 200 * halvio::kBytesPerFrame;

std::vector<std::uint8_t> ReadSome(halvio::CSoundFile& file, std::uint32_t want) {
    // One byte of guard past what is asked, which no read may touch.
    std::vector<std::uint8_t> buffer(want + 1, 0xA5);
    std::uint32_t got = 0;
    if (file.Read(buffer.data(), want, &got) != halvio::kSoundOk) got = 0;
    if (got > want || buffer[want] != 0xA5) std::abort();
    buffer.resize(got);
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static halvio::FunctionMessageSink quiet(nullptr);
    halvio::SetProcessMessageSink(&quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvio;
    if (size < 4) return 0;
    // The first four bytes choose the seek and the read sizes; the rest is the file.
    const unsigned seekMs = (data[0] | data[1] << 8) % 4000;
    const std::uint32_t firstRead = (data[2] * 37u) % kMaxRead;
    const int rate = data[3] % 3 == 0 ? 2 : 1;
    static QTemporaryDir dir;
    const QString path = dir.filePath("track.qva");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data + 4), static_cast<qint64>(size - 4));
    }
    CSoundFile file;
    if (file.Open(path, nullptr, CSoundFile::kModeRead, rate) != kSoundOk) return 0;
    // A RIFF WAVE form is read as WAV whatever the name: the WAV target covers it.
    if (file.isWave()) return 0;
    const std::uint32_t total = file.GetSize();
    const std::vector<std::uint8_t> first = ReadSome(file, firstRead);
    if (first.size() > total) std::abort();

    if (file.ResetFile() != kSoundOk) std::abort();
    if (ReadSome(file, firstRead) != first) std::abort();

    file.SetPendingPosition(seekMs);
    const std::vector<std::uint8_t> after = ReadSome(file, kMaxRead);
    const std::uint64_t skipped = std::uint64_t(seekMs) * 16;
    if (after.size() > (skipped >= total ? 0 : total - skipped)) std::abort();
    // Within the frames the header counts and the file holds, the index and a walk through the
    // frames agree on where a time starts.
    const std::size_t fileSize = size - 4;
    std::uint32_t counted = 0;
    if (fileSize >= kQvaFrameCountOffset + 4)
        for (int i = 3; i >= 0; --i) counted = counted << 8 | data[4 + kQvaFrameCountOffset + i];
    const std::uint64_t offset = file.FrameOffsetForTime(seekMs);
    if ((seekMs + 9) / 10 <= counted && offset < fileSize && offset != CSoundFile::WalkToFrame(path, seekMs))
        std::abort();
    file.Close();
    file.FileClose();
    return 0;
}
