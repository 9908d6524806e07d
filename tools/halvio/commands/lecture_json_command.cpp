// halvio inspect PATH: reads a lecture file and its page files as the player does (nothing is
// deleted) and prints one JSON object with every value read. Texts are converted from CP949.
#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QTextDocument>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command.h"
#include "lecture_source.h"
#include "platform/codepage.h"
#include "platform/message_sink.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/lecture_file_reader.h"
#include "player/document/polyline_object.h"
#include "player/document/quiz_object.h"
#include "player/document/text_object.h"
#include "player/richtext/plain_text.h"
#include "player/richtext/rtf_reader.h"
#include "player/search/lecture_index.h"

namespace halvio::tool {

namespace {

// Works byte by byte and leaves bytes from 0x80 up unchanged, so multi-byte UTF-8 characters pass
// through whole. The input must already be UTF-8, as nothing here checks it.
QByteArray Quote(std::string_view utf8) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(utf8.size()) + 2);
    out += '"';
    for (const char ch : utf8) {
        // Where char is signed, a UTF-8 byte such as 0xEA would be negative, pass the c < 0x20
        // test below and come out as an escape.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

// A std::string is taken as CP949, a QString as Unicode. Passing a std::string that is already
// UTF-8 would convert it a second time and garble it.
QByteArray Text(const std::string& cp949) { return Quote(Cp949ToUtf8(cp949)); }
QByteArray Text(const QString& text) { return Quote(text.toUtf8().toStdString()); }
// Writes the fewest digits that read back as the same double. A float argument also lands here by
// promotion and shows its widened value: 0.1f prints as 0.10000000149011612.
QByteArray Number(double value) { return QByteArray::number(value, 'g', QLocale::FloatingPointShortest); }
// An unsigned or long argument fits none of the three Number overloads exactly and makes the call
// ambiguous, so such values need a cast first, as authoring_time has.
QByteArray Number(long long value) { return QByteArray::number(value); }
QByteArray Number(int value) { return QByteArray::number(value); }
QByteArray Bool(bool value) { return value ? "true" : "false"; }

// Items must be finished JSON, since they are joined verbatim. No items gives "[]".
QByteArray Array(const std::vector<QByteArray>& items) {
    QByteArray out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += items[i];
    }
    return out + ']';
}

// fn turns one element into finished JSON; the container's order is kept.
template <typename Container, typename Fn>
QByteArray ArrayOf(const Container& items, Fn fn) {
    std::vector<QByteArray> parts;
    for (const auto& item : items) parts.push_back(fn(item));
    return Array(parts);
}

// Keys in insertion order.
class Object {
public:
    // Stores the key's pointer, not its characters, so a key must outlive the object; string
    // literals do. The value must be finished JSON. Adding a key twice writes it twice. The
    // returned reference may point to a temporary, so such a chain has to end with Bytes() in the
    // same statement.
    Object& Add(const char* key, QByteArray value) {
        fields_.emplace_back(key, std::move(value));
        return *this;
    }
    QByteArray Bytes() const {
        QByteArray out = "{";
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (i) out += ", ";
            // Only the key is escaped here. A raw string added as a value without Text() would
            // break the JSON.
            out += Quote(fields_[i].first) + ": " + fields_[i].second;
        }
        return out + '}';
    }

private:
    std::vector<std::pair<const char*, QByteArray>> fields_;
};

// The text box's text as the control reads it from the RTF; '\n' ends each paragraph.
QString PlainTextOf(const CTextObject& text) {
    QTextDocument document;
    // The view borrows the RTF bytes without copying them, and its explicit length means a zero
    // byte does not end the text early.
    ReadRtf(QByteArrayView(text.rtf().data(), static_cast<qsizetype>(text.rtf().size())), document);
    return PlainText(document);
}

// Passes itself to ArrayOf for the children, so the JSON nests as deep as the contents tree; a
// leaf ends the recursion with an empty "children". The page is written as stored, without the + 1
// that RunInspect adds to its own page index.
QByteArray Contents(const ContentsEntry& e) {
    return Object()
        .Add("text", Text(e.text))
        .Add("page", Number(e.page))
        .Add("children", ArrayOf(e.children, Contents))
        .Bytes();
}

// texts: what the search index holds of the row.
QByteArray Row(const CEventList::Row& row, const std::vector<QString>& texts) {
    const CDrawObject& o = *row.object;
    const ObjectRecord& r = o.record();
    Object json;
    // These keys are written for every row, whatever its object; the keys that depend on the
    // object's class follow below. A row without index entries gets an empty "index".
    json.Add("number", Text(row.number))
        .Add("time", Text(row.time))
        .Add("event", Text(row.event))
        .Add("description", Text(row.description))
        .Add("enabled", Bool(row.enabled))
        .Add("kind", Number(static_cast<int>(o.kind())))
        .Add("name", Text(r.name))
        .Add("fill_color", Number(r.fillColor))
        .Add("line_color", Number(r.lineColor))
        .Add("line_width", Number(r.lineWidth))
        .Add("rect",
             Array({Number(r.rect.left), Number(r.rect.top), Number(r.rect.right), Number(r.rect.bottom)}))
        .Add("file", Text(r.fileName))
        .Add("link", Text(r.link))
        .Add("link_size", Array({Number(r.linkWidth), Number(r.linkHeight)}))
        .Add("line_style", Number(r.lineStyle))
        .Add("page_link", Number(r.pageLink))
        .Add("index", ArrayOf(texts, [](const QString& t) { return Text(t); }));
    // The three casts are independent tests, and an object that passes none keeps just the common
    // keys. Readers of the JSON must therefore check that "rtf", "points" or "quiz" is present.
    if (const auto* text = dynamic_cast<const CTextObject*>(&o)) {
        json.Add("rtf", Text(text->rtf()));
        json.Add("text", Text(PlainTextOf(*text)));
    }
    if (const auto* line = dynamic_cast<const CPolylineObject*>(&o)) {
        json.Add("scale", Array({Number(line->scaleA()), Number(line->scaleB())}));
        json.Add("points", ArrayOf(line->points(), [](const QPoint& p) {
                     return Array({Number(p.x()), Number(p.y())});
                 }));
    }
    if (const auto* quiz = dynamic_cast<const CQuizObject*>(&o)) {
        const QuizData& q = quiz->quiz();
        // Text is overloaded, so its bare name cannot be passed to the ArrayOf template; the
        // lambda picks the std::string version.
        const auto text = [](const std::string& s) { return Text(s); };
        json.Add("quiz", Object()
                             .Add("kind", Number(q.questionKind))
                             .Add("choice_code", Number(q.choiceCode))
                             .Add("correct", ArrayOf(q.correct, [](std::int32_t f) { return Number(f); }))
                             .Add("true_false", Number(q.trueFalse))
                             .Add("explanation", Text(q.explanation))
                             .Add("question", Text(q.question))
                             .Add("answers", ArrayOf(q.answers, text))
                             .Add("choices", ArrayOf(q.choices, text))
                             .Bytes());
    }
    return json.Bytes();
}

// Declared early because kInspect takes its address before the definition.
int RunInspect(const QStringList& args);

// The name must stay equal to the key in Commands().at("inspect"), which RunInspect uses to find
// its own usage text.
const CommandRegistrar kInspect{{
    "inspect",
    "prints a lecture file and its pages as JSON",
    "halvio inspect PATH\n\n"
    "PATH is a lecture file (.qlv) with its page files beside it (nothing is deleted) or a .KOB\n"
    "archive. Prints one JSON object: the lecture's values, its contents, every page with its rows\n"
    "and objects (with \"index\": the texts the search finds in each row), and the messages the\n"
    "readers would have shown.",
    RunInspect,
}};

int RunInspect(const QStringList& args) {
    // The size is tested first, so first() is not called on an empty list. A path that begins with
    // a dash counts as an option; write it as ./-name.
    if (args.size() != 1 || args.first().startsWith('-')) return Usage(Commands().at("inspect"));
    QString error;
    const std::unique_ptr<LectureSource> source = LectureSource::Open(args.first(), &error);
    if (!source) return Fail(error);

    LectureState state;
    // Has to run before OpenPages, which takes both the page count and the state filled in here.
    const LectureFileResult lecture = ReadLectureFile(source->lectureFile(), state);
    if (lecture.status == LectureReadStatus::CannotOpen)
        return Fail(QStringLiteral("cannot read %1").arg(source->lectureFile()));
    if (!lecture.ok()) return Fail(QString::fromUtf8(kMalformedLectureMessage));

    CollectedMessages messages;
    CHalvioPlayerDoc doc;
    // Messages raised while pages are read do not stop the command; they end up in the "messages"
    // array.
    doc.OpenPages(source->folder(), lecture.pageCount, state, &messages);

    CLectureIndex index;
    index.Build(CLectureIndex::Collect(doc, lecture.contents), source->folder());
    // Per page and row, the index's texts.
    std::vector<std::vector<std::vector<QString>>> indexed(size_t(doc.eventListCount()));
    // The index is one flat list of entries, regrouped here by page and row. p.page counts from
    // zero, like the argument of eventList().
    for (int e = 0; e < index.entryCount(); ++e) {
        const CLectureIndex::Place& p = index.place(e);
        auto& rows = indexed[size_t(p.page)];
        // Grows to the highest row met so far: an entry for row 4 on a page with no slots yet
        // makes five, the first four empty. Rows after the last indexed one get no slot.
        if (rows.size() <= size_t(p.row)) rows.resize(size_t(p.row) + 1);
        rows[size_t(p.row)].push_back(index.text(e).toString());
    }

    std::vector<QByteArray> pages;
    for (int i = 0; i < doc.eventListCount(); ++i) {
        const CEventList& table = *doc.eventList(i);
        const auto& rowTexts = indexed[size_t(i)];
        std::vector<QByteArray> rows;
        // rowTexts can be shorter than the table, so a row beyond its end is given an empty list
        // instead of being looked up.
        for (int r = 0; r < table.rowCount(); ++r)
            rows.push_back(Row(table.row(r),
                               size_t(r) < rowTexts.size() ? rowTexts[size_t(r)] : std::vector<QString>{}));
        const CHalvioPlayerDoc::PageSizeRecord& size = *doc.pageSize(i);
        // Page numbers are printed from 1, so index 0 becomes "page": 1.
        pages.push_back(Object()
                            .Add("page", Number(i + 1))
                            .Add("size", Array({Number(size.width), Number(size.height)}))
                            .Add("page_version", Number(table.pageVersion()))
                            .Add("rows", Array(rows))
                            .Bytes());
    }
    Object json;
    // "page_count" is the number given by the lecture file, while the length of "pages" comes from
    // the document's event lists.
    json.Add("version_text", Text(lecture.versionText))
        .Add("version", Number(lecture.version))
        .Add("authoring_time", Number(static_cast<long long>(state.authoringTime)))
        .Add("media_mode", Number(state.mediaMode))
        .Add("media_file", Text(state.mediaFile))
        .Add("media_location", Text(state.mediaLocation))
        .Add("page_size", Array({Number(state.pageWidth), Number(state.pageHeight)}))
        .Add("logo", Number(state.logo))
        .Add("panel_picture", Text(state.panelPicture))
        .Add("instructor", Text(state.instructor))
        .Add("course", Text(state.course))
        .Add("subject", Text(state.subject))
        .Add("page_count", Number(lecture.pageCount))
        .Add("contents", ArrayOf(lecture.contents, Contents))
        .Add("pages", Array(pages))
        .Add("messages", ArrayOf(messages.texts(), [](const QString& m) { return Text(m); }));
    // Printed in one piece at the very end, so a command that fails earlier leaves no partial JSON
    // in the output.
    Out(json.Bytes() + '\n');
    return kExitOk;
}

}  // namespace

}  // namespace halvio::tool
