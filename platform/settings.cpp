/*
 * Carries the settings between a plain struct and an INI file by way of QSettings. Load starts
 * from the struct's defaults and passes each one as the fallback for its key. Save never lets
 * QSettings touch the real file: it fills a temporary copy with the present bytes, has WriteTo set
 * the known keys there, and hands the result to ReplaceFile. The key strings in Load and WriteTo
 * must match, or a saved value is not read back.
 */
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdlib>

#include "platform/paths.h"

namespace halvio {

namespace {

// QSettings keeps the keys of an INI file's [General] section (in any letter case) at the top level
// and files its own "General" group as [%General]: a general key is found in either place.
QVariant GeneralValue(const QSettings& ini, const QString& key, const QVariant& fallback) {
    // Asked first because WriteTo stores these keys under "General/": a saved value then wins over
    // an older top-level one still in the file.
    const QVariant grouped = ini.value("General/" + key);
    if (grouped.isValid()) return grouped;
    return ini.value(key, fallback);
}

}  // namespace

QString Settings::FilePath() {
    if (const char* env = std::getenv("HALVIO_SETTINGS"); env && *env) return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/HalvioPlayer/settings.ini";
}

Settings Settings::Load() {
    Settings s;
    QSettings ini(FilePath(), QSettings::IniFormat);
    s.updateHost = ini.value("update/host", s.updateHost).toString();
    s.updatePort = ini.value("update/port", s.updatePort).toInt();
    s.servletPath = ini.value("update/servletPath", s.servletPath).toString();
    s.productCode = ini.value("update/productCode", s.productCode).toString();
    s.installerName = ini.value("update/installerName", s.installerName).toString();
    s.updatePublicKey = ini.value("update/publicKey", s.updatePublicKey).toString();
    s.maxPackageBytes = ini.value("update/maxPackageBytes", s.maxPackageBytes).toLongLong();
    s.connectTimeoutMs = ini.value("update/connectTimeoutMs", s.connectTimeoutMs).toInt();
    s.answerTimeoutMs = ini.value("update/answerTimeoutMs", s.answerTimeoutMs).toInt();
    // Byte limits need 64 bits: the default here, 2 << 30, is 2147483648, one more than a 32-bit
    // int holds.
    s.unpackMaxBytes = ini.value("unpack/maxBytes", s.unpackMaxBytes).toLongLong();
    s.unpackMinFreeBytes = ini.value("unpack/minFreeBytes", s.unpackMinFreeBytes).toLongLong();
    s.flashMaxMovieBytes = ini.value("flash/maxMovieBytes", s.flashMaxMovieBytes).toLongLong();
    s.flashFirstFrameTimeoutMs = ini.value("flash/firstFrameTimeoutMs", s.flashFirstFrameTimeoutMs).toInt();
    s.flashOpenEndedMaxMs = ini.value("flash/openEndedMaxMs", s.flashOpenEndedMaxMs).toInt();
    s.makerWebAddress = GeneralValue(ini, "makerWebAddress", s.makerWebAddress).toString();
    s.dataFolder = GeneralValue(ini, "dataFolder", s.dataFolder).toString();
    s.programFolder = GeneralValue(ini, "programFolder", s.programFolder).toString();
    s.textBudgetMiB = ini.value("display/textBudgetMiB", s.textBudgetMiB).toInt();
    s.playbackSpeed = ini.value("playback/speed", s.playbackSpeed).toDouble();
    const QString resume = ini.value("playback/resume", s.resumeMode).toString().trimmed().toLower();
    // After trimming and lowering, " Always " is accepted as "always"; any other word leaves the
    // default mode.
    if (resume == "ask" || resume == "always" || resume == "never") s.resumeMode = resume;
    return s;
}

bool Settings::Save() const {
    // QSettings writes its format through a link at the file's name, into whatever the link points
    // to. It writes a private copy in the file's own folder instead, which then replaces the file
    // (or the link) as a whole.
    const QString path = FilePath();
    const QString folder = QFileInfo(path).absolutePath();
    // The temporary file is created in this folder, so the folder has to exist first.
    if (!QDir().mkpath(folder)) return false;
    QByteArray current;
    // The present content is carried over so that keys WriteTo does not set survive the save. With
    // no file yet, current stays empty and the copy begins blank.
    if (QFile old(path); old.open(QIODevice::ReadOnly)) current = old.readAll();
    QTemporaryFile copy(folder + QStringLiteral("/.settings-XXXXXX.ini"));
    // Flushed so that QSettings, which opens the copy by name, finds all the bytes. The copy is
    // removed when it goes out of scope, on the early returns too.
    if (!copy.open() || copy.write(current) != current.size() || !copy.flush()) return false;
    copy.close();
    // Up to here the real file has only been read, so a failure leaves the settings as they were.
    if (!WriteTo(copy.fileName())) return false;
    // Reopened by name, because QSettings may put a new file under that name instead of writing
    // into the one copy had open.
    QFile written(copy.fileName());
    if (!written.open(QIODevice::ReadOnly)) return false;
    return ReplaceFile(path, written.readAll());
}

bool Settings::WriteTo(const QString& iniPath) const {
    QSettings ini(iniPath, QSettings::IniFormat);
    // Every field is written, defaults included, so after one save a changed default in the struct
    // no longer reaches that user.
    ini.setValue("update/host", updateHost);
    ini.setValue("update/port", updatePort);
    ini.setValue("update/servletPath", servletPath);
    ini.setValue("update/productCode", productCode);
    ini.setValue("update/installerName", installerName);
    ini.setValue("update/publicKey", updatePublicKey);
    ini.setValue("update/maxPackageBytes", maxPackageBytes);
    ini.setValue("update/connectTimeoutMs", connectTimeoutMs);
    ini.setValue("update/answerTimeoutMs", answerTimeoutMs);
    ini.setValue("unpack/maxBytes", unpackMaxBytes);
    ini.setValue("unpack/minFreeBytes", unpackMinFreeBytes);
    ini.setValue("flash/maxMovieBytes", flashMaxMovieBytes);
    ini.setValue("flash/firstFrameTimeoutMs", flashFirstFrameTimeoutMs);
    ini.setValue("flash/openEndedMaxMs", flashOpenEndedMaxMs);
    ini.setValue("General/makerWebAddress", makerWebAddress);
    ini.setValue("General/dataFolder", dataFolder);
    ini.setValue("General/programFolder", programFolder);
    ini.setValue("display/textBudgetMiB", textBudgetMiB);
    ini.setValue("playback/speed", playbackSpeed);
    ini.setValue("playback/resume", resumeMode);
    // setValue only changes values in memory. Without this sync the write could come as late as
    // the destructor, after the status had been returned.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

}  // namespace halvio
