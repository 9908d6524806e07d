/*
 * Opens the output and builds speech streams on it, checking a format before a device or buffer is
 * made for it. Initialize has to succeed first, as CreateStreaming needs the open device.
 * CreateStreaming then opens the file, makes the buffer, sets its notifications and hands buffer
 * and file over to the new stream. Once its arguments have passed, a failure leaves the caller's
 * stream pointer empty.
 */
#include "player/audio/sound_device.h"

#include <vector>

#include "player/audio/deferred_reports.h"
#include "player/audio/sound_file.h"
#include "player/audio/sound_stream.h"

namespace halvio {

bool HasPlayableBlocks(const SoundFormat& f) {
    if (f.channels < 1 || f.channels > 8 || f.blockAlign == 0) return false;
    if (f.samplesPerSecond < kMinPlayableRate || f.samplesPerSecond > kMaxPlayableRate) return false;
    if (f.formatTag != kWaveFormatPcm && f.formatTag != kWaveFormatIeeeFloat) return true;
    const bool bitsPlay = f.formatTag == kWaveFormatPcm
                              ? f.bitsPerSample == 8 || f.bitsPerSample == 16 || f.bitsPerSample == 32
                              : f.bitsPerSample == 32;
    // For example, 16-bit stereo needs a block align of 2 x 16 / 8 = 4.
    return bitsPlay && f.blockAlign == f.channels * f.bitsPerSample / 8;
}

bool IsPlayableFormat(const SoundFormat& f) {
    return (f.formatTag == kWaveFormatPcm || f.formatTag == kWaveFormatIeeeFloat) && HasPlayableBlocks(f);
}

CSoundDevice::CSoundDevice() = default;

CSoundDevice::~CSoundDevice() = default;

SoundResult CSoundDevice::Initialize(int channels, std::uint32_t samplesPerSecond, int bits) {
    // Checked before the casts to 16 bits below, which would turn 65537 channels into 1.
    if (channels < 1 || channels > 8 || bits < 1 || bits > 32) return kSoundBadFormat;
    const SoundFormat format = SoundFormat::Pcm(samplesPerSecond, static_cast<std::uint16_t>(channels),
                                                static_cast<std::uint16_t>(bits));
    if (!IsPlayableFormat(format)) return kSoundBadFormat;
    // Opened in a local first, so a failed open leaves a device from an earlier call in place.
    auto device = std::make_unique<SoundDevice>();
    const SoundResult r = device->Open(format);
    if (r != kSoundOk) return r;
    device_ = std::move(device);
    return kSoundOk;
}

SoundResult CSoundDevice::CreateStreaming(std::unique_ptr<CSoundStream>* stream, const QString& path,
                                          std::uint32_t numBlocks, std::uint32_t blockSize, SoundEvent* event,
                                          int rate) {
    if (!device_) return kSoundNotInitialised;
    if (path.isEmpty() || !stream || !event) return kSoundInvalidArg;
    stream->reset();

    auto file = std::make_unique<CSoundFile>();
    SoundResult r = file->Open(path, nullptr, CSoundFile::kModeRead, rate);
    if (r != kSoundOk) return r;

    // Widened before multiplying, so that a product past 32 bits meets the limit below instead of
    // wrapping to a small buffer.
    const std::uint64_t bytes = std::uint64_t(numBlocks) * blockSize;
    std::unique_ptr<SoundBuffer> buffer;
    if (!IsPlayableFormat(file->format()))
        r = kSoundBadFormat;
    else if (bytes > 0x7FFFFFFFu)
        r = kSoundInvalidArg;
    else
        r = device_->CreateBuffer(file->format(), static_cast<std::uint32_t>(bytes), &buffer);
    // A refused format or size is reported under the same step name as a buffer that could not be
    // made; only the result code tells them apart.
    if (r != kSoundOk) {
        ReportStep(QStringLiteral("CreateSoundBuffer"));
        return r;
    }

    std::vector<std::uint32_t> positions(numBlocks);
    // With blocks of 640 bytes the marks fall at 639, 1279 and so on, the last one on the buffer's
    // final byte.
    for (std::uint32_t i = 0; i < numBlocks; ++i) positions[i] = (i + 1) * blockSize - 1;
    r = buffer->SetNotificationPositions(positions, event);
    if (r != kSoundOk) {
        ReportStep(QStringLiteral("SetNotificationPositions"));
        return r;
    }

    *stream = std::make_unique<CSoundStream>(std::move(buffer), std::move(file), blockSize, event);
    return kSoundOk;
}

}  // namespace halvio
