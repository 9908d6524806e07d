/*
 * Collects the values needed at start. Registration runs first because the program folder may then
 * be read back from the registry; the other values come from the settings, the data folder and the
 * current directory.
 */
#include "player/app/startup_values.h"

#include <QDir>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "player/app/handover_file.h"
#include "player/app/registration.h"

namespace halvio {

StartupValues StartupValues::Load(Registry& registry, const QString& programPath) {
    const Settings settings = Settings::Load();
    StartupValues v;
    if (!RegisterFirstStart(registry, programPath)) RegisterVersion(registry);
    v.programFolder = settings.programFolder.isEmpty() ? ReadProgramFolder(registry)
                                                       : NormaliseFolder(settings.programFolder);
    const QString data = UserDataFolder();
    // Without a data folder the path stays empty; appending anyway would give "/Lecture", a folder
    // at the root.
    if (!data.isEmpty()) v.unpackFolder = data + "/Lecture";
    v.handoverFilePath = HandoverFilePath();
    v.openDialogFolder = QDir::currentPath();
    v.updateHost = settings.updateHost;
    v.updatePort = settings.updatePort;
    v.servletPath = settings.servletPath;
    v.productCode = settings.productCode;
    v.connectTimeoutMs = settings.connectTimeoutMs;
    v.answerTimeoutMs = settings.answerTimeoutMs;
    return v;
}

}  // namespace halvio
