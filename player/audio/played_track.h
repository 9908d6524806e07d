#pragma once

// What the player hands to the output for a track started with QVAPlayInit, QVAOpen(path) and
// QVAPlayFrom(fromMs): the same sound file calls in the same order (the stream's first fill from
// the start, then a rewind and a read from the pending position to the end of the track's data),
// so a fresh decode of the frames from the first frame at or after fromMs. Used by
// `halvio qva decode` and the tests.

#include <QByteArray>
#include <QString>

#include "platform/sound.h"

namespace halvio {

// pcm receives the bytes in the file's format (16-bit mono 8000 Hz for QVA); format, if given,
// that format.
SoundResult DecodePlayedTrack(const QString& path, unsigned fromMs, int rate, QByteArray* pcm,
                              SoundFormat* format = nullptr);

}  // namespace halvio
