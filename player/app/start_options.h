#pragma once

// The player's command line: options first, then the file to open. The remaining arguments are
// joined with spaces into one text, as the whole command line names one lecture archive; quotes
// are removed later, when the file is opened.
//   --trace FILE        write the trace (one JSON object per line) to FILE
//   --exit-after-ms N   close through the normal close path after N ms
//   --exit-at-end       close through the normal close path a second after the lecture's track ends
//   --screenshots DIR   save pictures into DIR (headless demo): of the main window at 3, 8 and 13 s,
//                       and of the screen when a quiz dialog, a Flash window or a web page shows
//   --register          register the lecture file type for this program and exit
//   --help, -h          print the usage on stdout and exit
//   --version           print the program's name and version on stdout and exit
//   --                  ends the options
// Any other argument that starts with '-' before the file is an unknown option.

#include <QString>
#include <QStringList>

namespace halvio {

struct StartOptions {
    QString fileToOpen;
    QString traceFile;
    int exitAfterMs = -1;  // -1: never
    bool exitAtEnd = false;
    QString screenshotDir;
    bool registerFileType = false;
    bool help = false;     // set as soon as met: what follows is not read
    bool version = false;  // likewise
    QString error;         // not empty: the command line is unusable; the text says why
};

// arguments: without the program name.
StartOptions ParseStartOptions(const QStringList& arguments);

// The full usage (--help), the short one for a command line in error, and "HalvioPlayer <version>".
QString StartOptionsHelp();
QString StartOptionsShortUsage();
QString ProgramVersionText();

}  // namespace halvio
