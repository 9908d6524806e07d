// The lecture's word index: built from text boxes of 2 KB of RTF each (target: 1,000 pages in
// under 150 ms on one core, linear up to 100,000 pages, memory under twice the plain text), and
// queries typed letter by letter on 10,000 pages (target: under 5 ms each, initial consonants
// included).

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <random>
#include <vector>

#include "player/search/lecture_index.h"

namespace {

using halvio::CLectureIndex;
using halvio::CSearchQuery;

constexpr qsizetype kTextBytes = 2048;

QByteArray HexByte(int b) {
    static const char digits[] = "0123456789abcdef";
    return QByteArray("\\'") + digits[(b >> 4) & 15] + digits[b & 15];
}

// As the richtext benchmark's boxes: syllables of KS X 1001 in words of 2 to 4, Latin words, runs
// in three fonts with colours and sizes, some paragraphs; and, on every tenth page, 광합성.
std::string MakeRtf(std::mt19937& rng, bool word) {
    QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg949\\deff0\\deflang1033\\deflangfe1042{\\fonttbl{\\f0\\fnil\\fcharset129 "
        "\\'b1\\'bc\\'b8\\'b2;}{\\f1\\fswiss\\fcharset0 Arial;}{\\f2\\froman\\fcharset129 "
        "\\'b9\\'d9\\'c5\\'c1;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
        "{\\*\\generator Editor 1.0;}\\viewkind4\\uc1\\pard\\lang1042\\f0\\fs20 ";
    std::uniform_int_distribution<int> lead(0xB0, 0xC8), trail(0xA1, 0xFE), len(2, 4), pick(0, 19);
    const char* latin[] = {"lecture", "page", "Q&A", "2024", "OK"};
    int words = 0;
    // 광합성 in CP949.
    if (word) rtf += "\\'b1\\'a4\\'c7\\'d5\\'bc\\'ba ";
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
    return rtf.toStdString();
}

// Pages of one text box each; the boxes repeat every 1,000 pages (reading does not care).
std::vector<CLectureIndex::Item> Items(int pages) {
    static const std::vector<std::string> boxes = [] {
        std::mt19937 rng(29);
        std::vector<std::string> b;
        for (int i = 0; i < 1000; ++i) b.push_back(MakeRtf(rng, i % 10 == 0));
        return b;
    }();
    std::vector<CLectureIndex::Item> items;
    items.reserve(size_t(pages));
    for (int p = 0; p < pages; ++p)
        items.push_back({{p, 1, p * 5000, QRect(20, 20, 640, 400), CLectureIndex::Source::TextBox},
                         boxes[size_t(p % 1000)]});
    return items;
}

void BM_BuildIndex(benchmark::State& state) {
    const std::vector<CLectureIndex::Item> items = Items(int(state.range(0)));
    qint64 chars = 0, bytes = 0;
    for (auto _ : state) {
        CLectureIndex index;
        index.Build(items, QString());
        chars = 0;
        for (int e = 0; e < index.entryCount(); ++e) chars += index.text(e).size();
        bytes = index.memoryBytes();
        benchmark::DoNotOptimize(index.entryCount());
    }
    state.counters["pages"] = double(state.range(0));
    // Against the plain text held once as UTF-16.
    state.counters["memory_per_text"] = double(bytes) / double(2 * chars);
}
BENCHMARK(BM_BuildIndex)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildIndex)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

const CLectureIndex& TenThousandPages() {
    static const CLectureIndex index = [] {
        CLectureIndex i;
        i.Build(Items(10000), QString());
        return i;
    }();
    return index;
}

// Each argument is one query as the input method has it after the next key.
void BM_TypedQuery(benchmark::State& state, std::vector<const char16_t*> typed) {
    const CLectureIndex& index = TenThousandPages();
    size_t hits = 0;
    for (auto _ : state)
        for (const char16_t* q : typed) hits += index.Find(CSearchQuery(QStringView(q))).size();
    benchmark::DoNotOptimize(hits);
    // Queries answered per second: 1,000 / this is the milliseconds of one.
    state.counters["queries"] =
        benchmark::Counter(double(typed.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_TypedQuery, syllables,
                  {u"ㄱ", u"고", u"과", u"광", u"광ㅎ", u"광하", u"광합", u"광합ㅅ", u"광합서", u"광합성"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypedQuery, initials, {u"ㄱ", u"ㄱㅎ", u"ㄱㅎㅅ"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypedQuery, latin, {u"l", u"le", u"lec", u"lect", u"LECTURE"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Reading RTF needs a GUI application, not a screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
