// halvio: inspects, renders, packs and converts lectures with the same code as the player.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "command.h"
#include "platform/paths.h"

using namespace halvio::tool;

namespace {

void PrintHelp(FILE* to) {
    std::fprintf(to,
                 "usage: halvio [--version] [--help] <command> [<args>]\n\n"
                 "Inspects, renders, packs and converts lectures.\n\ncommands:\n");
    for (const auto& [name, c] : Commands())
        std::fprintf(to, "  %-10s %s\n", name.c_str(), c.summary.c_str());
    std::fprintf(to, "\nRun 'halvio <command> --help' for a command's usage.\n");
}

// Whether Qt can take the session's runtime folder as it is: an existing folder that only its
// owner, this user, may enter.
bool RuntimeFolderUsable() {
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty()) return false;
    const QFileInfo info(folder);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                               QFileDevice::WriteUser | QFileDevice::ExeUser;
    return info.isDir() && info.isWritable() && info.permissions() == ownerOnly;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintHelp(stderr);
        return kExitUsage;
    }
    const char* first = argv[1];
    if (std::strcmp(first, "--version") == 0) {
        std::printf("halvio %s\n", HALVIO_VERSION);
        return kExitOk;
    }
    if (std::strcmp(first, "--help") == 0 || std::strcmp(first, "-h") == 0) {
        PrintHelp(stdout);
        return kExitOk;
    }
    auto it = Commands().find(first);
    if (it == Commands().end()) {
        std::fprintf(stderr, "halvio: unknown command '%s'\n", first);
        PrintHelp(stderr);
        return kExitUsage;
    }
    halvio::UseUsableTempFolder();
    // Rendering and text layout need a GUI application; without a display it renders offscreen.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's GUI start looks in the runtime folder for a sandbox's marker file. Where the session sets
    // none (root shells, CI), or one Qt would have to create or finds open to others, it warns on
    // stderr and makes or fixes a folder. The tool keeps nothing there: it then gets an empty
    // private one instead, removed when the command ends.
    std::unique_ptr<QTemporaryDir> runtime;
    if (!RuntimeFolderUsable()) {
        runtime = halvio::CreateTempDir(QStringLiteral("halvio-run-XXXXXX"));
        if (runtime) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    QStringList args;
    for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (!args.isEmpty() && (args.first() == "--help" || args.first() == "-h")) {
        std::printf("usage: %s\n", it->second.usage.c_str());
        return kExitOk;
    }
    return it->second.run(args);
}
