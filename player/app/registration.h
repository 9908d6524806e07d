#pragma once

// The registry values of the lecture file type, under "HalvioPlayer.Document": the version the
// player writes at every start (read by the updater) and the open command written at install
// time, from which the program folder is derived.

#include <QString>

#include <cstdint>
#include <optional>

namespace halvio {

class Registry;

constexpr std::uint32_t kProgramVersion = 19;
inline const QString kApplicationTitle = QStringLiteral("Halvio 재생기");

// Sets "Version" to kProgramVersion. A failed step shows "Version Open regist error" or
// "Version SetValue error"; false then.
bool RegisterVersion(Registry& registry);

// The registered open command. A failed step shows "Open regist error" or "Regist QueryValue
// error" and gives none.
std::optional<QString> ReadOpenCommand(const Registry& registry);

// The program folder from the registered open command, ending with exactly one '/'. A failed step
// shows its message (ReadOpenCommand) and gives an empty text.
QString ReadProgramFolder(const Registry& registry);

// For our own installs (HalvioPlayer --register): writes the open command "<programPath> %1" and
// the version. On failure error names the step.
bool RegisterFileType(Registry& registry, const QString& programPath, QString* error);

// No installer runs before a first start here, so the first start registers the installation as
// one would (RegisterFileType) when the store can be read and holds neither the version nor the
// open command. A store holding either is left as it is: what is missing or damaged there is
// someone's registration and is reported by the reads. Shows nothing; true when it registered.
bool RegisterFirstStart(Registry& registry, const QString& programPath);

}  // namespace halvio
