#pragma once

// Writes a lecture as a video file through libavcodec: the pages drawn over time as the player
// draws them (the due rows at each frame's clock, turned as the track reaches each page's start),
// scaled to the frame keeping their shape, with the speech as the sound and the contents as
// chapters. MP4 files hold H.264 (libx264) and AAC; WebM files VP9 (libvpx) and Opus. A quiz shows
// its question and choices for a few seconds from its time, then its answer with the explanation;
// the speech goes on meanwhile, so the video lasts as long as the track. Web pages and SWF movies,
// which play in windows of their own, are not drawn: their place shows their file's name.
// A lecture whose clock is a recording (media mode 1) is laid out as the player's window: the panel
// on the left shows the recording's picture (decoded through libavcodec, each frame at its time),
// the lecture's details and the contents with the current page's entry marked; the page is beside
// it. The recording's length is the clock's and its sound is the video's.

#include <QString>

#include "tools/export/html_export.h"

namespace halvio::exporter {

struct VideoOptions {
    int width = 0;  // 0: the lecture's page size (media mode 1: and the panel beside it)
    int height = 0;
    int fps = 10;
};

// The file's suffix (.mp4 or .webm, any case) chooses the container and codecs. The file is written
// beside its target and renamed over it once complete.
ExportOutcome ExportVideo(const HtmlExportInput& input, const QString& file, const VideoOptions& options,
                          const ExportProgress& progress = {});

}  // namespace halvio::exporter
