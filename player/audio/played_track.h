#pragma once

// What the player hands to the output for a track started with QVAPlayInit, QVAOpen(path) and
// QVAPlayFrom(fromMs): the same sound file calls in the same order (the stream's first fill from
// the start, then a rewind and a read from the pending position to the end of the track's data),
// so a fresh decode of the frames from the first frame at or after fromMs. Used by
// `halvio qva decode` and the tests.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

#include "platform/sound.h"

namespace halvio {

// Receives the bytes in order as they are decoded, a few seconds at a time at most; returning
// false stops the decode there (DecodePlayedTrack then succeeds with what was handed out).
using PcmSink = std::function<bool(const std::uint8_t* data, std::uint32_t bytes)>;

struct PlayedTrackOptions {
    // QVA: stop before the first frame that lies past the physical end of the file, rather than
    // play the missing frames as untransmitted ones: what a file short of its count holds.
    bool framesInFileOnly = false;
    // The speed the track is played at, in quarters (4: 1.0x, the decoded sound untouched): the
    // stretched sound the output is handed at that speed.
    int speedQuarters = 4;
};

// sink receives the bytes in the file's format (16-bit mono 8000 Hz for QVA); format, if given,
// that format. Memory stays within one output buffer whatever the header claims.
SoundResult DecodePlayedTrack(const QString& path, unsigned fromMs, int rate, const PcmSink& sink,
                              SoundFormat* format = nullptr, PlayedTrackOptions options = {});
// The same, gathered into pcm.
SoundResult DecodePlayedTrack(const QString& path, unsigned fromMs, int rate, QByteArray* pcm,
                              SoundFormat* format = nullptr, PlayedTrackOptions options = {});

}  // namespace halvio
