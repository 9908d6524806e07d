/*
 * Reads the download bounds from an INI file, each key falling back to the default its member
 * already holds.
 */
#include "upkeeper/download_settings.h"

#include <QSettings>

#include <algorithm>

#include "platform/settings.h"

namespace halvio {

namespace {

// A missing key, text that is no number and a negative number give the fallback; 0 passes, as it
// can mean no limit.
template <typename T>
T NonNegative(const QSettings& ini, const char* key, T fallback) {
    bool ok = false;
    const qlonglong value = ini.value(QLatin1String(key)).toLongLong(&ok);
    return ok && value >= 0 ? T(value) : fallback;
}

}  // namespace

DownloadSettings DownloadSettings::Load() { return Load(Settings::FilePath()); }

DownloadSettings DownloadSettings::Load(const QString& path) {
    DownloadSettings s;
    const QSettings ini(path, QSettings::IniFormat);
    s.deadlineMs = NonNegative(ini, "update/downloadDeadlineMs", s.deadlineMs);
    s.minBytesPerSec = NonNegative(ini, "update/minBytesPerSec", s.minBytesPerSec);
    s.rateWindowMs = std::max(1, NonNegative(ini, "update/rateWindowMs", s.rateWindowMs));
    return s;
}

}  // namespace halvio
