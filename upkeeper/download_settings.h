#pragma once

// The updater's own settings of a download, in the [update] section of settings.ini beside the
// ones every program reads (platform/settings.h): an overall deadline and a minimum rate, so that
// a server that trickles bytes cannot hold the updater for ever.

#include <QString>
#include <QtGlobal>

namespace halvio {

struct DownloadSettings {
    qint64 deadlineMs = 3600 * 1000;  // update/downloadDeadlineMs: the whole package; 0: none
    qint64 minBytesPerSec = 1024;     // update/minBytesPerSec: over each window; 0: none
    int rateWindowMs = 60 * 1000;     // update/rateWindowMs

    // From the settings file (Settings::FilePath()); a missing or unreadable key keeps its default.
    static DownloadSettings Load();
    static DownloadSettings Load(const QString& path);
};

}  // namespace halvio
