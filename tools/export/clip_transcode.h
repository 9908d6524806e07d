#pragma once

// Clips that browsers do not play (Windows Media and the like) made into WebM (VP9 and Opus)
// through libavcodec, for the exported lecture's video elements.

#include <QString>

#include <functional>

namespace halvio::exporter {

// Whether every current browser plays a clip with this file name's suffix as it is.
bool BrowserPlaysClip(const QString& path);

// Writes source's first picture and first sound stream into target as WebM; on failure returns
// what went wrong and leaves nothing at target. progress gets the share done (0 to 1).
QString TranscodeToWebm(const QString& source, const QString& target,
                        const std::function<void(double)>& progress = {});

}  // namespace halvio::exporter
