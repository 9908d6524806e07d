#pragma once

// The speech track for browsers: the lecture's QVA (or WAV) speech decoded to 16-bit PCM by the
// player's own reader and encoded once to Opus in an Ogg file, at the track's own rate where Opus
// takes it (8 kHz speech is coded as narrowband speech, at no cost of resampling).
//
// The track is cut into stretches of a fixed length that are encoded at once on several threads;
// each stretch's encoder first hears the two seconds before it and drops what it made of them, so
// that it joins the stretch before as one encoder would. The packets go into one Ogg Opus stream in
// order. The same track gives the same bytes on any machine: the stretches do not depend on the
// number of processors, the stream's serial number is fixed and the comments name no time.

#include <QString>

#include <functional>

namespace halvio::exporter {

struct OpusTrackResult {
    bool ok = false;
    QString error;        // for the user when not ok
    qint64 lengthMs = 0;  // the decoded track's length
};

// The track's length in ms as the reader decodes it, or -1 when it cannot be read.
qint64 SpeechTrackLengthMs(const QString& speechPath);

// progress gets the share of the track encoded so far (0 to 1), on the calling thread. The file is
// written beside its target and renamed over it once complete; on failure nothing is left at target.
OpusTrackResult EncodeSpeechToOpus(const QString& speechPath, const QString& target,
                                   const std::function<void(double)>& progress = {});

}  // namespace halvio::exporter
