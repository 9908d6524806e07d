#pragma once

// The release of the last package upkeeper handed to the installer, kept in the data folder
// ("installed-release", one decimal number). Together with the installed program's version it is
// the floor below which no package is accepted again. UI thread only.

#include <QString>

namespace halvio {

inline const QString kInstalledReleaseFile = QStringLiteral("installed-release");

// 0 when the file is missing or does not hold a number.
int ReadInstalledRelease(const QString& dataFolder);
// Written whole or not at all: a crash never leaves a half-written number.
bool WriteInstalledRelease(const QString& dataFolder, int release);

}  // namespace halvio
