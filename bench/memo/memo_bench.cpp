// The memo view with a long memo: 200 pages of about 3,000 characters (mixed Korean and Latin,
// paragraphs of a few lines, runs in bold, colours, sizes and a second face), shown at 900 x 400.
// BM_KeyPress: one key press into the editor (a letter, then the backspace that takes it back, in
// turn) from the event to the repaint of the editor; event_ms and paint_ms split it. Target: under
// 16 ms. BM_Store / BM_Load: StoreMemoFile and LoadMemoFile of the whole memo as RTF and as text
// (the load includes one pass of the event loop after it). Target: each under 200 ms.
// BM_Keep: keeping a memo of 1 MiB characters, opened in the shown view, after an edit: what the
// UI thread spends (the snapshot and the hand-over to the writer; the writing is waited for
// outside the time), for the first keep after the memo opened (first_ms, first_walked: the
// paragraphs it walked) and for later ones (ui_ms). Target: under 2 ms for both. walk_ms: the
// walk of the whole memo that the keeper does in slices while the window is idle after it opened.
// BM_StudySheet: a sheet of 100 stamps with their page pictures written as PDF. Target: under 3 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <memory>
#include <random>

#include "gui_bench_main.h"
#include "player/memo/memo_keeper.h"
#include "player/memo/qv_memo_rich_view.h"
#include "player/memo/study_sheet.h"
#include "player/richtext/rtf_writer.h"

namespace {

using namespace halvio;

constexpr int kPages = 200;
constexpr int kCharsPerPage = 3000;

// Random Hangul syllables in words of 2 to 4, Latin words between them, paragraphs of 150 to 450
// characters, every tenth word in another format.
void FillMemo(QTextDocument& doc, qsizetype characters = qsizetype(kPages) * kCharsPerPage) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> syllable(0xAC00, 0xD7A3), len(2, 4), pick(0, 19), para(150, 450);
    const char* latin[] = {"lecture", "page", "Q&A", "2024", "note", "E=mc²"};
    QTextCharFormat plain;
    plain.setFontFamilies({QStringLiteral("굴림")});
    plain.setFontPointSize(9.5);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat red = plain;
    red.setForeground(QColor(255, 0, 0));
    QTextCharFormat big = plain;
    big.setFontPointSize(13.3);
    QTextCharFormat face = plain;
    face.setFontFamilies({QStringLiteral("Arial")});
    face.setFontItalic(true);
    const QTextCharFormat* formats[] = {&bold, &red, &big, &face};

    QTextCursor c(&doc);
    qsizetype total = 0;
    int paragraph = para(rng);
    int inParagraph = 0;
    while (total < characters) {
        QString word;
        const int p = pick(rng);
        if (p < 4) {
            word = QString::fromUtf8(latin[p + pick(rng) % 2]);
        } else {
            for (int i = len(rng); i > 0; --i) word += QChar(char16_t(syllable(rng)));
        }
        word += ' ';
        c.insertText(word, p == 5 || p == 6 ? *formats[pick(rng) % 4] : plain);
        total += word.size();
        inParagraph += word.size();
        if (inParagraph >= paragraph) {
            c.insertBlock();
            inParagraph = 0;
            paragraph = para(rng);
        }
    }
}

struct Fixture {
    Fixture() {
        QTextDocument doc;
        FillMemo(doc);
        characters = doc.characterCount();
        rtfPath = dir.filePath("memo.rtf");
        txtPath = dir.filePath("memo.txt");
        view = std::make_unique<CQVMemoRichView>();
        view->resize(900, 400);
        view->show();
        // The memo reaches the view as a file, as the user's does.
        QFile rtf(rtfPath);
        rtf.open(QIODevice::WriteOnly);
        rtf.write(WriteRtf(doc, RtfText::Unicode));
        rtf.close();
        view->LoadMemoFile(rtfPath);
        view->StoreMemoFile(txtPath);
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    QString rtfPath;
    QString txtPath;
    int characters = 0;
    std::unique_ptr<CQVMemoRichView> view;
};

std::unique_ptr<Fixture> g_fixture;

Fixture& TheFixture() {
    if (!g_fixture) g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void BM_KeyPress(benchmark::State& state) {
    Fixture& f = TheFixture();
    QTextEdit* edit = f.view->editor();
    // Typing in the middle of the memo, the caret on screen; the caret's format goes to the tool bar.
    int reports = 0;
    f.view->SetFormatObserver([&](const MemoCharFormat&, const MemoParaFormat&) { ++reports; });
    QTextCursor c = edit->textCursor();
    c.setPosition(f.characters / 2);
    edit->setTextCursor(c);
    edit->ensureCursorVisible();
    edit->setFocus();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

    double eventNs = 0;
    double paintNs = 0;
    bool letter = true;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        QKeyEvent press(QEvent::KeyPress, letter ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                        letter ? QStringLiteral("a") : QStringLiteral("\b"));
        QApplication::sendEvent(edit, &press);
        const qint64 event = t.nsecsElapsed();
        edit->viewport()->repaint();
        QCoreApplication::processEvents();
        paintNs += double(t.nsecsElapsed() - event);
        eventNs += double(event);
        letter = !letter;
    }
    state.counters["event_ms"] = benchmark::Counter(eventNs / 1e6 / double(state.iterations()));
    state.counters["paint_ms"] = benchmark::Counter(paintNs / 1e6 / double(state.iterations()));
    state.counters["reports"] = benchmark::Counter(double(reports) / double(state.iterations()));
    state.counters["characters"] = f.characters;
    f.view->SetFormatObserver({});
}
BENCHMARK(BM_KeyPress)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Store(benchmark::State& state) {
    Fixture& f = TheFixture();
    const QString path = f.dir.filePath(state.range(0) ? "out.rtf" : "out.txt");
    for (auto _ : state) f.view->StoreMemoFile(path);
    state.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_Store)->ArgName("rtf")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    Fixture& f = TheFixture();
    const QString path = state.range(0) ? f.rtfPath : f.txtPath;
    double loadNs = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        f.view->LoadMemoFile(path);
        loadNs += double(t.nsecsElapsed());
        QCoreApplication::processEvents();
    }
    state.counters["load_ms"] = benchmark::Counter(loadNs / 1e6 / double(state.iterations()));
    state.counters["characters"] = f.view->editor()->document()->characterCount();
}
BENCHMARK(BM_Load)->ArgName("rtf")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Keep(benchmark::State& state) {
    QTemporaryDir dir;
    const QString memoPath = dir.filePath("memo.rtf");
    {
        QTextDocument memo;
        FillMemo(memo, qsizetype(1) << 20);
        QFile file(memoPath);
        file.open(QIODevice::WriteOnly);
        file.write(WriteRtf(memo, RtfText::Unicode));
    }
    // The memo opens in the shown view, as the student's does, and is kept from then on.
    CQVMemoRichView view;
    view.resize(900, 400);
    view.show();
    bool opened = false;
    QObject::connect(&view, &CQVMemoRichView::opened, [&opened] { opened = true; });
    view.LoadMemoFile(memoPath);
    while (!opened) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QTextDocument& doc = *view.editor()->document();
    CMemoKeeper keeper([&doc] { return &doc; }, nullptr, 60'000);
    keeper.KeepAt(dir.filePath("kept.rtf"));
    // The walk for the first keep goes on while the window is idle, a slice at a time.
    while (!keeper.prepared()) QCoreApplication::processEvents();
    // What those slices cost in all: the same walk at once.
    QElapsedTimer t;
    t.start();
    SnapshotCache().Prepare(doc, 0, QDeadlineTimer(QDeadlineTimer::Forever));
    const double walkMs = double(t.nsecsElapsed()) / 1e6;
    QTextCursor c(&doc);
    c.setPosition(doc.characterCount() / 2);
    c.insertText(QStringLiteral("a"));
    const qint64 walkedBefore = keeper.cache().walked();
    t.start();
    keeper.Changed();
    keeper.KeepNow();
    const double firstMs = double(t.nsecsElapsed()) / 1e6;
    const qint64 firstWalked = keeper.cache().walked() - walkedBefore;
    keeper.Flush();
    double uiNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.setPosition(doc.characterCount() / 2);
        c.insertText(QStringLiteral("a"));
        state.ResumeTiming();
        t.start();
        keeper.Changed();
        keeper.KeepNow();
        uiNs += double(t.nsecsElapsed());
        state.PauseTiming();
        keeper.Flush();
        state.ResumeTiming();
    }
    state.counters["ui_ms"] = benchmark::Counter(uiNs / 1e6 / double(state.iterations()));
    state.counters["first_ms"] = firstMs;
    state.counters["first_walked"] = double(firstWalked);
    state.counters["walk_ms"] = walkMs;
    state.counters["characters"] = doc.characterCount();
    state.counters["kept_bytes"] = double(QFileInfo(dir.filePath("kept.rtf")).size());
}
// A fixed count: each keep also waits for a write of 6 MB, which the time leaves out.
BENCHMARK(BM_Keep)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_StudySheet(benchmark::State& state) {
    QTemporaryDir dir;
    QTextDocument notes;
    QTextCursor c(&notes);
    for (int i = 0; i < 100; ++i) {
        c.insertText(QStringLiteral("note %1 on the page, with a few words of its own ").arg(i));
        InsertStamp(c, {QStringLiteral("L"), i * 30'000, i / 4 + 1});
        c.insertBlock();
    }
    StudySheetSource source;
    source.title = QStringLiteral("lecture");
    source.contentsEntry = [](const MemoStamp& s) { return QStringLiteral("chapter %1").arg(s.page); };
    // A page of 800 x 600 with a few shapes, drawn at the sheet's picture width.
    source.pagePicture = [](const MemoStamp& s) {
        QImage image(240, 180, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        for (int r = 0; r < 8; ++r)
            p.fillRect(10 + r * 25, 10 + (s.page * r) % 120, 20, 40, QColor(40 * r, 80, 160));
        return image;
    };
    for (auto _ : state) {
        const auto sheet = MakeStudySheet(notes, QStringLiteral("L"), source);
        WriteStudySheetPdf(*sheet, dir.filePath("sheet.pdf"));
    }
    state.counters["pdf_bytes"] = double(QFileInfo(dir.filePath("sheet.pdf")).size());
}
BENCHMARK(BM_StudySheet)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return halvio::bench::RunGuiBenchmarks(argc, argv, [] { g_fixture.reset(); });
}
