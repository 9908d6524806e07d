/*
 * Keeps two registry values, the program version and the open command. RegisterFileType writes
 * both, and RegisterFirstStart calls it only when neither key opens. RegisterVersion renews the
 * version alone, and ReadProgramFolder derives the folder from what ReadOpenCommand returns.
 * RegisterVersion and the reads report failures in message boxes, while the two registering
 * functions show nothing and answer through their result.
 */
#include "player/app/registration.h"

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/ui/ui.h"

namespace halvio {

bool RegisterVersion(Registry& registry) {
    // The key is opened, not created, here; creating keys is left to RegisterFileType.
    if (registry.OpenKey(kRegVersionKey) != RegistryStatus::Ok) {
        MessageBox("Version Open regist error");
        return false;
    }
    if (registry.SetDword(kRegVersionKey, kProgramVersion) != RegistryStatus::Ok) {
        MessageBox("Version SetValue error");
        return false;
    }
    return true;
}

std::optional<QString> ReadOpenCommand(const Registry& registry) {
    if (registry.OpenKey(kRegOpenCommandKey) != RegistryStatus::Ok) {
        MessageBox("Open regist error");
        return std::nullopt;
    }
    QString command;
    if (registry.QueryString(kRegOpenCommandKey, &command) != RegistryStatus::Ok) {
        MessageBox("Regist QueryValue error");
        return std::nullopt;
    }
    return command;
}

QString ReadProgramFolder(const Registry& registry) {
    const std::optional<QString> command = ReadOpenCommand(registry);
    // ReadOpenCommand has already shown its message, so nothing more is shown here.
    if (!command) return QString();
    const QString folder = ProgramFolderFromCommand(*command);
    // A command without a folder ("HalvioPlayer %1") would make "/" the program folder.
    if (folder.isEmpty()) return QString();
    return NormaliseFolder(folder);
}

bool RegisterFileType(Registry& registry, const QString& programPath, QString* error) {
    // error may be null, as in RegisterFirstStart. The lambda returns false so that each step can
    // set the text and leave in one statement.
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    if (registry.CreateKey(kRegOpenCommandKey) != RegistryStatus::Ok)
        return fail("cannot create " + kRegOpenCommandKey + " in " + registry.path());
    // The steps stop at the first failure and undo nothing: if the version cannot be written, the
    // open command stays.
    if (registry.SetString(kRegOpenCommandKey, programPath + " %1") != RegistryStatus::Ok)
        return fail("cannot write " + kRegOpenCommandKey + " in " + registry.path());
    if (registry.CreateKey(kRegVersionKey) != RegistryStatus::Ok)
        return fail("cannot create " + kRegVersionKey + " in " + registry.path());
    if (registry.SetDword(kRegVersionKey, kProgramVersion) != RegistryStatus::Ok)
        return fail("cannot write " + kRegVersionKey + " in " + registry.path());
    return true;
}

bool RegisterFirstStart(Registry& registry, const QString& programPath) {
    // An empty path would register " %1", a command that names no program.
    if (programPath.isEmpty()) return false;
    // Any status but Ok passes this test, so an absent key and an unreadable store look alike
    // here; CreateKey tells them apart.
    if (registry.OpenKey(kRegVersionKey) == RegistryStatus::Ok ||
        registry.OpenKey(kRegOpenCommandKey) == RegistryStatus::Ok)
        return false;
    // A store that cannot be read refuses the first key before anything is written, so a file that
    // is merely unreadable is never replaced.
    return RegisterFileType(registry, programPath, nullptr);
}

}  // namespace halvio
