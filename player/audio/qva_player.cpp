#include "player/audio/qva_player.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>

#include "platform/messages.h"
#include "player/audio/deferred_reports.h"
#include "player/audio/qva_writer.h"
#include "player/audio/riff_reader.h"
#include "player/audio/sound_device.h"
#include "player/audio/sound_file.h"
#include "player/audio/sound_stream.h"
#include "player/audio/time_stretcher.h"

namespace halvio {

namespace {
constexpr int kEndCheckMs = 250;
constexpr unsigned kCounterPer10Ms = 4;  // counter units (2.5 ms) per 10 ms
// Counter units per 20 ms notification block at 1.0x, per speed quarter.
constexpr unsigned kPositionStepPerQuarter = 2;
constexpr unsigned kPositionReport = 40;  // a report every 100 ms of track time
// At 0.5x the next report is up to ten blocks away.
constexpr unsigned kMaxBlocksPerReport = 10;

std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

CQVAPlayer::CQVAPlayer() {
    endCheck_.setInterval(kEndCheckMs);
    endCheck_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&endCheck_, &QTimer::timeout, &endCheck_, [this] { EndCheck(); });
}

CQVAPlayer::~CQVAPlayer() { TearDown(); }

void CQVAPlayer::QVASetNotifyWindow(QObject* window) { notifyWindow_ = window; }

void CQVAPlayer::QVASetRate(int factor) { rate_ = factor; }

void CQVAPlayer::QVASetSpeed(double speed) {
    std::lock_guard lock(mutex_);
    speedQuarters_ = SpeedQuarters(speed);
}

void CQVAPlayer::QVASetFile(const QString& path) { soundFile_ = path; }

bool CQVAPlayer::hasStream() const {
    std::lock_guard lock(mutex_);
    return stream_ != nullptr;
}

bool CQVAPlayer::isOutputOn() const {
    std::lock_guard lock(mutex_);
    return device_ != nullptr || stream_ != nullptr || thread_.joinable();
}

// --- length ---------------------------------------------------------------------------------------

int CQVAPlayer::QVAGetLength(const QString& path) {
    if (!IsWaveTrack(path)) {
        std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
        if (!f) return 0;
        unsigned char count[4];
        std::uint32_t frames = 0;
        if (std::fseek(f, kQvaFrameCountOffset, SEEK_SET) == 0 && std::fread(count, 1, 4, f) == 4)
            frames = Le32(count);
        std::fclose(f);
        return static_cast<int>(std::min<std::uint64_t>(std::uint64_t(frames) * 10, INT_MAX));
    }

    CRiffReader riff;
    if (!riff.Open(path)) return 0;
    RiffChunk form, fmt, data, fact;
    if (!riff.FindList(&form, nullptr, FourCC("RIFF"), FourCC("WAVE"))) return 0;
    if (!riff.FindChunk(&fmt, &form, FourCC("fmt "))) return 0;
    unsigned char pcm[16];
    if (riff.Read(pcm, 16) != 16) return 0;
    wave_.format.formatTag = Le16(pcm);
    wave_.format.channels = Le16(pcm + 2);
    wave_.format.samplesPerSecond = Le32(pcm + 4);
    wave_.format.avgBytesPerSecond = Le32(pcm + 8);
    wave_.format.blockAlign = Le16(pcm + 12);
    wave_.format.bitsPerSample = Le16(pcm + 14);
    wave_.format.extra.clear();
    riff.Ascend(fmt);
    if (!riff.FindChunk(&data, &form, FourCC("data"))) return 0;
    wave_.dataSize = data.size;
    const double perSecond = double(wave_.format.blockAlign) * wave_.format.samplesPerSecond;
    // A header without a rate or block size has no duration (the division would not be a number).
    const double ms = perSecond > 0 ? double(wave_.dataSize) / perSecond * 1000.0 : 0.0;
    wave_.durationMs = static_cast<int>(std::min(ms, double(INT_MAX)));
    riff.Ascend(data);
    // As the walk goes, only a "fact" chunk after the data is seen.
    if (riff.FindChunk(&fact, &form, FourCC("fact"))) {
        unsigned char samples[4];
        if (riff.Read(samples, 4) == 4) wave_.sampleCount = Le32(samples);
    }
    return wave_.durationMs;
}

// --- output ---------------------------------------------------------------------------------------

bool CQVAPlayer::QVAPlayInit() {
    // A second start without a close would leave the first thread and device running.
    if (isOutputOn()) TearDown();

    auto event = std::make_unique<SoundEvent>();
    auto device = std::make_unique<CSoundDevice>();
    if (device->Initialize(1, SpeechRate(rate_), 16) != kSoundOk) {
        std::lock_guard lock(mutex_);
        event_ = std::move(event);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        event_ = std::move(event);
        device_ = std::move(device);
        threadDone_ = false;
        thread_ = std::thread(&CQVAPlayer::NotificationProc, this, event_.get());
    }
    return true;
}

int CQVAPlayer::QVAOpen(const QString& path) {
    QVASetFile(path);
    LoadWaveAndCreateBuffer(path, rate_);
    return 1;
}

void CQVAPlayer::LoadWaveAndCreateBuffer(const QString& path, int rate) {
    DeferredReports reports;
    std::lock_guard lock(mutex_);
    CSoundFile probe;
    if (probe.Open(path, nullptr, CSoundFile::kModeRead, rate) != kSoundOk) {
        ReportStep(QStringLiteral("파일 형식이 올바르지 않습니다."));
        return;
    }
    decodedSize_ = probe.GetSize();
    if (decodedSize_ == 0) {
        ReportStep(QStringLiteral("파일의 크기가 0 입니다."));
        return;
    }
    blockSize_ = StreamBlockSize(probe.format());
    bytesPerSecond_ = std::max<std::uint64_t>(
        std::uint64_t(probe.format().samplesPerSecond) * probe.format().blockAlign, 1);
    probe.Close();

    stream_.reset();
    const SoundResult r =
        device_ ? device_->CreateStreaming(&stream_, path, kStreamBlocks, blockSize_, event_.get(), rate)
                : kSoundNotInitialised;
    if (r != kSoundOk) {
        stream_.reset();
        if (r != kSoundBufferTooSmall && r != kSoundInvalidArg)
            ReportStep(QStringLiteral("CreateStreaming error"));
        ReportStep(QStringLiteral("Could not create sound buffer."));
    }
}

int CQVAPlayer::QVAPlayFrom(unsigned ms) {
    DeferredReports reports;
    std::lock_guard lock(mutex_);
    ++playId_;
    if (stream_) {
        stream_->Stop();
        stream_->Reset();
    }
    counter_ = ms / 10 * kCounterPer10Ms;
    if (!stream_) return 1;
    stream_->SetSpeed(speedQuarters_);
    if (stream_->Reset() != kSoundOk) {
        ReportStep(QStringLiteral("Reset"));
        return 1;
    }
    endCheck_.start();
    if (stream_->FillBufferWithSound(ms) != kSoundOk) {
        ReportStep(QStringLiteral("FillBufferWithSound"));
        return 1;
    }
    stream_->SetPlayProgress(static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t(ms) * bytesPerSecond_ / 1000, UINT32_MAX)));
    if (stream_->Play(true) != kSoundOk) ReportStep(QStringLiteral("Play"));
    return 1;
}

int CQVAPlayer::QVAPause() {
    {
        std::lock_guard lock(mutex_);
        if (!stream_ || !stream_->IsSoundPlaying()) return 1;
        endCheck_.stop();
        // The output has stopped reading the ring when Stop returns (the audio callback takes the
        // same lock), so the file can close at once: no settling time to sleep through, which
        // would freeze the window at every hold, pause and stop.
        stream_->Stop();
    }
    DeferredReports reports;
    std::lock_guard lock(mutex_);
    if (stream_) stream_->file()->FileClose();
    return 1;
}

int CQVAPlayer::QVAClose() {
    TearDown();
    return 1;
}

void CQVAPlayer::EndCheck() {
    std::uint32_t durationMs;
    {
        DeferredReports reports;
        std::lock_guard lock(mutex_);
        if (!stream_) {
            // The stream went away under a running check (a failed reopen): nothing ends.
            endCheck_.stop();
            return;
        }
        if (stream_->IsSoundPlaying()) return;
        stream_->Stop();
        durationMs = TrackMs();
    }
    PostWindowMessage(notifyWindow_.load(), WM_SOUND_END, durationMs, 0);
    TearDown();
}

void CQVAPlayer::TearDown() {
    // With no stream left a running check has nothing to end; a stream opened later must not be
    // taken for one that played out before it starts.
    endCheck_.stop();
    // The thread goes first: it uses the stream, the device and the event until it has ended.
    StopNotificationThread();
    std::unique_ptr<CSoundStream> stream;
    std::unique_ptr<CSoundDevice> device;
    {
        std::lock_guard lock(mutex_);
        stream = std::move(stream_);
        device = std::move(device_);
    }
    stream.reset();
    device.reset();
    event_.reset();
}

// --- notification thread --------------------------------------------------------------------------

void CQVAPlayer::NotificationProc(SoundEvent* event) {
    for (;;) {
        // The blocks before a report only refill the ring, which is two seconds ahead: they are
        // handled together with the block that reports, at the time that block has been heard.
        unsigned blocks;
        {
            std::lock_guard lock(mutex_);
            blocks = BlocksToNextReport();
        }
        if (event->Wait(std::nullopt, blocks) == SoundEvent::Wake::Interrupted) break;
        bool failed = false;
        {
            DeferredReports reports;
            std::lock_guard lock(mutex_);
            // Taken under the lock: a stop in between drops the stale signals.
            for (unsigned i = 0; i < blocks && !failed && stream_ && event->TryTake(); ++i) {
                if (stream_->HandleWaveStreamNotification(false) != kSoundOk) {
                    ReportStep(QStringLiteral("NotificationProc() - HandleWaveStreamNotification()"));
                    // Nothing refills the buffer any more: stop it rather than loop stale sound;
                    // the end check then ends the track.
                    stream_->Stop();
                    failed = true;
                }
                const unsigned c = counter_;
                if (ReportsAt(c)) {
                    const unsigned report = (c + kPositionReport - 1) / kPositionReport * kPositionReport;
                    PostWindowMessage(notifyWindow_.load(), WM_SOUND_POSITION,
                                      WPARAM(report) * 10 / kCounterPer10Ms, LPARAM(playId_.load()));
                }
                counter_ += PositionStep();
            }
        }
        if (failed) break;
    }
    threadDone_ = true;
}

std::uint32_t CQVAPlayer::TrackMs() const {
    return static_cast<std::uint32_t>(std::uint64_t(decodedSize_) * 1000 / bytesPerSecond_);
}

unsigned CQVAPlayer::PositionStep() const {
    const int quarters = stream_ ? stream_->speedQuarters() : kSpeedQuartersNormal;
    return kPositionStepPerQuarter * static_cast<unsigned>(quarters);
}

bool CQVAPlayer::ReportsAt(unsigned counter) const {
    const unsigned step = PositionStep();
    // At 1.0x the block that starts on a multiple of 100 ms reports it (a start between two blocks
    // never meets one); at other speeds the block that a multiple of 100 ms falls in reports it.
    const unsigned report = step == kPositionStepPerQuarter * kSpeedQuartersNormal
                                ? (counter % kPositionReport == 0 ? counter : UINT_MAX)
                                : (counter + kPositionReport - 1) / kPositionReport * kPositionReport;
    if (report == UINT_MAX || report - counter >= step) return false;
    return std::uint64_t(report) * 10 / kCounterPer10Ms < TrackMs();
}

unsigned CQVAPlayer::BlocksToNextReport() const {
    // Past the last report (or on a counter that never meets one) each block is handled on its
    // own, so that the end of the track is noticed as soon as it has been heard.
    const unsigned step = PositionStep();
    for (unsigned i = 0; i < kMaxBlocksPerReport; ++i)
        if (ReportsAt(counter_ + i * step)) return i + 1;
    return 1;
}

void CQVAPlayer::StopNotificationThread() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        if (event_) event_->Interrupt();
    }
    // The thread may be waiting for a message box on this thread: keep serving those calls.
    const bool onUiThread = qApp && QThread::currentThread() == qApp->thread();
    while (!threadDone_) {
        if (onUiThread) QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
}

}  // namespace halvio
