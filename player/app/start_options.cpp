#include "player/app/start_options.h"

namespace halvio {

StartOptions ParseStartOptions(const QStringList& arguments) {
    StartOptions options;
    qsizetype i = 0;
    for (; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--register") {
            options.registerFileType = true;
        } else if (a == "--exit-at-end") {
            options.exitAtEnd = true;
        } else if (a == "--trace" || a == "--exit-after-ms" || a == "--screenshots") {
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
                if (!ok || ms < 0) {
                    options.error = "--exit-after-ms needs a number of milliseconds, not " + value;
                    return options;
                }
                options.exitAfterMs = ms;
            }
        } else {
            break;  // the file to open starts here; whatever follows belongs to it
        }
    }
    options.fileToOpen = arguments.mid(i).join(' ');
    return options;
}

}  // namespace halvio
