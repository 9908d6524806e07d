#include "player/richtext/text_limits.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace halvio {

namespace {

constexpr qint64 kMinGlyphWidth = 2;  // pixels, on average over a line
constexpr qint64 kMinLineHeight = 4;  // pixels

bool IsHangul(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F) || (u >= 0xA960 && u <= 0xA97F) ||
           (u >= 0xAC00 && u <= 0xD7FF);
}

// The runs [first, last) of text between break opportunities that hold more than maxRun
// characters, trailing white space not counted. The layout takes Korean to break only at spaces,
// as Korean is written, where the plain line break rules let Hangul break anywhere: a break next to
// Hangul counts only beside white space.
std::vector<std::pair<int, int>> LongRuns(const QString& text, qint64 maxRun) {
    std::vector<std::pair<int, int>> runs;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    int from = 0;
    for (qsizetype next = breaks.toNextBoundary(); next > 0; next = breaks.toNextBoundary()) {
        const int to = static_cast<int>(next);
        if (to < text.size() && (IsHangul(text[to - 1]) || IsHangul(text[to])) && !text[to - 1].isSpace() &&
            !text[to].isSpace())
            continue;
        int end = to;
        while (end > from && text[end - 1].isSpace()) --end;
        if (end - from > maxRun) runs.emplace_back(from, end);
        from = to;
    }
    return runs;
}

// Characters of a long run laid out together: a window holds many lines of any plausible width,
// and one window costs some milliseconds, so that a reader can be stopped between them.
constexpr int kRunWindow = 1 << 15;

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// Where wrapping anywhere starts the lines of block's text [from, to), the first of them at a line
// start, laid out alone as document lays it out; offsets in the block. The layout of a run with
// break opportunities everywhere takes time linear in its length.
std::vector<int> AnywhereLineStarts(QTextDocument& document, const QTextBlock& block, int from, int to) {
    QTextDocument alone;
    alone.setUndoRedoEnabled(false);
    alone.setDefaultFont(document.defaultFont());
    alone.setUseDesignMetrics(document.useDesignMetrics());
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    alone.setDefaultTextOption(option);
    alone.setDocumentMargin(document.documentMargin());
    alone.setTextWidth(document.textWidth());
    // The paint device first: its metrics decide the layout, and the text goes in last, so that it
    // is laid out once.
    // A document without a layout yet (read apart from its view, maybe on another thread) is not
    // given one: it is laid out where it is shown.
    const auto* own = document.findChild<QAbstractTextDocumentLayout*>(QString(), Qt::FindDirectChildrenOnly);
    alone.documentLayout()->setPaintDevice(own ? own->paintDevice() : nullptr);
    QTextCursor source(&document);
    source.setPosition(block.position() + from);
    source.setPosition(block.position() + to, QTextCursor::KeepAnchor);
    QTextBlockFormat format = block.blockFormat();
    if (from > 0) format.setTextIndent(0);
    QTextCursor target(&alone);
    target.setBlockFormat(format);
    target.setBlockCharFormat(block.charFormat());
    target.insertFragment(source.selection());
    std::vector<int> starts;
    const QTextBlock laid = alone.begin();
    alone.documentLayout()->blockBoundingRect(laid);  // lays the block out
    if (const QTextLayout* layout = laid.layout())
        for (int i = 1; i < layout->lineCount(); ++i) starts.push_back(from + layout->lineAt(i).textStart());
    return starts;
}

// The same for a run of any length, a window at a time: each window after the first starts where
// the last whole line of the one before started, so the lines come out as laid out in one piece.
std::vector<int> AnywhereLineStartsInWindows(QTextDocument& document, const QTextBlock& block, int from,
                                             int to, const std::atomic<bool>* stop) {
    std::vector<int> starts;
    while (to - from > kRunWindow && !Stopped(stop)) {
        std::vector<int> window = AnywhereLineStarts(document, block, from, from + kRunWindow);
        // The window's last line may be cut short by its end; it is laid out again with the next.
        if (window.empty()) {
            // Glyphs so narrow that a window is one line: its end is as good a break as any.
            starts.push_back(from + kRunWindow);
            from += kRunWindow;
            continue;
        }
        from = window.back();
        window.pop_back();
        starts.insert(starts.end(), window.begin(), window.end());
        starts.push_back(from);
    }
    if (Stopped(stop)) return starts;
    const std::vector<int> last = AnywhereLineStarts(document, block, from, to);
    starts.insert(starts.end(), last.begin(), last.end());
    return starts;
}

void BreakLongRuns(QTextDocument& document, qint64 maxRun, const std::atomic<bool>* stop) {
    // Wrapping at word boundaries only leaves long runs unbroken, and without a width nothing wraps.
    if (document.defaultTextOption().wrapMode() != QTextOption::WrapAtWordBoundaryOrAnywhere ||
        document.textWidth() <= 0)
        return;
    QTextCursor cursor(&document);
    for (int n = 0; n < document.blockCount() && !Stopped(stop); ++n) {
        const QTextBlock block = document.findBlockByNumber(n);
        if (block.length() - 1 <= maxRun || block.blockFormat().nonBreakableLines()) continue;
        const QString text = block.text();
        std::vector<int> breaks;
        for (const auto& [first, last] : LongRuns(text, maxRun)) {
            // A run too long for a line starts one: the line before it breaks at its start, unless
            // only white space leads the paragraph.
            int from = first;
            while (from > 0 && text[from - 1].isSpace()) --from;
            if (from > 0) from = first;
            const std::vector<int> starts = AnywhereLineStartsInWindows(document, block, from, last, stop);
            breaks.insert(breaks.end(), starts.begin(), starts.end());
        }
        // From the end, so that the breaks still to insert keep their places.
        const int base = block.position();
        for (auto at = breaks.rbegin(); at != breaks.rend(); ++at) {
            cursor.setPosition(base + *at);
            cursor.insertText(QString(QChar(QChar::LineSeparator)));
        }
    }
}

}  // namespace

TextLimits TextLimitsForBox(int width, int height) {
    TextLimits limits;
    const qint64 w = std::max(width, 0), h = std::max(height, 0);
    limits.maxChars = std::min(kMaxTextBoxChars, (w / kMinGlyphWidth + 1) * (h / kMinLineHeight + 1));
    limits.maxRun = std::max<qint64>(w, 1);
    return limits;
}

void ApplyTextLimits(QTextDocument& document, const TextLimits& limits) {
    // characterCount() counts the paragraph end the document always has.
    if (limits.maxChars > 0 && document.characterCount() - 1 > limits.maxChars) {
        int at = static_cast<int>(limits.maxChars);
        if (at > 0 && document.characterAt(at - 1).isHighSurrogate()) --at;
        QTextCursor cut(&document);
        cut.setPosition(at);
        cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    }
    if (limits.maxRun > 0) BreakLongRuns(document, limits.maxRun, limits.stop);
}

}  // namespace halvio
