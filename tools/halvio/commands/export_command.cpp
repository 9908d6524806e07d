// halvio export ARCHIVE --html DIR [--quiet]
// halvio export --list FILE --html DIR [--quiet]
// halvio export ARCHIVE --video FILE.mp4|FILE.webm [--size WxH] [--fps N] [--quiet]
// Writes a lecture as a folder that plays in a web browser, or as a video file (tools/export). The archive is
// opened as the player opens it: unpacked by the archive reader into a private folder, its lecture file read
// with the player's refusals, its pages read within the player's budgets.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <set>

#include "command.h"
#include "lecture_source.h"
#include "platform/codepage.h"
#include "platform/message_sink.h"
#include "platform/paths.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/lecture_file_reader.h"
#include "player/richtext/korean_fonts.h"
#include "tools/export/html_export.h"
#include "tools/export/video_export.h"

namespace halvio::tool {

namespace {

// An empty text means the option was not given. Once ParseOptions succeeds, exactly one of archive
// and list and exactly one of html and video is set, and the code below chooses its way by that.
// videoOptions matters to a video export alone.
struct ExportOptions {
    QString archive;
    QString list;
    QString html;
    QString video;
    exporter::VideoOptions videoOptions;
    bool quiet = false;
};

// Declared ahead because the registration below needs it, while its body uses functions that come
// later.
int RunExport(const QStringList& args);

const CommandRegistrar kExport{{
    "export",
    "writes a lecture as a folder that plays in a web browser",
    "halvio export ARCHIVE --html DIR [--quiet]\n"
    "       halvio export --list FILE --html DIR [--quiet]\n"
    "       halvio export ARCHIVE --video FILE.mp4|FILE.webm [--size WxH] [--fps N] [--quiet]\n\n"
    "ARCHIVE is a .KOB archive or a lecture file (.qlv) with its page files beside it. Writes DIR\n"
    "(which must not exist or be empty): index.html, which plays the lecture in a web browser from\n"
    "a web server or opened as a file, with its script, style sheet and files. The pages are drawn\n"
    "as the player draws them at 100 %, each row at its time; the speech track, in Opus (and in\n"
    "AAC for browsers without Opus), is the clock. Quizzes hold the lecture until answered; SWF\n"
    "movies play in the player's own SWF player, copied into DIR; web pages show in sandboxed\n"
    "frames. The same archive gives the same files. Archives are refused as the player refuses\n"
    "them.\n"
    "--list reads one archive path a line from FILE and exports each into a folder of DIR named\n"
    "after it, each in a process of its own, going on after failures; a summary ends the output.\n"
    "--video writes the lecture as a video: the pages over time as the player draws them, scaled\n"
    "to WxH (default the lecture's page size) at N frames a second (default 10), the speech as its\n"
    "sound and the contents as chapters; H.264 and AAC in .mp4, VP9 and Opus in .webm. A quiz shows\n"
    "its question and choices for 4 s from its time, then its answer for 3 s. SWF movies and web\n"
    "pages are not played: their place shows the file's name on grey. A lecture whose clock is a\n"
    "recording shows it as the player does, in the panel left of the page (default size: the page\n"
    "and the panel beside it), with the recording's sound.\n"
    "On a terminal a progress bar shows the share of the lecture's time done; --quiet hides it.\n"
    "Exit codes: 0 done, 1 failed (a list: any archive failed), 2 usage error.",
    RunExport,
}};

// Returns an empty text when the arguments are good and otherwise the message to show; o may be
// partly filled by then and must not be used.
QString ParseOptions(const QStringList& args, ExportOptions* o) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&](QString* v) {
            // Takes the next argument and moves i past it, so the loop does not see it again. An
            // empty one counts as missing, since an empty field stands for an option not given. A
            // word that starts with a dash is accepted as a value.
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) return false;
            *v = args[++i];
            return true;
        };
        if (a == "--html") {
            if (!value(&o->html)) return "--html needs a folder";
        } else if (a == "--video") {
            if (!value(&o->video)) return "--video needs a file";
        } else if (a == "--size") {
            QString v;
            // Five digits at most keep toInt from overflowing. "1280x720" gives 1280 and 720; a 0
            // passes and keeps its meaning in VideoOptions, the default size.
            static const QRegularExpression size(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
            // Without a value the match is an empty one, so a missing size and a malformed one get
            // the same message.
            const QRegularExpressionMatch m = value(&v) ? size.match(v) : QRegularExpressionMatch();
            if (!m.hasMatch()) return "--size needs WxH in pixels";
            o->videoOptions.width = m.captured(1).toInt();
            o->videoOptions.height = m.captured(2).toInt();
        } else if (a == "--fps") {
            QString v;
            bool ok = false;
            if (value(&v)) o->videoOptions.fps = v.toInt(&ok);
            // ok stays false when the value is missing and is set to false by toInt when it is no
            // number, so one test covers both and the range.
            if (!ok || o->videoOptions.fps < 1 || o->videoOptions.fps > 60)
                return "--fps needs 1 to 60 frames a second";
        } else if (a == "--list") {
            if (!value(&o->list)) return "--list needs a file";
        } else if (a == "--quiet" || a == "-q") {
            o->quiet = true;
        } else if (a.startsWith('-') || !o->archive.isEmpty()) {
            // Reached by an unknown option and by a second plain argument. An archive whose name
            // starts with a dash has to be given with a folder, as "./-name.KOB".
            return QStringLiteral("unexpected argument %1").arg(a);
        } else {
            o->archive = a;
        }
    }
    // The two are equal when both are empty or both are set, so this refuses neither as well as
    // both; the next line does the same for the source.
    if (o->html.isEmpty() == o->video.isEmpty()) return "give either --html or --video";
    if (o->archive.isEmpty() == o->list.isEmpty()) return "give either an archive or --list";
    if (!o->list.isEmpty() && o->html.isEmpty()) return "--list goes with --html";
    return {};
}

// A bar on stderr while it is a terminal: the step and its share of the lecture's time.
class ProgressBar {
public:
    // Stays silent when stderr goes to a file or a pipe, where the carriage returns would pile up
    // as text.
    explicit ProgressBar(bool quiet) : shown_(!quiet && isatty(STDERR_FILENO)) {}
    ~ProgressBar() { Finish(); }
    // Redraws only when the step or the whole percentage changes, so it may be called for every
    // frame. step is kept as a pointer and must stay valid until Finish; share must lie between 0
    // and 1, or the lengths of the bar's two parts go wrong.
    void Show(const char* step, double share) {
        if (!shown_) return;
        // Cuts the fraction off, so 0.999 shows 99 % and 100 % appears only at the full share.
        const int percent = static_cast<int>(share * 100.0);
        // Compares addresses, which is cheap; the same name at another address costs one more
        // drawing, as the next line compares the text before it starts a new line.
        if (step == step_ && percent == percent_) return;
        if (step_ && std::string(step) != step_) std::fputc('\n', stderr);
        step_ = step;
        percent_ = percent;
        constexpr int kWidth = 40;
        // 37 % gives 37 * 40 / 100 = 14 filled places and 26 open ones.
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r%-7s [%s%s] %3d%%", step, std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '-').c_str(), percent);
        std::fflush(stderr);
    }
    void Finish() {
        if (shown_ && step_) std::fputc('\n', stderr);
        // Forgetting the step makes a second call do nothing, so the destructor adds no further
        // newline after an explicit Finish.
        step_ = nullptr;
    }

private:
    bool shown_;
    const char* step_ = nullptr;
    int percent_ = -1;
};

int ExportOne(const QString& path, const ExportOptions& o) {
    QString error;
    // Held until the function returns, because the lecture's folder and file are still read during
    // the export.
    const std::unique_ptr<LectureSource> source = LectureSource::Open(path, &error);
    if (!source) return Fail(error);

    LectureState state;
    const QString lectureFolder = source->folder();
    LectureReadOptions options;
    // Taken from the fresh state before ReadLectureFile is given that state to fill.
    options.refuseAbove = state.largestSupportedVersion;
    options.localMediaExists = [&](const LectureState& s) {
        return !ResolveInFolder(lectureFolder, Cp949ToQString(s.mediaFile)).isEmpty();
    };
    const LectureFileResult lecture = ReadLectureFile(source->lectureFile(), state, options);
    switch (lecture.status) {
        case LectureReadStatus::Ok:
            break;
        case LectureReadStatus::VersionTooHigh:
            return Fail(QStringLiteral("%1: the lecture's version is newer than the player reads").arg(path));
        case LectureReadStatus::LocalMediaMissing:
            return Fail(QStringLiteral("%1: the lecture's media file is missing").arg(path));
        case LectureReadStatus::CannotOpen:
            return Fail(QStringLiteral("cannot read %1").arg(source->lectureFile()));
        case LectureReadStatus::Malformed:
            return Fail(QString::fromUtf8(kMalformedLectureMessage));
    }
    // A recording that is not local is no file in the lecture's folder, so its name is cleared
    // before the exporter gets the state.
    if (state.mediaMode == 1 && HasMediaLocation(state.version) && !state.MediaIsLocal())
        state.mediaFile.clear();

    InstallKoreanFontSubstitutions();
    CollectedMessages messages;
    CHalvioPlayerDoc doc;
    doc.OpenPages(lectureFolder, lecture.pageCount, state, &messages);
    // The player shows these and goes on; so does the tool.
    for (const QString& m : messages.texts()) Warn(m);

    ProgressBar bar(o.quiet);
    exporter::HtmlExportInput input;
    // input holds plain pointers to doc, state and lecture, which therefore have to outlive the
    // export call below.
    input.doc = &doc;
    input.state = &state;
    input.lecture = &lecture;
    input.lectureFile = source->lectureFile();
    exporter::ExportProgress progress;
    progress.report = [&](const char* step, double share) { bar.Show(step, share); };
    const exporter::ExportOutcome outcome =
        o.video.isEmpty() ? exporter::ExportHtml(input, o.html, progress)
                          : exporter::ExportVideo(input, o.video, o.videoOptions, progress);
    // Ends the bar's line first, so that an error message starts on a line of its own.
    bar.Finish();
    if (!outcome.ok) return Fail(outcome.error);
    return kExitOk;
}

// Each archive in a process of its own, so that nothing one does stops the others.
int ExportList(const ExportOptions& o) {
    QFile file(o.list);
    if (!file.open(QIODevice::ReadOnly)) return Fail(QStringLiteral("cannot read %1").arg(o.list));
    QStringList archives;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Paths are read in the system's own encoding. trimmed also takes off the carriage return
        // of Windows line ends, and blank lines are skipped.
        const QString path = QString::fromLocal8Bit(line).trimmed();
        if (!path.isEmpty()) archives << path;
    }
    if (!QDir().mkpath(o.html)) return Fail(QStringLiteral("cannot make the folder %1").arg(o.html));
    std::set<QString> names;
    int done = 0;
    QStringList failed;
    for (const QString& archive : archives) {
        // Folders named after the archives; a name met before gets a number.
        QString name = QFileInfo(archive).completeBaseName();
        // Avoids an empty or hidden folder name: ".KOB" gives "lecture" and ".intro.KOB" gives
        // "lecture.intro".
        if (name.isEmpty() || name.startsWith('.')) name = QStringLiteral("lecture") + name;
        QString unique = name;
        // Names are compared in lower case, as some file systems do not tell case apart:
        // a/Intro.KOB and b/intro.KOB go to "Intro" and "intro-2". The numbered name is checked as
        // well, in case an archive already had it.
        for (int n = 2; names.count(unique.toLower()); ++n) unique = QStringLiteral("%1-%2").arg(name).arg(n);
        names.insert(unique.toLower());
        const QString folder = QDir(o.html).filePath(unique);
        if (!o.quiet)
            std::fprintf(stderr, "halvio: %s -> %s\n", archive.toUtf8().constData(),
                         folder.toUtf8().constData());
        QProcess child;
        // The child writes straight to this process's stdout and stderr, so its warnings and its
        // progress bar show as they come.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList childArgs{"export", archive, "--html", folder};
        if (o.quiet) childArgs << "--quiet";
        // Runs this same program on one archive. The arguments go over as a list without a shell,
        // so spaces in paths need no quoting.
        child.start(QCoreApplication::applicationFilePath(), childArgs);
        // -1 waits without a time limit, as a long lecture may well take more than the default 30
        // seconds.
        const bool ran = child.waitForStarted(-1) && child.waitForFinished(-1);
        // The exit code means something only after a normal exit, so a crash is tested for first;
        // a child that did not start counts as failed too.
        if (ran && child.exitStatus() == QProcess::NormalExit && child.exitCode() == kExitOk) {
            ++done;
        } else {
            failed << archive;
        }
    }
    std::printf("%d exported, %d failed\n", done, static_cast<int>(failed.size()));
    for (const QString& f : failed) std::printf("failed: %s\n", f.toUtf8().constData());
    std::fflush(stdout);
    return failed.isEmpty() ? kExitOk : kExitFailed;
}

int RunExport(const QStringList& args) {
    ExportOptions o;
    const QString wrong = ParseOptions(args, &o);
    if (!wrong.isEmpty()) {
        // Gives the reason ahead of the usage text; the exit code comes from Usage.
        Fail(wrong, kExitUsage);
        return Usage(Commands().at("export"));
    }
    // The children started by ExportList come through here with a single archive, so they take the
    // other branch and lists do not nest.
    if (!o.list.isEmpty()) return ExportList(o);
    return ExportOne(o.archive, o);
}

}  // namespace

}  // namespace halvio::tool
