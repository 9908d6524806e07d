/*
 * Holds the table of subcommands that registrars fill, and the output helpers commands share.
 */
#include "command.h"

#include <QByteArray>
#include <QString>

namespace halvio::tool {

// Built on first call, so registrars in other files can use it during static initialisation,
// whatever their order.
std::map<std::string, Command>& Commands() {
    static std::map<std::string, Command> commands;
    return commands;
}

// A later command with the same name replaces the earlier one.
CommandRegistrar::CommandRegistrar(Command c) { Commands()[c.name] = std::move(c); }

int Fail(const QString& message, int code) {
    std::fprintf(stderr, "halvio: %s\n", message.toUtf8().constData());
    return code;
}

void Warn(const QString& message) {
    std::fprintf(stderr, "halvio: warning: %s\n", message.toUtf8().constData());
}

int Usage(const Command& c) {
    std::fprintf(stderr, "usage: %s\n", c.usage.c_str());
    return kExitUsage;
}

void Out(const QString& text) { Out(text.toUtf8()); }

void Out(const QByteArray& text) {
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
}

}  // namespace halvio::tool
