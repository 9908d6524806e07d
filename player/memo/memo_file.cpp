#include "player/memo/memo_file.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>
#include <vector>

#include "player/richtext/plain_text.h"
#include "player/richtext/rtf_reader.h"
#include "player/richtext/text_limits.h"

namespace halvio {

namespace {

// A paragraph is laid out whole when it is shown: one longer than this gets paragraph ends in
// place of some of its line breaks, so that the editor lays a long text out a screenful at a time.
constexpr int kMaxParagraphChars = 1 << 16;

void SplitLongParagraphs(QTextDocument& document, const std::atomic<bool>* stop) {
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (stop && stop->load(std::memory_order_relaxed)) return;
        if (block.length() - 1 <= kMaxParagraphChars) continue;
        const QString text = block.text();
        std::vector<int> ends;
        int last = 0;
        for (int i = 0; i < text.size(); ++i)
            if (text[i] == QChar(QChar::LineSeparator) && i - last >= kMaxParagraphChars)
                ends.push_back(last = i);
        const int base = block.position();
        // From the end, so that the ends still to place keep their places; the last new paragraph
        // is where the loop goes on.
        for (auto at = ends.rbegin(); at != ends.rend(); ++at) {
            cursor.setPosition(base + *at);
            cursor.setPosition(base + *at + 1, QTextCursor::KeepAnchor);
            cursor.insertBlock();
        }
        if (!ends.empty()) block = document.findBlock(base + ends.back() + 1);
    }
}

}  // namespace

bool ReadMemoFile(QByteArrayView bytes, bool rich, QTextDocument& document, const std::atomic<bool>* stop) {
    TextLimits limits;
    // No glyph is narrower than a pixel: a run longer than the width never fits a line.
    const qreal width = document.textWidth();
    if (width > 0) limits.maxRun = std::max<qint64>(qint64(width), 1);
    limits.stop = stop;
    if (rich) {
        ReadRtf(bytes, document, limits);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8(bytes);
        if (utf8.hasError()) {
            ReadPlainText(bytes, document, stop);
        } else {
            if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
            SetPlainText(std::move(text), document, stop);
        }
        QTextCursor edit(&document);
        edit.beginEditBlock();
        ApplyTextLimits(document, limits);
        edit.endEditBlock();
    }
    QTextCursor edit(&document);
    edit.beginEditBlock();
    SplitLongParagraphs(document, stop);
    edit.endEditBlock();
    return !(stop && stop->load(std::memory_order_relaxed));
}

}  // namespace halvio
