/*
 * Writes a lecture as a folder for the browser: index.html with the lecture as JSON, a script and
 * a style sheet, drawn layers, copied files, converted clips and the speech in two formats.
 * Exporter::Run prepares the folder, starts the speech encoders on threads, builds the pages
 * meanwhile, waits for both tracks and writes the index last. Helpers return an empty value both
 * when there is nothing to export and when they fail; error_ tells the two apart, so callers must
 * test it. The threads touch only the two atomic shares of the Exporter, and the rest of its state
 * belongs to the calling thread.
 */
#include "tools/export/html_export.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <set>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "player/document/draw_context.h"
#include "player/document/play_clock.h"
#include "player/document/quiz_object.h"
#include "tools/export/aac_track.h"
#include "tools/export/clip_transcode.h"
#include "tools/export/opus_track.h"

#ifndef HALVIO_RUFFLE_BUILD_DIR
#define HALVIO_RUFFLE_BUILD_DIR ""
#endif

namespace halvio::exporter {

namespace {

// Larger pages than this are refused rather than drawn (as halvio render does).
constexpr qint64 kMaxPagePixels = 16384LL * 16384;

// Pictures that every browser shows as they are; others are drawn into layers.
bool BrowserPicture(const QString& path) {
    // Only the suffix is looked at here, in lower case; Layer also loads the picture before it
    // relies on this answer.
    static const std::set<QString> suffixes{"jpg", "jpeg", "png", "gif", "bmp"};
    return suffixes.count(QFileInfo(path).suffix().toLower()) > 0;
}

QString Text(const std::string& cp949) { return Cp949ToQString(cp949); }

// A relative path inside the export as a URL relative to index.html: each part percent-encoded.
QString UrlOf(const QString& relative) {
    // Split first, because encoding the whole path would turn its slashes into %2F. "files/a
    // b.png" becomes "files/a%20b.png".
    QStringList parts = relative.split('/');
    for (QString& part : parts) part = QString::fromLatin1(QUrl::toPercentEncoding(part));
    return parts.join('/');
}

// Does one export and is then done with: the maps, flags and error text are never cleared.
class Exporter {
public:
    Exporter(const HtmlExportInput& input, const QString& folder, const ExportProgress& progress)
        : in_(input),
          progress_(progress),
          root_(QDir(folder).absolutePath()),
          lectureFolder_(QFileInfo(input.lectureFile).absolutePath()),
          lookup_(lectureFolder_) {}

    ExportOutcome Run();

private:
    // Replaces an earlier message, unlike a helper that keeps the first. Callers that must not
    // lose the earlier reason test error_ before calling it.
    bool Fail(const QString& message) {
        error_ = message;
        return false;
    }
    void Report(const char* step, double share) {
        if (progress_.report) progress_.report(step, share);
    }
    bool Prepare();
    // Starts the speech's tracks on threads of their own, so that they are made while the pages
    // are drawn; FinishSpeech waits for them.
    bool Speech(QJsonObject* clock);
    bool FinishSpeech();
    bool Pages(QJsonArray* pages);
    QJsonObject RowJson(const CEventList::Row& row, int index, int pageWidth, int pageHeight);
    // Draws one row as the view's buffer holds it; empty when it draws nothing.
    QJsonObject Layer(CDrawObject& object, int pageWidth, int pageHeight);
    // The URL of a lecture file in the export, copying it (once) under files/; empty when the
    // name does not resolve inside the lecture folder.
    QString File(const std::string& cp949Name);
    // Copies the lecture folder's file at source to files/<relative> and returns its URL.
    QString CopyLectureFile(const QString& source);
    // A clip for the video element: copied where browsers play it, else made into WebM under
    // clips/, named by its place in the lecture.
    QString Clip(const QString& source);
    bool WriteFile(const QString& relative, const QByteArray& bytes);
    bool CopyInto(const QString& source, const QString& relative);
    bool CopyRuffle();
    QJsonArray Contents(const std::vector<ContentsEntry>& entries) const;
    QJsonObject Quiz(const QuizData& q) const;
    bool WriteIndex(const QJsonObject& lecture);
    // Whether path, once written, stays inside the export folder.
    bool Inside(const QString& relative) const;

    // Input and progress are held by reference, so both must outlive the Exporter; ExportHtml
    // finishes the export within one expression.
    const HtmlExportInput& in_;
    const ExportProgress& progress_;
    // Absolute at first; Prepare replaces it with the canonical path, which Inside needs for its
    // prefix test.
    QString root_;
    // Must stay declared before lookup_, which is built from it: members are initialised in the
    // order of declaration.
    QString lectureFolder_;
    FolderLookup lookup_;
    // Empty as long as nothing has failed.
    QString error_;
    std::map<QString, QString> copied_;  // lecture folder path -> its URL in the export
    // Names of the layer pictures already written, so that equal pictures are stored once.
    std::set<QString> layers_;
    // Set while the pages are built; decides afterwards whether the SWF player is copied.
    bool hasFlash_ = false;
    // Length of the speech track. It stays 0 for a media file, and Run fills it in when there is
    // no track.
    qint64 lengthMs_ = 0;
    // The speech's tracks being made, and their shares done (0 to 1).
    std::atomic<double> opusShare_{0}, aacShare_{0};
    // Declared after the shares, so destroyed before them. The destructor of a future from
    // std::async waits for its thread, which therefore cannot write to a share that is gone.
    std::future<OpusTrackResult> opus_;
    std::future<QString> aac_;
};

// Cleans the path before testing it: "files/../x" becomes "x" and passes, while "a/../../b"
// becomes "../b" and is refused. Empty and absolute paths are refused at once. The slash after
// root_ keeps a neighbour such as "out2" from passing for "out".
bool Exporter::Inside(const QString& relative) const {
    if (relative.isEmpty() || QDir::isAbsolutePath(relative)) return false;
    const QString clean = QDir::cleanPath(relative);
    if (clean == ".." || clean.startsWith("../") || clean.contains("/../")) return false;
    return QDir::cleanPath(root_ + '/' + clean).startsWith(root_ + '/');
}

// Makes the parent folders as needed. QSaveFile writes to a temporary file and renames it on
// commit, so a failed write leaves no half-written file under the final name.
bool Exporter::WriteFile(const QString& relative, const QByteArray& bytes) {
    if (!Inside(relative))
        return Fail(QStringLiteral("refused to write %1 outside the export").arg(relative));
    const QString path = root_ + '/' + relative;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Fail(QStringLiteral("cannot write %1").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

// Reads the whole file into memory, then leaves the path check and the writing to WriteFile.
bool Exporter::CopyInto(const QString& source, const QString& relative) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return Fail(QStringLiteral("cannot read %1").arg(source));
    return WriteFile(relative, in.readAll());
}

// Accepts only a new or an empty folder, and hidden and system entries count as contents. So the
// export never mixes with files that were there before.
bool Exporter::Prepare() {
    const QFileInfo info(root_);
    if (info.exists() && !info.isDir()) return Fail(QStringLiteral("%1 is not a folder").arg(root_));
    if (info.exists() &&
        !QDir(root_).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return Fail(QStringLiteral("%1 is not empty").arg(root_));
    if (!QDir().mkpath(root_)) return Fail(QStringLiteral("cannot make the folder %1").arg(root_));
    // Names are checked against the folder as the system names it, links resolved.
    root_ = QFileInfo(root_).canonicalFilePath();
    return !root_.isEmpty() || Fail(QStringLiteral("cannot make the folder %1").arg(info.filePath()));
}

// Copies a file once and remembers its URL under the path it was asked for. A source outside the
// lecture folder gives an empty result without setting error_, while a failed copy sets it.
QString Exporter::CopyLectureFile(const QString& source) {
    if (const auto it = copied_.find(source); it != copied_.end()) return it->second;
    // Both paths are compared with links resolved, so a link inside the folder that leads out of
    // it is turned down.
    const QString canonicalFolder = QFileInfo(lectureFolder_).canonicalFilePath();
    const QString canonical = QFileInfo(source).canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(canonicalFolder + '/') || !QFileInfo(canonical).isFile())
        return {};
    // For the folder "/lec", the file "/lec/img/a.png" goes to "files/img/a.png"; the extra 1
    // skips the slash.
    const QString relative = QStringLiteral("files/") + canonical.mid(canonicalFolder.size() + 1);
    if (!CopyInto(canonical, relative)) return {};
    const QString url = UrlOf(relative);
    copied_[source] = url;
    return url;
}

// Shares copied_ with CopyLectureFile, so a clip used in several rows is converted once.
QString Exporter::Clip(const QString& source) {
    if (BrowserPlaysClip(source)) return CopyLectureFile(source);
    if (const auto it = copied_.find(source); it != copied_.end()) return it->second;
    const QString canonicalFolder = QFileInfo(lectureFolder_).canonicalFilePath();
    const QString canonical = QFileInfo(source).canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(canonicalFolder + '/')) return {};
    // Hashing the path relative to the lecture folder gives the same name wherever that folder
    // lies. The result holds only hex digits, so it needs no percent-encoding as a URL.
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(canonical.mid(canonicalFolder.size() + 1).toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(24));
    const QString relative = QStringLiteral("clips/") + name + QStringLiteral(".webm");
    if (!Inside(relative) || !QDir().mkpath(root_ + QStringLiteral("/clips"))) return {};
    Report("clips", 0.0);
    const QString why =
        TranscodeToWebm(canonical, root_ + '/' + relative, [this](double s) { Report("clips", s); });
    if (!why.isEmpty()) {
        // Sets error_, so that a failed conversion stops the export instead of passing for a clip
        // that was not found.
        Fail(why);
        return {};
    }
    copied_[source] = relative;
    return relative;
}

// An empty name or one that does not resolve gives an empty URL and no error: the row is exported
// without the file.
QString Exporter::File(const std::string& cp949Name) {
    if (cp949Name.empty()) return {};
    const QString found = lookup_.Resolve(Text(cp949Name));
    if (found.isEmpty()) return {};
    const QString url = CopyLectureFile(found);
    if (url.isEmpty()) return {};
    // A web page's pictures, styles and frames sit beside it: its folder comes along.
    const QString ext = QFileInfo(found).suffix().toLower();
    if (ext == "html" || ext == "htm") {
        const QString folder = QFileInfo(found).absolutePath();
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        // The iterator promises no order; sorting makes the copying order the same on each run.
        files.sort();
        const QString lecturePath = QFileInfo(in_.lectureFile).absoluteFilePath();
        for (const QString& f : files) {
            const QString suffix = QFileInfo(f).suffix().toLower();
            // The lecture's own files stay out: the export holds what they say in its own form.
            if (QFileInfo(f).absoluteFilePath() == lecturePath || suffix == "qvo" || suffix == "qva" ||
                suffix == "qlv")
                continue;
            // The result is not needed here. A failed write leaves its message in error_, which
            // Pages tests after each row; files copied before are skipped through copied_.
            CopyLectureFile(f);
        }
    }
    return url;
}

// Gives the picture's URL and its place on the page in pixels.
QJsonObject Exporter::Layer(CDrawObject& object, int pageWidth, int pageHeight) {
    const ObjectKind kind = object.kind();
    const PageRect& r = object.record().rect;
    // Pictures go as they are, where the browser shows them and the view stretches them into the
    // record's rectangle: the same pixels at a fraction of the size of a drawn copy.
    if (kind == ObjectKind::Image || kind == ObjectKind::BackImage || kind == ObjectKind::LinkImage) {
        const QString found = lookup_.Resolve(Text(object.record().fileName));
        // An empty rectangle or a picture that Qt cannot load falls through to drawing, as does
        // one that could not be copied.
        if (!found.isEmpty() && BrowserPicture(found) && r.right > r.left && r.bottom > r.top &&
            !QImage(found).isNull()) {
            const QString url = CopyLectureFile(found);
            if (!url.isEmpty())
                return QJsonObject{{"src", url},
                                   {"x", r.left},
                                   {"y", r.top},
                                   {"w", r.right - r.left},
                                   {"h", r.bottom - r.top}};
        }
    }
    // The object is drawn alone on a transparent image of the full page, so that its position and
    // extent can be read back from the pixels.
    QImage image(pageWidth, pageHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    {
        // The painter's own scope ends the painting before the pixels are read.
        QPainter painter(&image);
        DrawContext dc{&painter, 1, 1.0f, 1.0f, std::nullopt};
        object.Draw(dc, 1);
    }
    // Only the part it painted.
    int left = pageWidth, top = pageHeight, right = -1, bottom = -1;
    for (int y = 0; y < pageHeight; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < pageWidth; ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    // The edges are inclusive: painted columns 10 to 19 give a width of 19 - 10 + 1 = 10.
    const QImage part = image.copy(left, top, right - left + 1, bottom - top + 1);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(part)) return {};
    }
    // Named by its own content, so the same picture on several pages has one name and one file.
    const QString name = QStringLiteral("layers/%1.png")
                             .arg(QString::fromLatin1(
                                 QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex().left(24)));
    if (!layers_.count(name)) {
        if (!WriteFile(name, png)) return {};
        layers_.insert(name);
    }
    return QJsonObject{{"src", name}, {"x", left}, {"y", top}, {"w", part.width()}, {"h", part.height()}};
}

// Carries the correct answers and the explanation into the page's data along with the question.
QJsonObject Exporter::Quiz(const QuizData& q) const {
    QJsonArray correct, answers, choices;
    for (const auto c : q.correct) correct.append(c);
    for (const auto& a : q.answers) answers.append(Text(a));
    for (const auto& c : q.choices) choices.append(Text(c));
    return QJsonObject{{"kind", q.questionKind},       {"choiceCode", q.choiceCode},
                       {"correct", correct},           {"trueFalse", q.trueFalse},
                       {"question", Text(q.question)}, {"explanation", Text(q.explanation)},
                       {"answers", answers},           {"choices", choices}};
}

// Builds the JSON for one row, copying or converting the files it names and drawing its layer on
// the way. index is the row's place in the full table, so numbers are skipped where disabled rows
// were left out.
QJsonObject Exporter::RowJson(const CEventList::Row& row, int index, int pageWidth, int pageHeight) {
    CDrawObject& o = *row.object;
    const ObjectRecord& r = o.record();
    const ObjectKind kind = o.kind();
    QJsonObject json{{"row", index},
                     {"time", QString::fromLatin1(row.time.data(), static_cast<qsizetype>(row.time.size()))},
                     {"kind", static_cast<int>(kind)},
                     {"rect", QJsonArray{r.rect.left, r.rect.top, r.rect.right, r.rect.bottom}}};
    switch (kind) {
        case ObjectKind::Web:
        case ObjectKind::Gif:
        case ObjectKind::Video:
        case ObjectKind::Flash: {
            // Kept apart from "file": true without a "file" means that the record names a file
            // which did not make it into the export.
            json["fileGiven"] = !r.fileName.empty();
            QString url;
            // Clips may need converting, so they go through Clip; the other kinds are copied as
            // they are.
            if (kind == ObjectKind::Video) {
                const QString found = r.fileName.empty() ? QString() : lookup_.Resolve(Text(r.fileName));
                if (!found.isEmpty()) url = Clip(found);
            } else {
                url = File(r.fileName);
            }
            if (!url.isEmpty()) json["file"] = url;
            // Set even when the movie's file was not found.
            if (kind == ObjectKind::Flash) hasFlash_ = true;
            break;
        }
        default:
            break;
    }
    if (const auto* quiz = dynamic_cast<const CQuizObject*>(&o)) json["quiz"] = Quiz(quiz->quiz());
    // Web and GIF objects live in windows of their own, never in the view's buffer.
    if (kind != ObjectKind::Web && kind != ObjectKind::Gif && kind != ObjectKind::Quiz) {
        const QJsonObject layer = Layer(o, pageWidth, pageHeight);
        if (!layer.isEmpty()) json["layer"] = layer;
    }
    if (!r.link.empty()) {
        const QString link = Text(r.link);
        const QString inside = File(r.link);
        // A link to a file in the lecture folder becomes its URL in the export; anything else,
        // such as a web address, goes out as it was given.
        json["link"] = inside.isEmpty() ? link : inside;
        json["linkSize"] = QJsonArray{r.linkWidth, r.linkHeight};
    }
    if (r.pageLink > 0) json["pageLink"] = r.pageLink;
    return json;
}

bool Exporter::Pages(QJsonArray* pages) {
    const CHalvioPlayerDoc& doc = *in_.doc;
    const int count = doc.eventListCount();
    for (int i = 0; i < count; ++i) {
        const CEventList& table = *doc.eventList(i);
        const CHalvioPlayerDoc::PageSizeRecord& size = *doc.pageSize(i);
        // The product is taken in 64 bits: 65536 x 65536 would overflow an int and could slip
        // under the limit. A page of exactly 16384 x 16384 still passes.
        if (size.width <= 0 || size.height <= 0 || qint64(size.width) * size.height > kMaxPagePixels)
            return Fail(QStringLiteral("page %1 of %2 x %3 pixels cannot be drawn")
                            .arg(i + 1)
                            .arg(size.width)
                            .arg(size.height));
        QJsonArray rows;
        for (int r = 0; r < table.rowCount(); ++r) {
            const CEventList::Row& row = table.row(r);
            if (!row.enabled) continue;
            rows.append(RowJson(row, r, size.width, size.height));
            // RowJson has no failure result of its own, so this test is what stops the export when
            // a file could not be written.
            if (!error_.isEmpty()) return false;
        }
        // Taken from the first row, enabled or not; empty for a page without rows.
        const std::string start = table.rowCount() > 0 ? table.row(0).time : std::string();
        pages->append(
            QJsonObject{{"size", QJsonArray{size.width, size.height}},
                        {"start", QString::fromLatin1(start.data(), static_cast<qsizetype>(start.size()))},
                        {"rows", rows}});
        // Shares of the lecture's time: the page's start on the clock.
        const int startMs = ParseTimeText(start);
        Report("pages",
               lengthMs_ > 0 ? std::min(1.0, double(startMs) / double(lengthMs_)) : double(i + 1) / count);
    }
    Report("pages", 1.0);
    return true;
}

// Chooses the clock that the rows play against: the lecture's media file in mode 1, else the
// speech track beside the lecture, else none. Only the speech track starts threads, so only then
// are the futures valid.
bool Exporter::Speech(QJsonObject* clock) {
    const LectureState& state = *in_.state;
    const QString lecturePath = QFileInfo(in_.lectureFile).absoluteFilePath();
    if (state.mediaMode == 1) {
        QString media;
        if (state.MediaIsLocal() || !state.mediaFile.empty()) media = lookup_.Resolve(Text(state.mediaFile));
        if (media.isEmpty()) return Fail(QStringLiteral("the lecture's media file is missing"));
        const QString url = Clip(media);
        if (url.isEmpty())
            return Fail(error_.isEmpty() ? QStringLiteral("cannot copy %1").arg(media) : error_);
        *clock = QJsonObject{{"kind", "media"}, {"src", url}};
        return true;
    }
    // completeBaseName drops only the last suffix: "week.1.qlv" looks for "week.1.qva".
    const QString qva = QFileInfo(lecturePath).completeBaseName() + QStringLiteral(".qva");
    const QString speech = ResolveInFolder(lectureFolder_, qva);
    if (speech.isEmpty()) {
        // No track: the rows still play, on a clock of the page's own.
        *clock = QJsonObject{{"kind", "none"}};
        return true;
    }
    // Set before Pages runs, which measures its progress against it.
    lengthMs_ = SpeechTrackLengthMs(speech);
    if (lengthMs_ < 0) return Fail(QStringLiteral("cannot read the speech track %1").arg(speech));
    const QString ogg = root_ + QStringLiteral("/speech.ogg"), m4a = root_ + QStringLiteral("/speech.m4a");
    // The paths are captured by value, because this function returns while the encoders are still
    // running.
    opus_ = std::async(std::launch::async, [this, speech, ogg] {
        return EncodeSpeechToOpus(speech, ogg, [this](double s) { opusShare_ = s; });
    });
    aac_ = std::async(std::launch::async, [this, speech, m4a] {
        return EncodeSpeechToAac(speech, m4a, [this](double s) { aacShare_ = s; });
    });
    // Browsers without Opus play the AAC copy.
    *clock = QJsonObject{
        {"kind", "speech"}, {"src", "speech.ogg"}, {"fallback", "speech.m4a"}, {"lengthMs", lengthMs_}};
    return true;
}

bool Exporter::FinishSpeech() {
    // Invalid when no track was started, which is not a failure.
    if (!opus_.valid()) return true;
    // The bar shows the slower of the two.
    while (opus_.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready ||
           aac_.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        Report("speech", std::min(opusShare_.load(), aacShare_.load()));
    // Both results are collected before either is judged. An error from the pages comes first and
    // is kept.
    const OpusTrackResult opus = opus_.get();
    const QString aac = aac_.get();
    if (!error_.isEmpty()) return false;
    if (!opus.ok) return Fail(opus.error);
    if (!aac.isEmpty()) return Fail(aac);
    Report("speech", 1.0);
    return true;
}

// The folder given in the input comes before the search. A missing player fails the export, since
// the lecture's movies need it.
bool Exporter::CopyRuffle() {
    const QString from = in_.ruffleFolder.isEmpty() ? FindRuffleFolder() : in_.ruffleFolder;
    if (from.isEmpty() || !QFileInfo(from + QStringLiteral("/ruffle.js")).isFile())
        return Fail(
            QStringLiteral("the lecture has SWF movies and the SWF player is not installed "
                           "(set HALVIO_RUFFLE_DIR to its folder)"));
    QStringList files;
    QDirIterator it(from, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    const QString base = QDir(from).absolutePath();
    for (const QString& f : files) {
        // The path below the player's folder is kept, so that files in subfolders land in the same
        // place under ruffle/.
        const QString rel = f.mid(base.size() + 1);
        const QString suffix = QFileInfo(f).suffix().toLower();
        // The player runs its scripts and its module; maps, docs and the package's notes stay out.
        if (suffix != "js" && suffix != "wasm") continue;
        if (!CopyInto(f, QStringLiteral("ruffle/") + rel)) return false;
    }
    return true;
}

// Calls itself for the children, so the nesting of the contents is kept to whatever depth it has.
QJsonArray Exporter::Contents(const std::vector<ContentsEntry>& entries) const {
    QJsonArray out;
    for (const ContentsEntry& e : entries)
        out.append(QJsonObject{{"text", Text(e.text)}, {"page", e.page}, {"children", Contents(e.children)}});
    return out;
}

// The ampersand must be replaced first; done last, it would turn "&lt;" into "&amp;lt;".
QString Escape(const QString& text) {
    QString out = text;
    out.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
    return out;
}

// Gives an empty array when the resource cannot be opened, which WriteIndex treats as missing.
QByteArray Resource(const char* name) {
    QFile file(QStringLiteral(":/halvio/export/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Exporter::WriteIndex(const QJsonObject& lecture) {
    // In compact JSON a "<" can only stand inside a string, where the escape written below reads
    // back as the same character.
    QByteArray data = QJsonDocument(lecture).toJson(QJsonDocument::Compact);
    // Inside a script element nothing may look like a closing tag.
    data.replace("<", "\\u003c");
    // The subject is preferred; the document's title stands in when it is empty.
    const QString title = Text(in_.state->subject).isEmpty() ? in_.doc->title() : Text(in_.state->subject);
    QByteArray page = Resource("index.html");
    if (page.isEmpty()) return Fail(QStringLiteral("the export's page template is missing"));
    page.replace("@TITLE@", Escape(title).toUtf8());
    page.replace("@LECTURE@", data);
    const QByteArray script = Resource("halvio.js"), style = Resource("halvio.css");
    if (script.isEmpty() || style.isEmpty()) return Fail(QStringLiteral("the export's player is missing"));
    // The index goes last, so it appears only once the script and the style sheet it needs are
    // written.
    return WriteFile("halvio.js", script) && WriteFile("halvio.css", style) && WriteFile("index.html", page);
}

ExportOutcome Exporter::Run() {
    ExportOutcome out;
    QJsonObject clock;
    QJsonArray pages;
    // The order matters: Prepare settles root_ before anything is written, and Speech sets the
    // length and starts the encoders before the pages are drawn.
    const bool drawn = Prepare() && Speech(&clock) && Pages(&pages);
    // The tracks are waited for whatever came of the pages: nothing runs on after the export.
    const bool spoken = FinishSpeech();
    // hasFlash_ is final only now, after all rows have been visited.
    if (drawn && spoken && (!hasFlash_ || CopyRuffle())) {
        const LectureState& s = *in_.state;
        if (clock.value("kind") == "none") {
            // Without a track the lecture lasts until a few seconds after its last row.
            qint64 last = 0;
            for (const auto& p : pages)
                for (const auto& r : p.toObject().value("rows").toArray())
                    last = std::max<qint64>(
                        last, ParseTimeText(r.toObject().value("time").toString().toStdString()));
            // A last row at 61000 ms gives 66000 ms; a lecture without rows gets 5000 ms. The
            // clock must be completed before it is copied into the lecture below.
            lengthMs_ = last + 5000;
            clock["lengthMs"] = lengthMs_;
        }
        const QString course = Text(s.course);
        QJsonObject lecture{{"title", in_.doc->title()},
                            {"subject", Text(s.subject)},
                            {"course", course},
                            {"instructor", Text(s.instructor)},
                            {"quizCaption", course.isEmpty() ? QStringLiteral("문제풀이") : course},
                            {"pageSize", QJsonArray{s.pageWidth, s.pageHeight}},
                            {"mediaMode", s.mediaMode},
                            {"clock", clock},
                            {"contents", Contents(in_.lecture->contents)},
                            {"pages", pages}};
        // The browser keeps the place per lecture: the key names what is exported.
        lecture["key"] = QString::fromLatin1(
            QCryptographicHash::hash(QJsonDocument(lecture).toJson(QJsonDocument::Compact),
                                     QCryptographicHash::Sha256)
                .toHex()
                .left(16));
        if (WriteIndex(lecture)) {
            out.ok = true;
            out.lengthMs = lengthMs_;
            return out;
        }
    }
    // Reached when any step failed; out.ok is set only on the path that returned above.
    out.error = error_;
    return out;
}

}  // namespace

ExportOutcome ExportHtml(const HtmlExportInput& input, const QString& folder,
                         const ExportProgress& progress) {
    return Exporter(input, folder, progress).Run();
}

// Returns the first folder that holds ruffle.js, or an empty string.
QString FindRuffleFolder() {
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable("HALVIO_RUFFLE_DIR");
    if (!fromEnvironment.isEmpty()) {
        // A folder named in the environment is the only one tried: if it lacks the player, the
        // other places are not searched.
        folders << QDir(fromEnvironment).absolutePath();
    } else {
        // applicationDirPath needs an application object, so the installed place is tried only
        // when one exists.
        if (QCoreApplication::instance())
            folders << QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                       QStringLiteral("/../share/halvio/ruffle"));
        const QString built = QString::fromUtf8(HALVIO_RUFFLE_BUILD_DIR);
        if (!built.isEmpty()) folders << QDir::cleanPath(built);
    }
    for (const QString& folder : folders)
        if (QFileInfo(folder + QStringLiteral("/ruffle.js")).isFile()) return folder;
    return {};
}

}  // namespace halvio::exporter
