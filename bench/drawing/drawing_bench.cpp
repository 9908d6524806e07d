// Drawing speed. Loading: a page of 1,000 text boxes with 2 KB of RTF each, read from page-file
// bytes as the player reads it (boxes keep their text; it is rendered at the first draw); target
// under 0.25 s. First draw: the same page read and every box drawn once, which renders it. Repaint: a 1920 x
// 1080 page with 200 mixed objects drawn into an off-screen image as the display view does at each repaint;
// target under 8 ms (medians).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/message_sink.h"
#include "player/document/ellipse_object.h"
#include "player/document/image_object.h"
#include "player/document/line_object.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/page_reader.h"
#include "player/document/play_clock.h"
#include "player/document/polyline_object.h"
#include "player/document/rect_object.h"
#include "player/document/text_object.h"
#include "player/richtext/korean_fonts.h"

namespace {

using namespace halvio;

constexpr int kTextBoxes = 1000;
constexpr std::size_t kRtfBytes = 2048;

std::string HexByte(int b) {
    static const char digits[] = "0123456789abcdef";
    return std::string("\\'") + digits[(b >> 4) & 15] + digits[b & 15];
}

// RTF as a rich edit control writes it: a Hangul and a Latin font, two colours, runs of Hangul
// syllables (CP949 escapes) with bold and size changes, a few paragraphs.
std::string MakeRtf(std::mt19937& rng) {
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg949\\deff0\\deflang1033\\deflangfe1042{\\fonttbl{\\f0\\fnil\\fcharset129 "
        "\\'b1\\'bc\\'b8\\'b2;}{\\f1\\fswiss\\fcharset0 Arial;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;"
        "\\red0\\green0\\blue255;}\r\n\\viewkind4\\uc1\\pard\\lang1042\\f0\\fs20 ";
    std::uniform_int_distribution<int> lead(0xB0, 0xC8), trail(0xA1, 0xFE), len(2, 4), pick(0, 15);
    int words = 0;
    while (rtf.size() < kRtfBytes - 16) {
        switch (pick(rng)) {
            case 0:
                rtf += "\\cf1\\b ";
                break;
            case 1:
                rtf += "\\cf0\\b0 ";
                break;
            case 2:
                rtf += "\\fs24 ";
                break;
            case 3:
                rtf += "\\fs20 ";
                break;
            case 4:
                rtf += "\\f1 lecture\\f0 ";
                break;
            case 5:
                if (words > 10) rtf += "\\par\r\n";
                break;
            default:
                break;
        }
        for (int i = len(rng); i > 0; --i) rtf += HexByte(lead(rng)) + HexByte(trail(rng));
        rtf += ' ';
        ++words;
    }
    return rtf + "\\par\r\n}";
}

const QByteArray& TextPage() {
    static const QByteArray bytes = [] {
        std::mt19937 rng(6);
        PageFileWriter page;
        page.Add<CPageObject>();
        const int widths[] = {240, 320, 480, 640};
        for (int i = 0; i < kTextBoxes; ++i) {
            CTextObject& text = page.Add<CTextObject>(PlayClockText(i * 100));
            text.record().rect = {20, 20, 20 + widths[i % 4], 20 + 240};
            text.SetRtf(MakeRtf(rng));
        }
        return page.Bytes();
    }();
    return bytes;
}

void BM_LoadTextBoxes(benchmark::State& state) {
    const QByteArray& bytes = TextPage();
    CollectedMessages messages;
    const LoadContext ctx{1.15, QString(), &messages};
    for (auto _ : state) {
        CEventList table;
        CPageReader reader(QStringLiteral("page1.qvo"), table);
        reader.Parse(bytes, ctx);
        if (table.rowCount() != kTextBoxes + 1) state.SkipWithError("the page did not read whole");
        benchmark::DoNotOptimize(table.rowCount());
    }
    state.counters["text_boxes"] = kTextBoxes;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}
// The first pass also meets the page bytes cold; later passes find them cached.
BENCHMARK(BM_LoadTextBoxes)
    ->Name("BM_LoadTextBoxes/first_pass")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_LoadTextBoxes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Where the rendering went: read the page, then draw every box once as the view's first repaint
// of it does. Only the drawing is timed.
void BM_FirstDrawTextBoxes(benchmark::State& state) {
    const QByteArray& bytes = TextPage();
    CollectedMessages messages;
    const LoadContext ctx{1.15, QString(), &messages};
    QImage buffer(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        state.PauseTiming();
        CEventList table;
        CPageReader reader(QStringLiteral("page1.qvo"), table);
        reader.Parse(bytes, ctx);
        buffer.fill(Qt::white);
        state.ResumeTiming();
        QPainter painter(&buffer);
        DrawContext dc{&painter, 1, 1.0f, 1.0f, std::nullopt};
        for (int i = 0; i < table.rowCount(); ++i)
            if (CDrawObject* o = table.object(i)) o->Draw(dc, 1);
        painter.end();
        benchmark::DoNotOptimize(buffer.constBits());
    }
    state.counters["text_boxes"] = kTextBoxes;
}
BENCHMARK(BM_FirstDrawTextBoxes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// 200 objects over a 1920 x 1080 page: rectangles, ellipses, lines, polylines, text boxes and
// pictures, some pictures at their own size and some scaled.
class MixedPage {
public:
    MixedPage() {
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> x(0, 1700), y(0, 900), w(40, 300), h(30, 200), colour(0, 0xFFFFFF);
        for (int i = 0; i < 4; ++i) {
            QImage picture(320, 240, QImage::Format_RGB32);
            QPainter p(&picture);
            QLinearGradient g(0, 0, 320, 240);
            g.setColorAt(0, QColor::fromHsv(i * 80, 200, 255));
            g.setColorAt(1, Qt::white);
            p.fillRect(picture.rect(), g);
            p.end();
            picture.save(dir_.filePath(QStringLiteral("picture%1.png").arg(i)), "PNG");
        }
        std::mt19937 textRng(3);
        for (int i = 0; i < 200; ++i) {
            const int left = x(rng), top = y(rng);
            const PageRect r{left, top, left + w(rng), top + h(rng)};
            std::unique_ptr<CDrawObject> o;
            switch (i % 6) {
                case 0:
                    o = std::make_unique<CRectObject>();
                    break;
                case 1:
                    o = std::make_unique<CEllipseObject>();
                    break;
                case 2:
                    o = std::make_unique<CLineObject>();
                    break;
                case 3: {
                    auto line = std::make_unique<CPolylineObject>();
                    line->SetScales(10, 10);
                    std::vector<QPoint> points;
                    for (int k = 0; k < 20; ++k) points.emplace_back(k * 5, (k * 37) % 100);
                    line->SetPoints(std::move(points));
                    o = std::move(line);
                    break;
                }
                case 4: {
                    auto text = std::make_unique<CTextObject>();
                    text->SetRtf(MakeRtf(textRng));
                    o = std::move(text);
                    break;
                }
                case 5: {
                    auto picture = std::make_unique<CImageObject>();
                    picture->record().fileName = "picture" + std::to_string(i % 4) + ".png";
                    o = std::move(picture);
                    break;
                }
            }
            ObjectRecord& rec = o->record();
            rec.rect = r;
            if (i % 6 == 5 && i % 12 == 5) rec.rect = {left, top, left + 320, top + 240};
            rec.lineColor = colour(rng);
            rec.fillColor = i % 3 ? colour(rng) : -1;
            rec.lineWidth = i % 4;
            rec.lineStyle = i % 5;
            if (auto* picture = dynamic_cast<CImageObject*>(o.get())) picture->LoadPicture(dir_.path());
            if (auto* text = dynamic_cast<CTextObject*>(o.get())) text->Render();
            objects_.push_back(std::move(o));
        }
    }

    void Repaint(QImage& buffer, float zoom) {
        buffer.fill(Qt::white);
        QPainter painter(&buffer);
        DrawContext dc{&painter, 1, zoom, zoom, std::nullopt};
        for (const auto& o : objects_) o->Draw(dc, 1);
    }

private:
    QTemporaryDir dir_;
    std::vector<std::unique_ptr<CDrawObject>> objects_;
};

void BM_RepaintPage(benchmark::State& state) {
    static MixedPage page;
    const float zoom = static_cast<float>(state.range(0)) / 100;
    QImage buffer(1920, 1080, QImage::Format_RGB32);
    page.Repaint(buffer, zoom);  // the AND copies of a new zoom are made once
    for (auto _ : state) {
        page.Repaint(buffer, zoom);
        benchmark::DoNotOptimize(buffer.constBits());
    }
    state.counters["objects"] = 200;
}
// Fixed zoom, and a fit zoom below 1 (text boxes then take the AND path).
BENCHMARK(BM_RepaintPage)
    ->Arg(100)
    ->Arg(75)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // Text layout needs a GUI application, not a screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    halvio::InstallKoreanFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
