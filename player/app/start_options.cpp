/*
 * Turns the argument list into a StartOptions and supplies the usage and version texts.
 * ParseStartOptions reads options from the left until it meets "--" or the first argument that is
 * not an option, and joins the rest into fileToOpen. It prints nothing and carries nothing out:
 * help, version and errors end the parsing early and are left in the result for the caller, who
 * has to look at them before using the other fields.
 */
#include "player/app/start_options.h"

namespace halvio {

StartOptions ParseStartOptions(const QStringList& arguments) {
    StartOptions options;
    qsizetype i = 0;
    for (; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == "--") {
            // Steps past "--" itself. From --trace t.json -- -a b.KOB, i ends at 3 and the file is
            // "-a b.KOB".
            ++i;
            break;
        }
        if (a == "--help" || a == "-h") {
            // The first decisive argument wins: --help before an unknown option gives help, after
            // one it is not reached and the error stands.
            options.help = true;
            return options;
        }
        if (a == "--version") {
            options.version = true;
            return options;
        }
        if (a == "--register") {
            options.registerFileType = true;
        } else if (a == "--exit-at-end") {
            options.exitAtEnd = true;
        } else if (a == "--trace" || a == "--exit-after-ms" || a == "--screenshots") {
            // Whatever follows is taken as the value, even if it looks like an option: --trace
            // --register traces to a file named "--register".
            if (i + 1 >= arguments.size()) {
                options.error = a + " needs a value";
                return options;
            }
            const QString value = arguments[++i];
            if (a == "--trace") {
                options.traceFile = value;
            } else if (a == "--screenshots") {
                options.screenshotDir = value;
            } else {
                bool ok = false;
                const int ms = value.toInt(&ok);
                // toInt also refuses numbers beyond int. Negative ones are refused because -1 in
                // exitAfterMs stands for never; 0 is accepted.
                if (!ok || ms < 0) {
                    options.error = "--exit-after-ms needs a number of milliseconds, not " + value;
                    return options;
                }
                options.exitAfterMs = ms;
            }
        } else if (a.startsWith('-') && a != "-") {
            // A lecture whose name starts with '-' follows "--".
            options.error = "unknown option " + a;
            return options;
        } else {
            // A lone "-" ends up here too. After "my" in my lecture.KOB --trace, even --trace is
            // part of the file text.
            break;  // the file to open starts here; whatever follows belongs to it
        }
    }
    // When the options use up all arguments, i equals the size and the text is empty, meaning no
    // file.
    options.fileToOpen = arguments.mid(i).join(' ');
    return options;
}

QString StartOptionsShortUsage() {
    return QStringLiteral(
        "usage: HalvioPlayer [OPTION]... [FILE]\n"
        "Try 'HalvioPlayer --help' for more information.\n");
}

QString StartOptionsHelp() {
    // Nothing ties this list to ParseStartOptions, so a new option has to be added in both places.
    return QStringLiteral(
        "usage: HalvioPlayer [OPTION]... [FILE]\n"
        "Plays a packaged multimedia lecture (.KOB). With FILE, opens it; when a player already runs,\n"
        "it opens FILE instead and this start ends. Everything after the first non-option argument\n"
        "is FILE, spaces included.\n"
        "\n"
        "  --register          register the lecture file type for this program and exit\n"
        "  --trace FILE        write a trace of the player's events, one JSON object a line, to FILE\n"
        "  --exit-after-ms N   close the player after N milliseconds\n"
        "  --exit-at-end       close the player a second after the lecture ends\n"
        "  --screenshots DIR   save pictures of the window into DIR while the lecture plays\n"
        "  --help, -h          print this help and exit\n"
        "  --version           print the version and exit\n"
        "  --                  end of options: what follows is FILE\n"
        "\n"
        "The first start registers the lecture file type for this user. Environment:\n"
        "HALVIO_REGISTRY and HALVIO_SETTINGS name other registry and settings files;\n"
        "HALVIO_UI_SCRIPT=auto answers every dialog with its default.\n");
}

// HALVIO_VERSION has to be defined as a quoted string literal, because it is joined to the text at
// compile time.
QString ProgramVersionText() { return QStringLiteral("HalvioPlayer " HALVIO_VERSION); }

}  // namespace halvio
