#pragma once

// The values the main frame takes at start: the folders derived from the registration and the
// per-user data folder, and the update server settings. What the player writes (unpacked
// lectures, the hand-over file) goes to the per-user data folder, since the program folder is
// read-only once installed.

#include <QString>

namespace halvio {

class Registry;

struct StartupValues {
    QString programFolder;     // ends with '/'; empty when the registration cannot be read
    QString unpackFolder;      // <data folder>/Lecture; empty without a data folder
    QString handoverFilePath;  // <data folder>/param.dat; empty without a data folder
    QString openDialogFolder;  // the current directory at start
    QString updateHost;        // empty: no update check
    int updatePort = 80;
    QString servletPath;
    QString productCode;
    int connectTimeoutMs = 5000;
    int answerTimeoutMs = 15000;

    // Registers the installation at programPath on a first start (RegisterFirstStart), then the
    // version, and reads the program folder (the "programFolder" setting, else the registered open
    // command). Each registry step that fails shows its message box.
    static StartupValues Load(Registry& registry, const QString& programPath);
};

}  // namespace halvio
