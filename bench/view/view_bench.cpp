// Repainting the display view during playback: a 1920 x 1080 window showing a full lecture page
// (background picture, pictures, text boxes, shapes, polylines: 60 rows), repainted as the engine
// does for each accepted position report (every 100 ms of track), at 100 % and fitted to the width
// (factor 2.4). One iteration is one report's repaint: the walk over the rows, the drawing into
// the off-screen buffer and the copy to the window. Target: under 10 ms.
// BM_FullRepaintMixed200: a complete repaint of a 1920 x 1080 page of 200 mixed objects (shapes,
// lines, polylines, text boxes, pictures at their own size and scaled); target under 4 ms.
// BM_ReportMakesOneRowDue: what one position report repaints when it makes one row due: that row's
// rectangle only.
// BM_AccessibleChildrenMixed200: what a screen reader's first look at that page costs: the page
// view's accessible children made for its 200 due objects, each read for its role, place and name
// (text boxes' RTF read then). Target under 5 ms; nothing of it runs while no reader listens.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QAccessible>

#include "gui_bench_main.h"
#include "player/display/page_accessible.h"
#include "player/display/qv_display_form_view.h"
#include "player/document/back_image_object.h"
#include "player/document/ellipse_object.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/image_object.h"
#include "player/document/line_object.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/play_clock.h"
#include "player/document/polyline_object.h"
#include "player/document/rect_object.h"
#include "player/document/text_object.h"

namespace {

using namespace halvio;

struct Frame : IViewState, IViewActions {
    ViewState state;
    ViewState CurrentViewState() const override { return state; }
    void ShowZoom(const QString&) override {}
    void SuspendForLink() override {}
    void ResumeAfterLink() override {}
    void SelectPage(int index) override { state.currentPage = index; }
};

void SavePicture(const QString& path, int w, int h, QColor a, QColor b) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < h; y += 20) p.fillRect(0, y, w, 20, (y / 20) % 2 ? a : b);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignCenter, "picture");
    p.end();
    image.save(path, "JPG");
}

// One page as lectures have them: a background picture, then text, shapes and pictures due one
// after another over the first minute.
void WriteLecture(const QString& folder) {
    SavePicture(folder + "/back.jpg", 800, 600, QColor(250, 250, 240), QColor(240, 245, 250));
    for (int i = 0; i < 5; ++i)
        SavePicture(folder + QStringLiteral("/pic%1.jpg").arg(i), 320, 240, QColor(200, 120, 60),
                    QColor(60, 120, 200));
    PageFileWriter page;
    page.Add<CPageObject>();
    auto& back = page.Add<CBackImageObject>();
    back.record().rect = {0, 0, 800, 600};
    back.record().fileName = "back.jpg";
    for (int i = 2; i < 60; ++i) {
        const std::string time = PlayClockText(i * 1000);
        const int x = 20 + (i * 37) % 600;
        const int y = 20 + (i * 53) % 480;
        CDrawObject* o = nullptr;
        switch (i % 6) {
            case 0: {
                auto& text = page.Add<CTextObject>(time);
                text.SetRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Lecture text line " +
                            std::to_string(i) + "\\par second line of the box\\par}");
                o = &text;
                text.record().rect = {x, y, x + 220, y + 60};
                break;
            }
            case 1:
                o = &page.Add<CRectObject>(time);
                o->record().rect = {x, y, x + 120, y + 80};
                break;
            case 2:
                o = &page.Add<CEllipseObject>(time);
                o->record().rect = {x, y, x + 100, y + 70};
                break;
            case 3:
                o = &page.Add<CLineObject>(time);
                o->record().rect = {x, y, x + 150, y + 40};
                break;
            case 4: {
                auto& line = page.Add<CPolylineObject>(time);
                line.SetScales(100, 100);
                line.SetPoints({{0, 0}, {20, 50}, {40, 10}, {60, 70}, {80, 30}, {100, 90}});
                o = &line;
                o->record().rect = {x, y, x + 100, y + 100};
                break;
            }
            default:
                o = &page.Add<CImageObject>(time);
                o->record().rect = {x, y, x + 160, y + 120};
                o->record().fileName = "pic" + std::to_string(i % 5) + ".jpg";
                break;
        }
        o->record().lineColor = 0x00000080 + i;
        o->record().lineWidth = 2;
        o->record().fillColor = i % 2 ? -1 : 0x00F0E0D0;
    }
    page.WriteTo(folder + "/page1.qvo");
}

// 200 objects over a 1920 x 1080 page, all due, as drawing_bench's mixed page but read from a page
// file as the player reads it.
void WriteMixedLecture(const QString& folder) {
    for (int i = 0; i < 4; ++i)
        SavePicture(folder + QStringLiteral("/mixed%1.jpg").arg(i), 320, 240,
                    QColor::fromHsv(i * 80, 200, 255), Qt::white);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> x(0, 1700), y(0, 900), w(40, 300), h(30, 200), colour(0, 0xFFFFFF);
    PageFileWriter page;
    page.Add<CPageObject>();
    for (int i = 0; i < 200; ++i) {
        const int left = x(rng), top = y(rng);
        PageRect r{left, top, left + w(rng), top + h(rng)};
        const std::string time = PlayClockText(i * 100);
        CDrawObject* o = nullptr;
        switch (i % 6) {
            case 0:
                o = &page.Add<CRectObject>(time);
                break;
            case 1:
                o = &page.Add<CEllipseObject>(time);
                break;
            case 2:
                o = &page.Add<CLineObject>(time);
                break;
            case 3: {
                auto& line = page.Add<CPolylineObject>(time);
                line.SetScales(10, 10);
                std::vector<QPoint> points;
                for (int k = 0; k < 20; ++k) points.emplace_back(k * 5, (k * 37) % 100);
                line.SetPoints(std::move(points));
                o = &line;
                break;
            }
            case 4: {
                auto& text = page.Add<CTextObject>(time);
                text.SetRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Lecture text " +
                            std::to_string(i) + "\\par a second line of the box\\par}");
                o = &text;
                break;
            }
            default: {
                o = &page.Add<CImageObject>(time);
                o->record().fileName = "mixed" + std::to_string(i % 4) + ".jpg";
                if (i % 12 == 5) r = {left, top, left + 320, top + 240};  // at its own size
                break;
            }
        }
        o->record().rect = r;
        o->record().lineColor = colour(rng);
        o->record().fillColor = i % 3 ? colour(rng) : -1;
        o->record().lineWidth = i % 4;
        o->record().lineStyle = i % 5;
    }
    page.WriteTo(folder + "/page1.qvo");
}

struct Fixture {
    QTemporaryDir folder;
    CHalvioPlayerDoc doc;
    Frame frame;
    std::unique_ptr<CQVDisplayFormView> view;

    explicit Fixture(bool mixed = false) {
        if (mixed)
            WriteMixedLecture(folder.path());
        else
            WriteLecture(folder.path());
        view = std::make_unique<CQVDisplayFormView>();
        view->SetDocument(&doc);
        view->SetViewState(&frame);
        view->SetViewActions(&frame);
        LectureState lecture;
        lecture.version = 1.15;
        doc.OpenPages(folder.path(), 1, lecture);
        frame.state.lectureOpen = true;
        frame.state.lectureVersion = 1.15;
        frame.state.lectureFolder = folder.path();
        frame.state.playing = true;
        view->resize(1920, 1080);
        view->show();
        for (int i = 0; i < 200 && !(view->windowHandle() && view->windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
};

// Made at the first benchmark, destroyed before the application object.
std::unique_ptr<Fixture> g_fixture;

std::unique_ptr<Fixture> g_mixed;

Fixture& TheFixture() {
    if (!g_fixture) g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

Fixture& MixedFixture() {
    if (!g_mixed) g_mixed = std::make_unique<Fixture>(true);
    return *g_mixed;
}

void BM_RepaintDuringPlayback(benchmark::State& state) {
    Fixture& f = TheFixture();
    f.view->SetZoomMode(static_cast<int>(state.range(0)));
    f.frame.state.busy = false;
    f.view->RecalcZoom();
    QCoreApplication::processEvents();
    int position = 60000;  // every row is due: the most drawing a report can cause
    for (auto _ : state) {
        f.frame.state.positionMs = position;
        position += 100;
        f.view->RepaintNow();
    }
    state.counters["zoom_percent"] = static_cast<double>(f.view->model().zoomX() * 100.0f);
    state.counters["viewport_w"] = f.view->viewport()->width();
    state.counters["viewport_h"] = f.view->viewport()->height();
}
BENCHMARK(BM_RepaintDuringPlayback)->ArgName("fit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The fixed part of every repaint: while busy only the white buffer is copied to the window, so
// this is the buffer, the copy and the window system's share.
void BM_RepaintBackgroundOnly(benchmark::State& state) {
    Fixture& f = TheFixture();
    f.view->SetZoomMode(1);
    f.view->RecalcZoom();
    QCoreApplication::processEvents();
    f.frame.state.busy = true;
    for (auto _ : state) f.view->RepaintNow();
    f.frame.state.busy = false;
}
BENCHMARK(BM_RepaintBackgroundOnly)->Unit(benchmark::kMillisecond);

// At 100 % and at the zooms a fitted or stepped window gives (77 %, 200 %): text boxes drawn at the
// size shown are made at the first repaint and kept.
void BM_FullRepaintMixed200(benchmark::State& state) {
    Fixture& f = MixedFixture();
    const int percent = static_cast<int>(state.range(0));
    f.view->SetZoomMode(percent == 100 ? 0 : percent);
    f.frame.state.busy = false;
    f.frame.state.positionMs = 60000;  // every row is due
    f.view->RecalcZoom();
    QCoreApplication::processEvents();
    f.view->RepaintNow();  // pictures decoded, text rendered
    for (auto _ : state) f.view->RepaintNow();
    state.counters["objects"] = 200;
    state.counters["zoom_percent"] = static_cast<double>(f.view->model().zoomX() * 100.0f);
}
BENCHMARK(BM_FullRepaintMixed200)
    ->ArgName("percent")
    ->Arg(100)
    ->Arg(77)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One position report that makes one row due: the engine invalidates that row's rectangle and the
// paint that follows draws it (the walk over the rows, the objects in that rectangle, the copy).
void BM_ReportMakesOneRowDue(benchmark::State& state) {
    Fixture& f = MixedFixture();
    f.view->SetZoomMode(0);
    f.frame.state.busy = false;
    f.view->RecalcZoom();
    int row = 200;
    for (auto _ : state) {
        if (row >= 200) {
            // Back to the start of the page, painted whole, outside the measurement.
            state.PauseTiming();
            row = 1;
            f.frame.state.positionMs = 0;
            f.view->RepaintNow();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
        ++row;  // row r falls due at (r - 1) * 100 ms
        f.frame.state.positionMs = (row - 1) * 100;
        f.view->InvalidateRows(0, {row});
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    state.counters["objects"] = 200;
}
BENCHMARK(BM_ReportMakesOneRowDue)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_AccessibleChildrenMixed200(benchmark::State& state) {
    Fixture& f = MixedFixture();
    f.view->SetZoomMode(0);
    f.frame.state.busy = false;
    f.frame.state.positionMs = 60000;  // every row is due
    f.view->RecalcZoom();
    f.view->RepaintNow();
    InstallPageAccessibility();
    QAccessible::setActive(true);
    int children = 0;
    for (auto _ : state) {
        // A new interface each time: its children are made at the first question.
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(f.view.get());
        children = page->childCount();
        for (int i = 0; i < children; ++i) {
            QAccessibleInterface* child = page->child(i);
            benchmark::DoNotOptimize(child->role());
            benchmark::DoNotOptimize(child->rect());
            benchmark::DoNotOptimize(child->text(QAccessible::Name));
        }
        state.PauseTiming();
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(page));
        state.ResumeTiming();
    }
    QAccessible::setActive(false);
    state.counters["children"] = children;
}
BENCHMARK(BM_AccessibleChildrenMixed200)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return halvio::bench::RunGuiBenchmarks(argc, argv, [] {
        g_fixture.reset();
        g_mixed.reset();
    });
}
