#pragma once

// The speech track for browsers: the lecture's QVA (or WAV) speech decoded to 16-bit mono PCM at
// 8000 Hz by the player's own reader and encoded once to Opus in an Ogg file. The same track gives
// the same bytes: the stream's serial number is fixed and the encoder's comments name no time.

#include <QString>

#include <functional>

namespace halvio::exporter {

struct OpusTrackResult {
    bool ok = false;
    QString error;        // for the user when not ok
    qint64 lengthMs = 0;  // the decoded track's length
};

// progress gets the share of the track encoded so far (0 to 1). The file is written beside its
// target and renamed over it once complete; on failure nothing is left at target.
OpusTrackResult EncodeSpeechToOpus(const QString& speechPath, const QString& target,
                                   const std::function<void(double)>& progress = {});

}  // namespace halvio::exporter
