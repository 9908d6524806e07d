#pragma once

// The speech-track player the main frame holds. It streams a QVA (or WAV) track through the sound
// output and tells the notify window where the track is:
//   WM_SOUND_POSITION (wParam: position in ms, the start of the 20 ms block just played; lParam:
//     the QVAPlayFrom it comes from, QVAPlayId()) every 100 ms of played sound while the position
//     is below the track's duration, posted from the notification thread. A report posted before
//     a QVAPlayFrom may arrive after it: its lParam tells it apart;
//   WM_SOUND_END (wParam: duration in ms) once the track has played out, posted by the end check
//     that runs every 250 ms on the player's thread, which then tears the output down.
// There is no call that asks for the position: the last WM_SOUND_POSITION is the position.
// Positions are track time at every speed: at 2.0x a report comes every 50 ms of sound heard, and
// the reports name the same multiples of 100 ms as at 1.0x.
//
// The engine's order: QVASetRate(1), QVAPlayInit(), QVAOpen(path), QVAPlayFrom(ms) to start or
// resume; QVAPause() then QVAClose() to hold or stop. Every operation runs on the thread the
// player was created on, which must be the notify window's thread (the UI thread); the notify
// window must outlive the output. Failures show message boxes (platform/ui) and never throw.
//
// The notification thread and the UI thread share the stream and the decoder; one lock keeps them
// apart, and no message box is ever shown while it is held.

#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/sound.h"

class QObject;

namespace halvio {

class CSoundDevice;
class CSoundStream;

class CQVAPlayer {
public:
    // Filled by QVAGetLength for a WAV file.
    struct WaveHeader {
        int durationMs = 0;
        std::uint32_t sampleCount = 0;  // from the "fact" chunk
        std::uint32_t dataSize = 0;
        SoundFormat format;
    };

    CQVAPlayer();
    ~CQVAPlayer();
    CQVAPlayer(const CQVAPlayer&) = delete;
    CQVAPlayer& operator=(const CQVAPlayer&) = delete;

    void QVASetNotifyWindow(QObject* window);
    // The output runs at 8000 x factor samples per second; the player always uses 1.
    void QVASetRate(int factor);
    // Speed 0.5..2.0 in steps of 0.25 (the nearest is taken), pitch kept; takes effect at the next
    // QVAPlayFrom. 1.0 plays the decoded sound untouched.
    void QVASetSpeed(double speed);
    double speed() const { return speedQuarters_ / 4.0; }
    void QVASetFile(const QString& path);
    // Duration in ms: the WAV header for a WAV track (IsWaveTrack), else the QVA frame count x 10;
    // 0 when the file cannot be read.
    int QVAGetLength(const QString& path);

    // Device, notification event and thread. False without an output device.
    bool QVAPlayInit();
    // Prepares path as the track (a full buffer, not playing). Always 1; failures are boxes.
    int QVAOpen(const QString& path);
    // (Re)starts the open track at ms. Always 1.
    int QVAPlayFrom(unsigned ms);
    // Which QVAPlayFrom the reports now come from (each one counts up).
    unsigned QVAPlayId() const { return playId_.load(); }
    // Stops a playing track and closes its file; nothing when not playing. Always 1.
    int QVAPause();
    // Ends the notification thread, destroys stream and device; stops the end check. Always 1.
    int QVAClose();

    const WaveHeader& waveHeader() const { return wave_; }
    int rate() const { return rate_; }
    const QString& soundFile() const { return soundFile_; }
    // Whether an open track has a stream, and whether the output (device or thread) is up.
    bool hasStream() const;
    bool isOutputOn() const;

private:
    void LoadWaveAndCreateBuffer(const QString& path, int rate);
    void EndCheck();
    void NotificationProc(SoundEvent* event);
    // Whether the block at counter posts a position, and how many blocks from the counter's
    // one up to and including the next that does (1 when none of the next few does). Under mutex_.
    bool ReportsAt(unsigned counter) const;
    // The open track's length in ms, from its size and byte rate.
    std::uint32_t TrackMs() const;
    // Counter units one block of sound heard advances the track by, at the stream's speed.
    unsigned PositionStep() const;
    unsigned BlocksToNextReport() const;
    void StopNotificationThread();
    // Turns the output off: end check, notification thread (quit and wait), then stream, device
    // and event. The one way down for close, the end of a track, a second init and destruction.
    void TearDown();

    WaveHeader wave_;
    int rate_ = 1;
    QString soundFile_;

    std::atomic<QObject*> notifyWindow_{nullptr};
    // Guards device_, stream_, counter_ and decodedSize_ (and with the stream the decoder) between
    // the UI thread and the notification thread.
    mutable std::mutex mutex_;
    std::unique_ptr<CSoundDevice> device_;
    std::unique_ptr<CSoundStream> stream_;
    std::unique_ptr<SoundEvent> event_;
    std::thread thread_;
    std::atomic<bool> threadDone_{true};
    std::atomic<unsigned> playId_{0};  // moved on under mutex_, read there by the reports
    unsigned counter_ = 0;             // position in units of 2.5 ms (a block at 1.25x is 25 ms)
    int speedQuarters_ = 4;
    std::uint32_t decodedSize_ = 0;
    // Of the PCM the open track hands out: positions and the duration at the end go by it.
    std::uint64_t bytesPerSecond_ = 16000;
    std::uint32_t blockSize_ = 0;
    QTimer endCheck_;
};

}  // namespace halvio
