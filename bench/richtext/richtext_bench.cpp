// Loading text boxes: 1,000 RTF texts of 2 KB each, as a rich edit control writes them, read into
// documents and drawn once into their W × H pictures at 96 dpi. The target for the whole load is
// under 1 s.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QTextDocument>

#include <random>
#include <vector>

#include "player/richtext/korean_fonts.h"
#include "player/richtext/rtf_reader.h"
#include "player/richtext/rtf_writer.h"
#include "player/richtext/text_box_renderer.h"

namespace {

constexpr int kTexts = 1000;
constexpr qsizetype kTextBytes = 2048;

struct Sample {
    QByteArray rtf;
    int width;
    int height;
};

QByteArray HexByte(int b) {
    static const char digits[] = "0123456789abcdef";
    return QByteArray("\\'") + digits[(b >> 4) & 15] + digits[b & 15];
}

// Hangul syllables of KS X 1001 (lead 0xB0-0xC8), words of 2 to 4, some Latin words, runs in three
// fonts with colours, bold and sizes, several paragraphs.
QByteArray MakeRtf(std::mt19937& rng) {
    QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg949\\deff0\\deflang1033\\deflangfe1042{\\fonttbl{\\f0\\fnil\\fcharset129 "
        "\\'b1\\'bc\\'b8\\'b2;}{\\f1\\fswiss\\fcharset0 Arial;}{\\f2\\froman\\fcharset129 "
        "\\'b9\\'d9\\'c5\\'c1;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
        "{\\*\\generator Editor 1.0;}\\viewkind4\\uc1\\pard\\lang1042\\f0\\fs20 ";
    std::uniform_int_distribution<int> lead(0xB0, 0xC8), trail(0xA1, 0xFE), len(2, 4), pick(0, 19);
    const char* latin[] = {"lecture", "page", "Q&A", "2024", "OK"};
    int words = 0;
    while (rtf.size() < kTextBytes - 64) {
        switch (pick(rng)) {
            case 0:
                rtf += "\\cf1\\b ";
                break;
            case 1:
                rtf += "\\cf0\\b0 ";
                break;
            case 2:
                rtf += "\\f2\\fs24 ";
                break;
            case 3:
                rtf += "\\f0\\fs20 ";
                break;
            case 4:
                rtf += "\\f1 " + QByteArray(latin[words % 5]) + "\\f0 ";
                break;
            case 5:
                if (words > 8) rtf += "\\par\r\n\\pard\\qc ";
                break;
            default:
                break;
        }
        for (int i = len(rng); i > 0; --i) rtf += HexByte(lead(rng)) + HexByte(trail(rng));
        rtf += ' ';
        ++words;
    }
    rtf += "\\par\r\n}";
    return rtf;
}

const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = [] {
        std::mt19937 rng(6);
        std::vector<Sample> s;
        const int widths[] = {240, 320, 480, 640};
        for (int i = 0; i < kTexts; ++i) s.push_back({MakeRtf(rng), widths[i % 4], 240});
        return s;
    }();
    return samples;
}

void BM_LoadTextBoxes(benchmark::State& state) {
    const auto& samples = Samples();
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const Sample& s : samples) {
            // As a text box loads: layout settings first, so the text is laid out once.
            QTextDocument doc;
            halvio::LayOutForTextBox(doc, s.width);
            halvio::ReadRtf(s.rtf, doc);
            QImage picture = halvio::RenderTextBox(doc, s.width, s.height);
            benchmark::DoNotOptimize(picture.constBits());
            bytes += s.rtf.size();
        }
    }
    state.SetBytesProcessed(bytes);
    state.counters["texts"] = kTexts;
}
// The first pass also rasterises every glyph once (the texts use all 2,350 syllables of KS X 1001,
// far more than a lecture does); later passes find them cached, as later pages of a lecture do.
BENCHMARK(BM_LoadTextBoxes)
    ->Name("BM_LoadTextBoxes/first_pass")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_LoadTextBoxes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ReadOnly(benchmark::State& state) {
    const auto& samples = Samples();
    for (auto _ : state)
        for (const Sample& s : samples) {
            QTextDocument doc;
            halvio::ReadRtf(s.rtf, doc);
            benchmark::DoNotOptimize(doc.characterCount());
        }
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);

void BM_WriteRtf(benchmark::State& state) {
    std::vector<std::unique_ptr<QTextDocument>> docs;
    for (const Sample& s : Samples()) {
        docs.push_back(std::make_unique<QTextDocument>());
        halvio::ReadRtf(s.rtf, *docs.back());
    }
    for (auto _ : state)
        for (const auto& doc : docs) benchmark::DoNotOptimize(halvio::WriteRtf(*doc).size());
}
BENCHMARK(BM_WriteRtf)->Unit(benchmark::kMillisecond);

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
