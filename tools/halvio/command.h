#pragma once

// Subcommands of the halvio tool. Exit codes: 0 done, 1 failed, 2 usage error; errors go to
// stderr, results to stdout.

#include <QStringList>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace halvio::tool {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct Command {
    std::string name;
    std::string summary;                              // one line for --help
    std::string usage;                                // the full usage text
    std::function<int(const QStringList& args)> run;  // args after the subcommand name
};

std::map<std::string, Command>& Commands();

// Registers a command at static initialisation: static CommandRegistrar reg{{...}};
struct CommandRegistrar {
    explicit CommandRegistrar(Command c);
};

// Prints "halvio: message" to stderr and returns code.
int Fail(const QString& message, int code = kExitFailed);
// Says on stderr what is probably wrong, and goes on.
void Warn(const QString& message);
int Usage(const Command& c);

// Writes UTF-8 text to stdout.
void Out(const QString& text);
void Out(const QByteArray& text);

}  // namespace halvio::tool
