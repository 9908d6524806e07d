// Giving the page tool bar the tabs of a lecture, as opening one does: the tool bar sits in a
// shown main window, SetPageCount(n) fills the selector and selects the first page, and the events
// that follow (the tool bar's layout, the selector's first paint) are handled. "shown:0" is the
// first open, while the tool bar is still hidden and is shown afterwards; "shown:1" is a later
// open, with the tool bar already shown; BM_SetPageCountAgain replaces the tabs of a lecture as
// long.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>

#include <memory>

#include "gui_bench_main.h"
#include "player/app/page_selector.h"
#include "player/app/page_tool_bar.h"

namespace {

using namespace halvio;

void BM_SetPageCount(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const bool shown = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<QMainWindow>();
        window->resize(1280, 800);
        auto* bar = new CPageToolBar(window.get());
        window->addToolBar(bar);
        if (!shown) bar->hide();
        window->show();
        QApplication::processEvents();
        state.ResumeTiming();

        bar->SetPageCount(pages);
        if (!shown) bar->show();
        QApplication::processEvents();

        state.PauseTiming();
        if (bar->selector()->count() != pages || bar->CurrentPage() != 0) {
            state.SkipWithError("wrong tabs");
            break;
        }
        window.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
// A later open of a lecture as long: the tabs of the last one are there and are replaced.
void BM_SetPageCountAgain(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    QMainWindow window;
    window.resize(1280, 800);
    auto* bar = new CPageToolBar(&window);
    window.addToolBar(bar);
    window.show();
    bar->SetPageCount(pages);
    QApplication::processEvents();
    for (auto _ : state) {
        bar->SetPageCount(pages);
        QApplication::processEvents();
    }
    if (bar->selector()->count() != pages || bar->CurrentPage() != 0) state.SkipWithError("wrong tabs");
}
BENCHMARK(BM_SetPageCountAgain)->ArgName("pages")->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SetPageCount)
    ->ArgNames({"pages", "shown"})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({8000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return halvio::bench::RunGuiBenchmarks(argc, argv); }
