#include "platform/settings.h"

#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>

namespace halvio {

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
    s.makerWebAddress = ini.value("general/makerWebAddress", s.makerWebAddress).toString();
    s.dataFolder = ini.value("general/dataFolder", s.dataFolder).toString();
    s.programFolder = ini.value("general/programFolder", s.programFolder).toString();
    return s;
}

bool Settings::Save() const {
    QSettings ini(FilePath(), QSettings::IniFormat);
    ini.setValue("update/host", updateHost);
    ini.setValue("update/port", updatePort);
    ini.setValue("update/servletPath", servletPath);
    ini.setValue("update/productCode", productCode);
    ini.setValue("update/installerName", installerName);
    ini.setValue("general/makerWebAddress", makerWebAddress);
    ini.setValue("general/dataFolder", dataFolder);
    ini.setValue("general/programFolder", programFolder);
    ini.sync();
    return ini.status() == QSettings::NoError;
}

}  // namespace halvio
