// WAV tracks from anywhere: the RIFF walk must stay inside the file, reads give no more than the
// data chunk holds, and a seek past the end gives nothing rather than a fault.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/message_sink.h"
#include "player/audio/sound_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static halvio::FunctionMessageSink quiet(nullptr);
    halvio::SetProcessMessageSink(&quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace halvio;
    if (size < 2) return 0;
    const unsigned seekMs = data[0] * 20u;
    const std::uint32_t want = 1024u * (1 + data[1] % 64);
    static QTemporaryDir dir;
    const QString path = dir.filePath("speech.wav");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data + 2), static_cast<qint64>(size - 2));
    }
    CSoundFile file;
    if (file.Open(path, nullptr, CSoundFile::kModeRead, 1) != kSoundOk) return 0;
    if (!file.isWave()) std::abort();
    const std::uint32_t total = file.GetSize();
    std::vector<std::uint8_t> buffer(want + 1, 0x5A);
    std::uint32_t got = 0;
    if (file.Read(buffer.data(), want, &got) == kSoundOk) {
        // The bytes read are in the file, after the headers (24-bit samples come out a third larger).
        if (got > want || got > total || std::uint64_t(got) * 3 > std::uint64_t(size) * 4 ||
            buffer[want] != 0x5A)
            std::abort();
    }
    if (file.ResetFile() == kSoundOk) {
        file.SetPendingPosition(seekMs);
        got = 0;
        if (file.Read(buffer.data(), want, &got) == kSoundOk && (got > want || buffer[want] != 0x5A))
            std::abort();
    }
    file.Close();
    return 0;
}
