#pragma once

// CLectureIndex: every text a student can see in a lecture, ready for the Korean-aware matching
// (player/textmatch): the plain text of each enabled text box (hidden text left out), each quiz's
// question, choices and explanation, every contents title, the targets of the objects' links and
// the visible text of the lecture's web pages. Each text knows where it stands: its page, its row,
// the row's time and its rectangle in page units.
//
// Building reads only copies (Collect takes them from the document on the thread that owns it), so
// that the rest may run on any thread. The index holds each text once as found and once folded;
// a text is cut to what its box can show (text_limits.h), a web page to kMaxWebPageBytes of
// markup and a whole index to kMaxIndexChars, so that a hostile lecture cannot make it grow
// without bound.

#include <QRect>
#include <QString>

#include <atomic>
#include <string>
#include <vector>

#include "player/document/contents_entry.h"
#include "player/textmatch/korean_match.h"

namespace halvio {

class CHalvioPlayerDoc;

class CLectureIndex {
public:
    static constexpr qsizetype kMaxIndexChars = qsizetype(1) << 25;
    static constexpr qint64 kMaxWebPageBytes = qint64(1) << 20;
    // A query of one or two letters finds most of a lecture; the first this many hits are plenty.
    static constexpr int kMaxHits = 1000;

    enum class Source { TextBox, Quiz, Contents, Link, WebPage };
    struct Place {
        int page = 0;  // 0-based
        int row = 0;   // 0 for a contents title: the page itself
        int timeMs = 0;
        QRect rect;  // page units; empty for a contents title
        Source source = Source::TextBox;
    };
    // One text as Collect copies it: RTF for a text box, a web page's file name, else CP949 text.
    struct Item {
        Place place;
        std::string bytes;
    };
    struct Hit {
        int entry = 0;
        qsizetype start = 0;  // in the entry's text
        qsizetype length = 0;
    };

    // The texts of the document's pages and of the contents, in page and row order (a page's
    // contents titles before its rows).
    static std::vector<Item> Collect(const CHalvioPlayerDoc& doc, const std::vector<ContentsEntry>& contents);

    CLectureIndex() = default;
    // Reads the items (web pages from folder). Once stop is set, building ends early with what it
    // has.
    void Build(const std::vector<Item>& items, const QString& folder,
               const std::atomic<bool>* stop = nullptr);

    int entryCount() const { return int(places_.size()); }
    const Place& place(int entry) const { return places_[size_t(entry)]; }
    QStringView text(int entry) const;

    // Hits in index order, at most maxHits; each text's matches do not overlap.
    std::vector<Hit> Find(const CSearchQuery& query, int maxHits = kMaxHits) const;
    // Up to around characters each side of the hit, on one line, and where the hit lies in it.
    QString Context(const Hit& hit, int around, qsizetype* hitStart) const;

    // The memory the texts take, in bytes.
    qint64 memoryBytes() const;

private:
    void Add(const Place& place, QStringView text);

    std::vector<Place> places_;
    std::vector<qsizetype> textStart_;    // in texts_, one more than entries
    std::vector<qsizetype> foldedStart_;  // in folded_, one more than entries
    QString texts_;
    QString folded_;  // the folded texts, each followed by a separator no query matches
};

}  // namespace halvio
