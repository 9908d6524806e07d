#pragma once

// Writes a lecture as a folder that plays in a web browser, from a web server or opened as a file,
// with nothing fetched from elsewhere:
//   index.html   the page, with the lecture's data (rows, times, contents, quizzes) inside it
//   halvio.js    the lecture's player; halvio.css its look
//   speech.ogg   the speech track in Opus, the clock (media mode 0)
//   layers/      each drawn row as the player draws it at 100 %, a PNG of its own, named by its
//                content, drawn over the rows before it
//   files/       the lecture's files that rows show in the browser (web pages, movies, clips,
//                animated pictures) with the folders they sit in
//   clips/       clips browsers do not play (the lecture's recording in media mode 1, video rows)
//                made into WebM
//   ruffle/      the SWF player the Flash window uses, when the lecture has SWF rows
// Every name written comes from the lecture's own folder as the archive reader unpacked it, and
// is checked to stay inside the target folder. The same lecture gives the same files.

#include <QString>

#include <functional>

#include "player/document/halvio_player_doc.h"
#include "player/document/lecture_file_reader.h"
#include "player/document/lecture_state.h"

namespace halvio::exporter {

struct HtmlExportInput {
    const CHalvioPlayerDoc* doc = nullptr;
    const LectureState* state = nullptr;
    const LectureFileResult* lecture = nullptr;
    QString lectureFile;   // the unpacked lecture file; its folder holds the rest
    QString ruffleFolder;  // the SWF player's folder (ruffle.js); empty: looked for as the player does
};

struct ExportProgress {
    // Which step runs ("pages", "speech", "files") and its share done (0 to 1).
    std::function<void(const char* step, double share)> report;
};

struct ExportOutcome {
    bool ok = false;
    QString error;
    qint64 lengthMs = 0;  // the lecture's length as exported
};

// The folder must not exist yet or be empty.
ExportOutcome ExportHtml(const HtmlExportInput& input, const QString& folder,
                         const ExportProgress& progress = {});

// Where the SWF player is found: HALVIO_RUFFLE_DIR, else beside the installed program, else the
// build tree's copy. Empty when none holds ruffle.js.
QString FindRuffleFolder();

}  // namespace halvio::exporter
