// Opening a long lecture in the whole player (its window shown, in this process): the archive is
// unpacked with the progress dialog, the lecture and page files are read, the page selector gets
// its tabs, the panel its contents (one entry per page) and the first page shows. The archive is
// written member by member, as the packer holds no more than 256 files.
//
// BM_OpenLecture: every page file is there. BM_OpenLectureWithoutPages: the lecture names its
// pages but holds none of their files, so every page reports that it cannot be read.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "gui_bench_main.h"
#include "kob/kob_archiver.h"
#include "kob/kob_format.h"
#include "platform/codepage.h"
#include "platform/ui/message_box_sink.h"
#include "platform/ui/ui.h"
#include "player/app/halvio_player_app.h"
#include "player/app/main_frame.h"
#include "player/app/page_selector.h"
#include "player/app/page_tool_bar.h"
#include "player/app/start_options.h"
#include "player/document/lecture_file_writer.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/rect_object.h"

namespace {

using namespace halvio;

// A lecture of `pages` pages, each with its page record and a rectangle, one contents entry per
// page; withPageFiles false leaves the page files out. The packer writes the lecture file (the
// archive's only compressed member); the page files follow it unchanged.
QString WriteLecture(const QString& folder, int pages, bool withPageFiles) {
    LectureFileWriter lecture;
    lecture.values.subject = Utf8ToCp949("긴 강의");
    lecture.pageCount = pages;
    for (int p = 1; p <= pages; ++p)
        lecture.contents.push_back({Utf8ToCp949("쪽 " + std::to_string(p)), p, {}});
    const QString lecturePath = folder + "/lecture.qlv";
    const QString path = folder + QString("/long%1%2.KOB").arg(pages).arg(withPageFiles ? "" : "-empty");
    CKOBArchiver packer;
    if (!lecture.WriteTo(lecturePath) ||
        packer.MakeKob({lecturePath}, path, QString("long%1").arg(pages)) != 1)
        return QString();

    PageFileWriter page;
    page.Add<CPageObject>();
    page.Add<CRectObject>("00:00:01.0").record().rect = {10, 10, 110, 60};
    const QByteArray pageBytes = page.Bytes();
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return QString();
    QByteArray archive = file.readAll();
    QByteArray count;
    PutInt32(&count, 1 + (withPageFiles ? pages : 0));
    archive.replace(kKobMagicSize + kKobFolderFieldSize, 4, count);
    for (int p = 1; withPageFiles && p <= pages; ++p) {
        archive += MakeField(QString("page%1.qvo").arg(p).toLatin1(), kKobNameFieldSize);
        PutInt32(&archive, static_cast<std::int32_t>(pageBytes.size()));
        archive += pageBytes;
    }
    file.seek(0);
    if (file.write(archive) != archive.size()) return QString();
    return path;
}

// The player with a home of its own; its message boxes are answered and counted.
struct Player {
    QTemporaryDir home;
    UiScript ui;
    MessageBoxSink messages;
    std::unique_ptr<CHalvioPlayerApp> app;

    Player() {
        qputenv("HALVIO_REGISTRY", home.filePath("registry.ini").toLocal8Bit());
        qputenv("HALVIO_SETTINGS", home.filePath("settings.ini").toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", home.filePath("run").toLocal8Bit());
        QDir().mkpath(home.filePath("run"));
        QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetProcessMessageSink(&messages);
        QElapsedTimer clock;
        clock.start();
        app = std::make_unique<CHalvioPlayerApp>(clock);
        app->InitInstance(StartOptions{});
        QApplication::processEvents();
    }
    ~Player() {
        app.reset();
        SetProcessMessageSink(nullptr);
    }
};

void OpenLecture(benchmark::State& state, bool withPageFiles) {
    const int pages = static_cast<int>(state.range(0));
    Player player;
    if (!player.app->mainFrame()) {
        state.SkipWithError("the player did not start");
        return;
    }
    const QString archive = WriteLecture(player.home.path(), pages, withPageFiles);
    CMainFrame* frame = player.app->mainFrame();
    for (auto _ : state) {
        player.ui.Clear();
        const bool opened = frame->OpenLecture(archive);
        QApplication::processEvents();
        state.PauseTiming();
        const int count = frame->pageToolBar()->selector()->count();
        state.counters["boxes"] = static_cast<double>(player.ui.messageTexts().size());
        frame->CloseLecture();
        QApplication::processEvents();
        state.ResumeTiming();
        if (!opened || count != pages) {
            const QString why = player.ui.messageTexts().join(" / ");
            state.SkipWithError(("the lecture did not open with its pages: " + why).toUtf8().constData());
            break;
        }
    }
}

void BM_OpenLecture(benchmark::State& state) { OpenLecture(state, true); }
void BM_OpenLectureWithoutPages(benchmark::State& state) { OpenLecture(state, false); }

BENCHMARK(BM_OpenLecture)->ArgName("pages")->Arg(1000)->Arg(8000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLectureWithoutPages)->ArgName("pages")->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return halvio::bench::RunGuiBenchmarks(argc, argv); }
