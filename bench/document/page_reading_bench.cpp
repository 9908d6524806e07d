// Page reading speed: a lecture of many pages with 50 non-text rows each, parsed from memory (the
// parser only keeps the picture names) and opened from files (every picture name looked up in a folder
// of a thousand pictures, each page's background picture measured from its header). bytes_per_second
// counts page-file bytes; items_per_second counts rows, so two sizes show whether the cost grows linearly
// with the rows.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

#include "platform/codepage.h"
#include "platform/message_sink.h"
#include "player/document/back_image_object.h"
#include "player/document/ellipse_object.h"
#include "player/document/flash_object.h"
#include "player/document/gif_object.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/image_object.h"
#include "player/document/line_object.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/page_reader.h"
#include "player/document/play_clock.h"
#include "player/document/polyline_object.h"
#include "player/document/rect_object.h"
#include "player/document/video_object.h"

namespace {

using namespace halvio;

// One page as an authoring tool writes it: the page record, then shapes, pictures and media.
QByteArray MakePage(int page, int rows) {
    // Builds a page of exactly the given number of rows. The CPageObject added first is one of
    // them, so the loop starts at 1: with rows 50 it adds i = 1 to 49.
    PageFileWriter w;
    w.Add<CPageObject>().record().name = Utf8ToCp949("새 페이지");
    for (int i = 1; i < rows; ++i) {
        // The clock value grows with i, so rows are added in time order within a page. Page 1, row
        // 49 gets 60000 + 34300 = 94300.
        const std::string time = PlayClockText(page * 60000 + i * 700);
        std::unique_ptr<CDrawObject> object;
        // The eight kinds rotate with i, which keeps the mix nearly even: in 50 rows there are
        // seven rectangles (i = 1, 9, ... 49) and six of each other kind.
        switch (i % 8) {
            case 0:
                object = std::make_unique<CLineObject>();
                break;
            case 1:
                object = std::make_unique<CRectObject>();
                break;
            case 2:
                object = std::make_unique<CEllipseObject>();
                break;
            case 3: {
                auto line = std::make_unique<CPolylineObject>();
                line->SetScales(100, 100);
                line->SetPoints({{1, 2}, {30, 40}, {50, 60}, {70, 80}, {90, 95}, {99, 10}});
                object = std::move(line);
                break;
            }
            case 4:
                object = std::make_unique<CImageObject>();
                break;
            case 5:
                object = std::make_unique<CBackImageObject>();
                break;
            case 6:
                object = std::make_unique<CVideoObject>();
                break;
            default:
                object = std::make_unique<CGifObject>();
                break;
        }
        // The record is filled in while object still owns the shape; the w.Add call below moves it
        // away and leaves object empty.
        ObjectRecord& r = object->record();
        r.fillColor = 0x00FFEEDD;
        r.lineColor = 0x000000FF;
        r.lineWidth = 2;
        r.rect = {10 * i, 20, 10 * i + 200, 300};
        // Remainders 4 to 7 are the kinds that carry a file, so i = 4 gets images\pic4.jpg.
        // BM_OpenPages writes no pic files; only the background names set next have one.
        if (i % 8 >= 4) r.fileName = "images\\pic" + std::to_string(i) + ".jpg";
        // Each page's background picture, named in another case than the file (made on Windows).
        if (i % 8 == 5) r.fileName = "images\\page" + std::to_string(page) + ".jpg";
        if (i % 5 == 0) r.link = "http://example.com/lecture/" + std::to_string(page);
        CEventList::Row& row = w.Add(std::move(object), time);
        row.event = Utf8ToCp949("판서");
        row.description = Utf8ToCp949("설명 ") + std::to_string(i);
    }
    return w.Bytes();
}

// Page bytes for one size, with the totals that the benchmarks multiply by their iteration count.
struct Lecture {
    std::vector<QByteArray> pages;
    std::int64_t bytes = 0;
    std::int64_t rows = 0;
    std::unique_ptr<QTemporaryDir> folder;  // written on first use
};

// Builds each size once and keeps it for the whole run, so benchmarks with the same arguments
// share pages and files. A std::map leaves its elements in place when others are inserted, so
// returned references stay valid. An empty page list marks an entry not built yet.
Lecture& LectureOf(int pages, int rows) {
    static std::map<std::pair<int, int>, Lecture> cache;
    Lecture& lecture = cache[{pages, rows}];
    if (lecture.pages.empty()) {
        for (int p = 1; p <= pages; ++p) {
            lecture.pages.push_back(MakePage(p, rows));
            lecture.bytes += lecture.pages.back().size();
        }
        lecture.rows = std::int64_t{pages} * rows;
    }
    return lecture;
}

// Every table lives until its iteration ends, so the time covers freeing the tables as well as
// parsing.
void BM_ParsePages(benchmark::State& state) {
    const Lecture& lecture = LectureOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    CollectedMessages messages;
    const LoadContext ctx{1.15, "lecture", &messages};
    for (auto _ : state) {
        std::vector<std::unique_ptr<CEventList>> tables;
        tables.reserve(lecture.pages.size());
        for (const QByteArray& bytes : lecture.pages) {
            auto table = std::make_unique<CEventList>();
            CPageReader reader(QStringLiteral("page.qvo"), *table);
            reader.Parse(bytes, ctx);
            tables.push_back(std::move(table));
        }
        benchmark::DoNotOptimize(tables.data());
    }
    // Messages gather over all iterations and are checked once, outside the timed loop.
    if (!messages.texts().isEmpty()) state.SkipWithError("the pages did not read cleanly");
    state.SetBytesProcessed(state.iterations() * lecture.bytes);
    state.SetItemsProcessed(state.iterations() * lecture.rows);
}
// 1,000 pages of 50 rows; then twice the rows per page and twice the pages.
BENCHMARK(BM_ParsePages)
    ->Args({1000, 50})
    ->Args({1000, 100})
    ->Args({2000, 50})
    ->Unit(benchmark::kMillisecond);

void BM_OpenPages(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    Lecture& lecture = LectureOf(pages, static_cast<int>(state.range(1)));
    // The library may call this function several times while it settles the iteration count; the
    // folder stays in the cached lecture, so the files are written only once.
    if (!lecture.folder) {
        lecture.folder = std::make_unique<QTemporaryDir>();
        // The folder must exist before the pictures are saved, since QImage::save creates none.
        QDir(lecture.folder->path()).mkdir("IMAGES");
        QImage picture(900, 700, QImage::Format_RGB32);
        picture.fill(Qt::white);
        // Page numbers start at 1 in file names but the vector starts at 0, hence p - 1 below.
        for (int p = 1; p <= pages; ++p) {
            WriteBytesToFile(lecture.folder->filePath(CHalvioPlayerDoc::PageFileName(p)),
                             lecture.pages[static_cast<std::size_t>(p - 1)]);
            picture.save(lecture.folder->filePath(QStringLiteral("IMAGES/Page%1.JPG").arg(p)), "JPG");
        }
    }
    LectureState lectureState;
    lectureState.version = 1.15;
    CollectedMessages messages;
    for (auto _ : state) {
        // The document is made and destroyed inside the loop, so both are timed along with the
        // opening.
        CHalvioPlayerDoc doc;
        doc.OpenPages(lecture.folder->path(), pages, lectureState, &messages);
        benchmark::DoNotOptimize(doc.eventListCount());
        // Indexes start at 0 here, so this is the last page. Its width matches the 900 pixel
        // picture only if images\page1000.jpg was matched to IMAGES/Page1000.JPG.
        if (doc.pageSize(pages - 1)->width != 900)
            state.SkipWithError("the background picture was not found");
    }
    if (!messages.texts().isEmpty()) state.SkipWithError("the pages did not read cleanly");
    state.SetBytesProcessed(state.iterations() * lecture.bytes);
    state.SetItemsProcessed(state.iterations() * lecture.rows);
}
// Both sizes use the same number of pages and picture files; only the rows double, and with them
// the picture names per page, from 24 to 48.
BENCHMARK(BM_OpenPages)->Args({1000, 50})->Args({1000, 100})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
