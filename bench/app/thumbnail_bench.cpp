// The page thumbnails of a lecture of 10,000 pages in a shown strip: giving it the lecture (target:
// under 100 ms), and scrolling it a step at a time, each step painted and its new pages drawn as
// the event loop draws them (target: a frame's 16 ms a step); the cache stays under 64 MiB.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include "gui_bench_main.h"
#include "platform/message_sink.h"
#include "player/app/thumbnail_strip.h"
#include "player/document/ellipse_object.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/rect_object.h"

namespace {

constexpr int kPages = 10000;

// Every page the same few shapes, written once and read 10,000 times.
halvio::CHalvioPlayerDoc& Lecture() {
    static QTemporaryDir dir;
    static halvio::CHalvioPlayerDoc doc;
    static bool made = false;
    if (!made) {
        made = true;
        halvio::PageFileWriter page;
        page.Add<halvio::CPageObject>();
        for (int i = 0; i < 8; ++i) {
            auto& rect = page.Add<halvio::CRectObject>("00:00:01.0");
            rect.record().rect = {20 + 90 * i, 40, 100 + 90 * i, 500};
            rect.record().fillColor = 0x00336699 + 0x1000 * i;
            page.Add<halvio::CEllipseObject>("00:00:02.0").record().rect = {40 * i, 300, 40 * i + 200, 580};
        }
        const QByteArray bytes = page.Bytes();
        for (int p = 1; p <= kPages; ++p)
            halvio::WriteBytesToFile(dir.filePath(QString("page%1.qvo").arg(p)), bytes);
        halvio::LectureState lecture;
        lecture.version = halvio::kLargestSupportedLectureVersion;
        halvio::CollectedMessages messages;
        doc.OpenPages(dir.path(), kPages, lecture, &messages);
    }
    return doc;
}

halvio::CThumbnailStrip& Strip() {
    static auto* strip = [] {
        auto* s = new halvio::CThumbnailStrip();
        s->resize(200, 900);
        s->show();
        // Painted only once the window system shows it.
        while (!s->windowHandle() || !s->windowHandle()->isExposed()) QCoreApplication::processEvents();
        return s;
    }();
    return *strip;
}

void Settle(halvio::CThumbnailStrip& strip) {
    QCoreApplication::processEvents();  // the layout of the items, which the view delays
    strip.viewport()->repaint();
    while (strip.thumbnails()->hasPending()) QCoreApplication::processEvents();
}

void BM_OpenStrip(benchmark::State& state) {
    halvio::CHalvioPlayerDoc& doc = Lecture();
    halvio::CThumbnailStrip& strip = Strip();
    for (auto _ : state) {
        strip.thumbnails()->SetDocument(&doc, 800, 600);
        strip.doItemsLayout();
        strip.viewport()->repaint();  // the first frame, its pages not yet drawn
        state.PauseTiming();
        strip.thumbnails()->Clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenStrip)->Unit(benchmark::kMillisecond);

void BM_ScrollStep(benchmark::State& state) {
    halvio::CThumbnailStrip& strip = Strip();
    strip.thumbnails()->SetDocument(&Lecture(), 800, 600);
    Settle(strip);
    QScrollBar* bar = strip.verticalScrollBar();
    const int step = int(state.range(0));
    for (auto _ : state) {
        bar->setValue(bar->value() + step >= bar->maximum() ? 0 : bar->value() + step);
        Settle(strip);
    }
    state.counters["cache_MiB"] = double(strip.thumbnails()->cachedBytes()) / (1 << 20);
    state.counters["pages_drawn"] = strip.thumbnails()->pagesDrawn();
}
// A wheel notch, and a page of the strip at once.
BENCHMARK(BM_ScrollStep)->Arg(60)->Arg(900)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return halvio::bench::RunGuiBenchmarks(argc, argv, [] { delete &Strip(); });
}
