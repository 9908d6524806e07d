/*
 * Gathers a lecture's texts, stores them end to end and searches them as one string. Collect
 * copies raw items out of the document, Build turns each into plain text, and Add appends it to
 * texts_ and, folded, to folded_. The two start tables tie an entry number to its range in either
 * string, and Find uses them to lead a match in the folded string back to characters of the
 * original text.
 */
#include "player/search/lecture_index.h"

#include <QFile>
#include <QTextDocument>

#include <algorithm>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "player/document/draw_object.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/play_clock.h"
#include "player/document/quiz_object.h"
#include "player/document/text_object.h"
#include "player/richtext/plain_text.h"
#include "player/richtext/rtf_reader.h"
#include "player/richtext/text_limits.h"
#include "player/search/html_text.h"

namespace halvio {

namespace {

constexpr QChar kSeparator(char16_t(0xFFFF));

QRect RectOf(const PageRect& r) { return SpanRect(r.left, r.top, r.right, r.bottom); }

// Walks the tree parent first and files each title under its page; the page number in an entry
// counts from 1, so page 3 goes to byPage[2]. A title without text or with a page out of range is
// dropped, but its children are still visited.
void CollectContents(const std::vector<ContentsEntry>& entries,
                     std::vector<std::vector<CLectureIndex::Item>>& byPage, const CHalvioPlayerDoc& doc) {
    for (const ContentsEntry& e : entries) {
        const int page = e.page - 1;
        if (page >= 0 && page < int(byPage.size()) && !e.text.empty()) {
            const CEventList* list = doc.eventList(page);
            const int time = list && list->rowCount() > 0 ? ParseTimeText(list->row(0).time) : 0;
            byPage[size_t(page)].push_back(
                {{page, 0, time, QRect(), CLectureIndex::Source::Contents}, e.text});
        }
        CollectContents(e.children, byPage, doc);
    }
}

}  // namespace

std::vector<CLectureIndex::Item> CLectureIndex::Collect(const CHalvioPlayerDoc& doc,
                                                        const std::vector<ContentsEntry>& contents) {
    // A negative count would turn into a huge size_t, hence the lower bound of 0.
    std::vector<std::vector<Item>> byPage(size_t(std::max(doc.eventListCount(), 0)));
    CollectContents(contents, byPage, doc);
    std::vector<Item> items;
    for (int page = 0; page < doc.eventListCount(); ++page) {
        for (Item& item : byPage[size_t(page)]) items.push_back(std::move(item));
        const CEventList* list = doc.eventList(page);
        // Row 0 stands for the page itself and gives the contents titles their time, so objects
        // are read from row 1.
        for (int row = 1; list && row < list->rowCount(); ++row) {
            const CEventList::Row& r = list->row(row);
            if (!r.enabled) continue;
            const CDrawObject& o = *r.object;
            Place place{page, row, ParseTimeText(r.time), RectOf(o.record().rect), Source::TextBox};
            if (const auto* text = dynamic_cast<const CTextObject*>(&o)) {
                items.push_back({place, text->rtf()});
            } else if (const auto* quiz = dynamic_cast<const CQuizObject*>(&o)) {
                place.source = Source::Quiz;
                const QuizData& q = quiz->quiz();
                // Question, choices and explanation are separate items with the same place, so a
                // match cannot run from one into another. An empty question does no harm: Add
                // drops blank texts.
                items.push_back({place, q.question});
                for (const std::string& choice : q.choices)
                    if (!choice.empty()) items.push_back({place, choice});
                if (!q.explanation.empty()) items.push_back({place, q.explanation});
            } else if (o.kind() == ObjectKind::Web && !o.record().fileName.empty()) {
                place.source = Source::WebPage;
                items.push_back({place, o.record().fileName});
            }
            if (!o.record().link.empty()) {
                // Items already pushed hold their own copy of place, so this changes the source of
                // the link alone.
                place.source = Source::Link;
                items.push_back({place, o.record().link});
            }
        }
    }
    return items;
}

void CLectureIndex::Add(const Place& place, QStringView text) {
    // The leading 0 lets entry e span start[e] to start[e + 1] without a special case. After "ab"
    // and "cde", textStart_ is 0, 2, 5; if folding keeps the lengths, foldedStart_ is 0, 3, 7
    // because of the separators.
    if (textStart_.empty()) {
        textStart_.push_back(0);
        foldedStart_.push_back(0);
    }
    // Cuts the text to the room left in the index; with none left it becomes empty and the next
    // line drops it, so places_ and both tables grow together or not at all.
    text = text.first(std::min(text.size(), std::max<qsizetype>(0, kMaxIndexChars - texts_.size())));
    if (text.trimmed().isEmpty()) return;
    places_.push_back(place);
    texts_ += text;
    textStart_.push_back(texts_.size());
    AppendFoldedForSearch(text, folded_);
    folded_ += kSeparator;
    foldedStart_.push_back(folded_.size());
}

void CLectureIndex::Build(const std::vector<Item>& items, const QString& folder,
                          const std::atomic<bool>* stop) {
    QTextDocument document;
    FolderLookup lookup(folder);
    for (const Item& item : items) {
        // Relaxed order is enough, as the flag only asks for an end and no other data is read on
        // the strength of it.
        if ((stop && stop->load(std::memory_order_relaxed)) || texts_.size() >= kMaxIndexChars) break;
        const Place& p = item.place;
        switch (p.source) {
            case Source::TextBox: {
                TextLimits limits = TextLimitsForBox(p.rect.width(), p.rect.height());
                limits.stop = stop;
                ReadRtf(QByteArrayView(item.bytes.data(), qsizetype(item.bytes.size())), document, limits);
                Add(p, PlainText(document));
                break;
            }
            case Source::WebPage: {
                // With no folder the name is empty, opening fails and the page is skipped, like a
                // page that cannot be found.
                QFile file(folder.isEmpty() ? QString() : lookup.Resolve(Cp949ToQString(item.bytes)));
                if (!file.open(QIODevice::ReadOnly)) break;
                const QString text = VisibleTextOfHtml(file.read(kMaxWebPageBytes));
                Add(p, QStringView(text).first(std::min<qsizetype>(text.size(), kMaxTextBoxChars)));
                break;
            }
            default:
                Add(p, Cp949ToQString(item.bytes));
        }
    }
    // Gives back the spare capacity left by appending.
    texts_.squeeze();
    folded_.squeeze();
}

// The view points into texts_, so it holds only while the index lives and is not built further.
// The entry must be from 0 to entryCount() - 1.
QStringView CLectureIndex::text(int entry) const {
    const size_t e = size_t(entry);
    return QStringView(texts_).mid(textStart_[e], textStart_[e + 1] - textStart_[e]);
}

std::vector<CLectureIndex::Hit> CLectureIndex::Find(const CSearchQuery& query, int maxHits) const {
    std::vector<Hit> hits;
    if (query.isEmpty() || places_.empty()) return hits;
    std::vector<qsizetype> source;
    int sourceOf = -1;  // the entry whose source index is at hand
    for (qsizetype from = 0; int(hits.size()) < maxHits;) {
        const CSearchQuery::Match m = query.Find(folded_, from);
        if (!m) break;
        // Finds the last start not past the match: with starts 0, 3, 7 a match at 3 gives
        // upper_bound index 2, hence entry 1.
        const auto it = std::upper_bound(foldedStart_.begin(), foldedStart_.end(), m.start);
        const int entry = int(it - foldedStart_.begin()) - 1;
        // Folding can change the length of a text, so the entry is folded again to learn which
        // character each folded unit came from. Matches come in index order, so this is done once
        // for each entry with hits.
        if (entry != sourceOf) {
            source.clear();
            FoldForSearch(text(entry), &source);
            sourceOf = entry;
        }
        // From folded units back to the text's own characters.
        const qsizetype base = foldedStart_[size_t(entry)];
        const qsizetype first = m.start - base;
        const qsizetype last = std::min<qsizetype>(first + m.length, qsizetype(source.size())) - 1;
        const QStringView t = text(entry);
        qsizetype end = source[size_t(last)] + 1;
        // Takes in the rest of a character the match ended inside: combining marks, the second
        // half of a surrogate pair, and conjoining Hangul vowels and finals (U+1160 to U+11FF). A
        // match ending on the first half of a pair at 4 thus ends at 6, not 5.
        while (end < t.size() && (t[end].isMark() || t[end].isLowSurrogate() ||
                                  (t[end].unicode() >= 0x1160 && t[end].unicode() <= 0x11FF)))
            ++end;
        hits.push_back({entry, source[size_t(first)], end - source[size_t(first)]});
        from = m.start + m.length;
    }
    return hits;
}

QString CLectureIndex::Context(const Hit& hit, int around, qsizetype* hitStart) const {
    const QStringView t = text(hit.entry);
    const qsizetype from = std::max<qsizetype>(0, hit.start - around);
    const qsizetype to = std::min(t.size(), hit.start + hit.length + around);
    QString context = t.mid(from, to - from).toString();
    // Replaces one character by one, so hitStart stays right; collapsing runs of spaces would
    // shift it.
    for (QChar& c : context)
        if (c.isSpace()) c = u' ';
    if (hitStart) *hitStart = hit.start - from;
    return context;
}

// Counts capacity rather than size, with two bytes for each QString character.
qint64 CLectureIndex::memoryBytes() const {
    return qint64(texts_.capacity() + folded_.capacity()) * 2 +
           qint64(places_.capacity() * sizeof(Place) +
                  (textStart_.capacity() + foldedStart_.capacity()) * sizeof(qsizetype));
}

}  // namespace halvio
