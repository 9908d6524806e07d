// halvio search PATH QUERY [--json]: the player's search of a lecture from the command line, with
// the same index and the same matching.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "command.h"
#include "lecture_source.h"
#include "platform/message_sink.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/lecture_file_reader.h"
#include "player/document/play_clock.h"
#include "player/search/lecture_index.h"

namespace halvio::tool {

namespace {

// Words each side of a hit.
constexpr int kContextChars = 30;

// These words are output in both the tab-separated lines and the JSON, so changing one changes
// what scripts read. Without a default label, compilers can warn when a new Source has no case;
// the empty string covers values outside the enum.
const char* SourceName(CLectureIndex::Source source) {
    switch (source) {
        case CLectureIndex::Source::TextBox:
            return "text";
        case CLectureIndex::Source::Quiz:
            return "quiz";
        case CLectureIndex::Source::Contents:
            return "contents";
        case CLectureIndex::Source::Link:
            return "link";
        case CLectureIndex::Source::WebPage:
            return "web";
    }
    return "";
}

// Declared early because kSearch takes its address before the definition.
int RunSearch(const QStringList& args);

// The name must match the key in Commands().at("search") below.
const CommandRegistrar kSearch{{
    "search",
    "finds a word in a lecture's texts",
    "halvio search PATH QUERY [--json]\n\n"
    "PATH is a lecture file (.qlv) with its page files beside it or a .KOB archive. Searches the\n"
    "texts a student sees (text boxes, quizzes, contents, links, web pages) as the player's search\n"
    "pane does: initial consonants (ㄱㅎㅅ), a last syllable still being typed, any spacing and\n"
    "Latin case. Prints one hit a line: the page, the time, the row, the source and the words around\n"
    "the hit, tab-separated; with --json one JSON object with every hit. No hit is no error.",
    RunSearch,
}};

int RunSearch(const QStringList& args) {
    // Works on a copy because args is const. The flag may stand anywhere, and every occurrence is
    // removed before the two remaining arguments are counted.
    QStringList rest = args;
    const bool json = rest.removeAll(QStringLiteral("--json")) > 0;
    // Only the path is refused for a leading dash, so a query such as -1 can be searched.
    if (rest.size() != 2 || rest.first().startsWith('-')) return Usage(Commands().at("search"));
    QString error;
    const std::unique_ptr<LectureSource> source = LectureSource::Open(rest[0], &error);
    if (!source) return Fail(error);

    LectureState state;
    const LectureFileResult lecture = ReadLectureFile(source->lectureFile(), state);
    if (lecture.status == LectureReadStatus::CannotOpen)
        return Fail(QStringLiteral("cannot read %1").arg(source->lectureFile()));
    if (!lecture.ok()) return Fail(QString::fromUtf8(kMalformedLectureMessage));
    CollectedMessages messages;
    CHalvioPlayerDoc doc;
    doc.OpenPages(source->folder(), lecture.pageCount, state, &messages);
    CLectureIndex index;
    // Needs the pages opened and the contents read, and must come before Find.
    index.Build(CLectureIndex::Collect(doc, lecture.contents), source->folder());

    const QString query = rest[1];
    const std::vector<CLectureIndex::Hit> hits = index.Find(CSearchQuery(query));
    QJsonArray list;
    QString lines;
    for (const CLectureIndex::Hit& hit : hits) {
        const CLectureIndex::Place& p = index.place(hit.entry);
        // Context sets this offset; it is printed with the hit's length as "hit", next to the
        // context text.
        qsizetype at = 0;
        const QString context = index.Context(hit, kContextChars, &at);
        const QString time = QString::fromStdString(PlayClockText(p.timeMs));
        if (json) {
            // The page is printed from 1 but the row as stored: page index 0, row 3 gives "page":
            // 1, "row": 3. A null rectangle becomes an empty array, so readers must check its
            // length before taking four coordinates.
            list.append(QJsonObject{{"page", p.page + 1},
                                    {"row", p.row},
                                    {"time", time},
                                    {"ms", p.timeMs},
                                    {"source", SourceName(p.source)},
                                    {"rect", p.rect.isNull() ? QJsonArray()
                                                             : QJsonArray{p.rect.left(), p.rect.top(),
                                                                          p.rect.right(), p.rect.bottom()}},
                                    {"context", context},
                                    {"hit", QJsonArray{qint64(at), qint64(hit.length)}},
                                    {"text", index.text(hit.entry).mid(hit.start, hit.length).toString()}});
        } else {
            // The source and the context are filled in by one arg() call, which does not rescan
            // inserted text. A context that contains "%1" therefore stays as it is.
            lines += QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                         .arg(p.page + 1)
                         .arg(time)
                         .arg(p.row)
                         .arg(QLatin1String(SourceName(p.source)), context);
        }
    }
    // Without hits the JSON form still prints an object with an empty "hits" array, while the text
    // form prints nothing. Both return kExitOk.
    if (json)
        Out(QJsonDocument(QJsonObject{{"query", query}, {"hits", list}}).toJson(QJsonDocument::Compact) +
            '\n');
    else
        Out(lines);
    return kExitOk;
}

}  // namespace

}  // namespace halvio::tool
