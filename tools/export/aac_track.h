#pragma once

// The speech track for browsers that play no Opus: the same PCM the Opus track is made from,
// encoded to AAC (libavcodec's own encoder) in an MP4 file. Narrowband speech is coded at its own
// 8 kHz and at a low rate, so that the copy adds less to the export than the speech in the archive.

#include <QString>

#include <functional>

namespace halvio::exporter {

// Empty when done, else what went wrong; nothing is left at target then. progress gets the share
// of the track encoded so far (0 to 1), on the calling thread. The same track gives the same bytes.
QString EncodeSpeechToAac(const QString& speechPath, const QString& target,
                          const std::function<void(double)>& progress = {});

}  // namespace halvio::exporter
