// halvio build LECTURE.json OUT.KOB: makes a lecture archive from a description in JSON
// (docs/lecture-json.md) with the same writers and packer the tests use.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "kob/kob_archiver.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "player/document/lecture_file_writer.h"
#include "player/document/object_factory.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/polyline_object.h"
#include "player/document/quiz_object.h"
#include "player/document/text_object.h"
#include "player/richtext/rtf_writer.h"

namespace halvio::tool {

namespace {

// A build error: the message names the place in the description.
struct BuildError {
    QString message;
};

// Lecture and page records keep their text as CP949 bytes, so the description's texts pass through
// here; version texts and times go in through toStdString instead.
std::string Cp(const QString& s) { return QStringToCp949(s); }

// Where a listed file goes in the lecture folder: its path below base ("assets/rhino.jpg"), or
// empty when it lies outside base.
QString FileInLecture(const QDir& base, const QString& file) {
    // absoluteFilePath puts a relative name below base and leaves an absolute one as it is, so
    // both forms of the same file give the same result. relativeFilePath also resolves inner
    // steps: "assets/../rhino.jpg" becomes "rhino.jpg".
    const QString relative = base.relativeFilePath(base.absoluteFilePath(file));
    // A path on another Windows drive has no relative form and comes back absolute. The test is
    // for "../" with its slash, so a file called "..notes.txt" in the folder still counts as
    // inside.
    if (QDir::isAbsolutePath(relative) || relative == ".." || relative.startsWith("../")) return QString();
    return relative;
}

// Colours are "#rrggbb", -1 (none) or a COLORREF number (0x00BBGGRR).
std::int32_t Colour(const QJsonValue& v, std::int32_t fallback, const QString& where) {
    // A missing or null colour leaves the caller's value standing, which for page objects is what
    // the factory put in the record.
    if (v.isUndefined() || v.isNull()) return fallback;
    // A number is taken as a COLORREF unchanged, so 255 is pure red, not blue.
    if (v.isDouble()) return static_cast<std::int32_t>(v.toDouble());
    // toString gives an empty text for a bool, an array or an object, so these fail the size test
    // below and end in the error.
    const QString s = v.toString();
    if (s.size() == 7 && s.startsWith('#')) {
        bool ok = false;
        // Red and blue swap places: "#ff8000" reads as 0xFF8000 and comes out as 0x0080FF.
        const uint rgb = s.mid(1).toUInt(&ok, 16);
        if (ok)
            return static_cast<std::int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    }
    throw BuildError{where + ": a colour is \"#rrggbb\", -1 or a number"};
}

// The low byte is red, so 0x0080FF gives red 255, green 128, blue 0. The masks also turn -1 into
// white, as every byte of it is 255; "none" has no meaning here.
QColor ToQColor(std::int32_t colorref) {
    return QColor(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

// Reads an array of exactly count numbers. A missing key or a value of another type turns into an
// empty array and fails the count, which makes any field read through here required unless the
// caller tests for it first. An element that is not a whole number becomes 0.
std::vector<int> Ints(const QJsonValue& v, int count, const QString& where) {
    const QJsonArray a = v.toArray();
    if (static_cast<int>(a.size()) != count)
        throw BuildError{where + QString(": expected %1 numbers").arg(count)};
    std::vector<int> out;
    for (const QJsonValue& x : a) out.push_back(x.toInt());
    return out;
}

// Plain text in one font, size (points), colour and alignment, as RTF.
QByteArray TextToRtf(const QJsonObject& row) {
    QTextDocument doc;
    QFont font(row.value("font").toString("굴림"));
    font.setPointSizeF(row.value("size").toDouble(10));
    font.setBold(row.value("bold").toBool(false));
    font.setItalic(row.value("italic").toBool(false));
    font.setUnderline(row.value("underline").toBool(false));
    doc.setDefaultFont(font);
    QTextCursor cursor(&doc);
    QTextCharFormat chars;
    chars.setFont(font);
    // Text without a colour is black. The error for a bad colour names only "color", since the
    // row's place is not passed in.
    chars.setForeground(ToQColor(Colour(row.value("color"), 0, "color")));
    QTextBlockFormat block;
    const QString align = row.value("align").toString("left");
    block.setAlignment(align == "center"  ? Qt::AlignHCenter
                       : align == "right" ? Qt::AlignRight
                                          : Qt::AlignLeft);
    cursor.setBlockFormat(block);
    // The block carries the character format too, so that a line without text still has the row's
    // font and size.
    cursor.setBlockCharFormat(chars);
    // An empty text still gives one line, and "a\n\nb" gives three paragraphs with the middle one
    // empty.
    const QStringList lines = row.value("text").toString().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A new document already holds one block, which the first line uses; inserting one for it
        // as well would leave an empty paragraph at the top.
        if (i > 0) cursor.insertBlock(block, chars);
        cursor.insertText(lines[i], chars);
    }
    return WriteRtf(doc);
}

QuizData Quiz(const QJsonObject& q, const QString& where) {
    QuizData d;
    const QString kind = q.value("kind").toString("choice");
    d.questionKind = kind == "choice" ? 0 : kind == "short" ? 1 : kind == "ox" ? 2 : q.value("kind").toInt();
    d.choiceCode = q.value("choice_code").toInt(0);
    d.trueFalse = q.value("true_false").toInt(0);
    const QJsonArray correct = q.value("correct").toArray();
    // Entries past the fifth are ignored, and a shorter list leaves the rest of d.correct at its
    // defaults.
    for (int i = 0; i < 5 && i < correct.size(); ++i) d.correct[static_cast<size_t>(i)] = correct[i].toInt();
    d.explanation = Cp(q.value("explanation").toString());
    d.question = Cp(q.value("question").toString());
    const QJsonArray answers = q.value("answers").toArray(), choices = q.value("choices").toArray();
    // Checked before the loops below, which write by index and rely on these limits.
    if (answers.size() > 4 || choices.size() > 5)
        throw BuildError{where + ": at most 4 answers and 5 choices"};
    for (int i = 0; i < answers.size(); ++i) d.answers[static_cast<size_t>(i)] = Cp(answers[i].toString());
    for (int i = 0; i < choices.size(); ++i) d.choices[static_cast<size_t>(i)] = Cp(choices[i].toString());
    return d;
}

// Makes the object for the row's kind, overlays the fields the row gives on its record, then fills
// in what only its class has. Errors are thrown as BuildError with where in front, for example
// "pages[0].rows[2] rect: expected 4 numbers", and reach Run through Build.
std::unique_ptr<CDrawObject> MakeObject(const QJsonObject& row, const QString& where) {
    // A row without a kind asks the factory for -1, so the error below names that number.
    const int kind = row.value("kind").toInt(-1);
    std::unique_ptr<CDrawObject> object = CreateDrawObject(kind);
    if (!object) throw BuildError{where + QString(": kind %1 is not a page object").arg(kind)};
    ObjectRecord& r = object->record();
    // Each value falls back to the one already in the record, so a field left out of the
    // description keeps the default of that kind of object.
    r.fillColor = Colour(row.value("fill_color"), r.fillColor, where);
    r.lineColor = Colour(row.value("line_color"), r.lineColor, where);
    r.lineWidth = row.value("line_width").toInt(r.lineWidth);
    r.lineStyle = row.value("line_style").toInt(r.lineStyle);
    if (row.contains("rect")) {
        const auto v = Ints(row.value("rect"), 4, where + " rect");
        r.rect = {v[0], v[1], v[2], v[3]};
    }
    // The contains tests keep the record's own text when the key is absent; an empty string in the
    // description does replace it.
    if (row.contains("file")) r.fileName = Cp(row.value("file").toString());
    if (row.contains("name")) r.name = Cp(row.value("name").toString());
    if (row.contains("link")) r.link = Cp(row.value("link").toString());
    if (row.contains("link_size")) {
        const auto v = Ints(row.value("link_size"), 2, where + " link_size");
        r.linkWidth = v[0];
        r.linkHeight = v[1];
    }
    r.pageLink = row.value("page_link").toInt(r.pageLink);

    // The class that the factory chose decides which extra fields are read, so this code needs no
    // list of kind numbers. Objects of other classes use the common record fields alone.
    if (auto* text = dynamic_cast<CTextObject*>(object.get())) {
        if (row.contains("rtf"))
            text->SetRtf(Cp(row.value("rtf").toString()));
        else
            text->SetRtf(TextToRtf(row).toStdString());
    } else if (auto* poly = dynamic_cast<CPolylineObject*>(object.get())) {
        // Polylines must give a scale, since Ints throws when it is missing. The points may be
        // left out, which gives a line without points; each one given must be a pair.
        const auto scale = Ints(row.value("scale"), 2, where + " scale");
        poly->SetScales(scale[0], scale[1]);
        std::vector<QPoint> points;
        for (const QJsonValue& p : row.value("points").toArray()) {
            const auto xy = Ints(p, 2, where + " points");
            points.emplace_back(xy[0], xy[1]);
        }
        poly->SetPoints(std::move(points));
    } else if (auto* quiz = dynamic_cast<CQuizObject*>(object.get())) {
        // A row without "quiz" gets a quiz made from an empty object: question and explanation are
        // empty, and no answer or choice is filled in.
        quiz->SetQuiz(Quiz(row.value("quiz").toObject(), where + " quiz"));
    }
    return object;
}

// A number is taken as seconds since 1970. A text is read as an ISO date, in local time if it
// names no offset: "1970-01-01T00:00:10Z" gives 10. Anything else, an unreadable date included,
// means the present moment, so a description must give a time for repeated builds to store the
// same one.
std::int64_t AuthoringTime(const QJsonValue& v) {
    if (v.isDouble()) return static_cast<std::int64_t>(v.toDouble());
    if (v.isString()) {
        const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODate);
        if (t.isValid()) return t.toSecsSinceEpoch();
    }
    return QDateTime::currentSecsSinceEpoch();
}

// Calls itself for each entry's children; an entry without them passes an empty array, which ends
// the recursion. An entry that gives no page points to page 1.
std::vector<ContentsEntry> Contents(const QJsonArray& entries) {
    std::vector<ContentsEntry> out;
    for (const QJsonValue& e : entries) {
        const QJsonObject o = e.toObject();
        out.push_back({Cp(o.value("text").toString()), o.value("page").toInt(1),
                       Contents(o.value("children").toArray())});
    }
    return out;
}

// Each step writes its file into a temporary folder and adds the path to members, which the
// archiver packs at the end. A failure leaves either through Fail here or as a BuildError from the
// helpers above, which Run catches.
int Build(const QString& jsonPath, const QString& outPath) {
    QFile in(jsonPath);
    if (!in.open(QIODevice::ReadOnly)) return Fail("cannot read " + jsonPath);
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(in.readAll(), &parseError);
    // Text that does not parse gives a null document, so this test covers broken JSON as well as a
    // valid array.
    if (!json.isObject())
        return Fail(QString("%1: not a JSON object (%2 at offset %3)")
                        .arg(jsonPath, parseError.errorString())
                        .arg(parseError.offset));
    const QJsonObject root = json.object();
    // Files named in the description are found from its own folder, not from the directory the
    // tool was started in.
    const QDir base = QFileInfo(jsonPath).absoluteDir();

    QString why;
    // made owns the folder until Build ends: QTemporaryDir deletes it when destroyed, on an
    // exception too. Everything in members lies in it, so packing has to happen before the return.
    const std::unique_ptr<QTemporaryDir> made = CreateTempDir(QStringLiteral("halvio-build-XXXXXX"), &why);
    if (!made) return Fail(why);
    QTemporaryDir& work = *made;
    QStringList members;

    LectureFileWriter lecture;
    lecture.versionText = root.value("version").toString("V1.15").toStdString();
    // The file keeps 8 bytes of it; a longer text would be cut to a different version, or none.
    if (lecture.versionText.size() > 8)
        return Fail(jsonPath + ": \"version\" is longer than the lecture file's 8 bytes");
    // Worked out from versionText, so it has to come after that is set; each page writer below is
    // given the same number.
    const double version = lecture.version();
    LectureState& v = lecture.values;
    v.authoringTime = AuthoringTime(root.value("authoring_time"));
    v.mediaMode = root.value("media_mode").toInt(0);
    v.mediaFile = Cp(root.value("media_file").toString());
    v.mediaLocation = Cp(root.value("media_location").toString());
    // The player refuses a lecture whose local media file is missing from the lecture folder, and
    // the archive's folder holds exactly the files listed. Such a lecture is still built (the
    // player's refusal is worth testing), with a warning.
    if (v.mediaMode == 1 && v.MediaIsLocal()) {
        const QString media = root.value("media_file").toString();
        // A media file may be named with backslashes, while FileInLecture gives forward slashes.
        // With the comparison ignoring case, "Media\a.wmv" matches a listed "media/a.wmv".
        const QString name = QString(media).replace('\\', '/');
        bool listed = false;
        // A listed file outside the folder gives an empty path here, which can only equal an empty
        // media name, and that case has its own warning first.
        for (const QJsonValue& f : root.value("files").toArray())
            listed = listed || FileInLecture(base, f.toString()).compare(name, Qt::CaseInsensitive) == 0;
        if (media.isEmpty())
            Warn(jsonPath +
                 ": media mode 1 with a \"Local\" media location needs a media_file; the player will refuse "
                 "this lecture");
        else if (!listed)
            Warn(jsonPath + ": the media file \"" + media +
                 "\" is not among \"files\"; the player will refuse this lecture");
    }
    if (root.contains("page_size")) {
        const auto size = Ints(root.value("page_size"), 2, "page_size");
        v.pageWidth = size[0];
        v.pageHeight = size[1];
    }
    v.logo = root.value("logo").toInt(1);
    v.panelPicture = Cp(root.value("panel_picture").toString());
    v.instructor = Cp(root.value("instructor").toString());
    v.course = Cp(root.value("course").toString());
    v.subject = Cp(root.value("subject").toString());
    lecture.title = Cp(root.value("title").toString());
    lecture.contents = Contents(root.value("contents").toArray());

    const QJsonArray pages = root.value("pages").toArray();
    // The count goes into the lecture file before any page is written; the loop below then makes
    // one page file for each entry of the same array.
    lecture.pageCount = static_cast<int>(pages.size());
    const QString lectureName = root.value("lecture_file").toString("lecture.qlv");
    // The lecture file is written into the build's own folder: a name with a folder in it could
    // land anywhere.
    if (lectureName.isEmpty() || lectureName.contains('/') || lectureName.contains('\\') ||
        lectureName == "." || lectureName == "..")
        return Fail(jsonPath + ": \"lecture_file\" is a file name without folders");
    const QString lecturePath = work.filePath(lectureName);
    if (!lecture.WriteTo(lecturePath)) return Fail("cannot write " + lecturePath);
    members << lecturePath;

    for (qsizetype p = 0; p < pages.size(); ++p) {
        const QJsonObject page = pages[p].toObject();
        // Places in messages count from 0 as JSON does, while the page files count from 1:
        // pages[0] is written to page1.qvo.
        const QString where = QString("pages[%1]").arg(p);
        const std::string pageVersion = page.value("page_version").toString("V1.07").toStdString();
        if (pageVersion.size() > 16)
            return Fail(jsonPath + ": " + where + ".page_version is longer than the page file's 16 bytes");
        PageFileWriter writer(version, pageVersion);
        // Row 0 is the page's own record; its time is the page's start time.
        writer.Add<CPageObject>(page.value("start").toString("00:00:00.0").toStdString());
        const QJsonArray rows = page.value("rows").toArray();
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const QJsonObject row = rows[r].toObject();
            const QString rowWhere = QString("%1.rows[%2]").arg(where).arg(r);
            // added is the row inside the writer, so the fields set through it below go into the
            // page file. MakeObject may throw before anything is added.
            CEventList::Row& added =
                writer.Add(MakeObject(row, rowWhere), row.value("time").toString("00:00:00.0").toStdString(),
                           row.value("enabled").toBool(true));
            // The row keeps the number the writer gave it unless the description has one; event
            // and description are set in any case, empty when missing.
            if (row.contains("number")) added.number = Cp(row.value("number").toString());
            added.event = Cp(row.value("event").toString());
            added.description = Cp(row.value("description").toString());
        }
        const QString path = work.filePath(QString("page%1.qvo").arg(p + 1));
        if (!writer.WriteTo(path)) return Fail("cannot write " + path);
        members << path;
    }

    // The speech track is named like the lecture file, with "qva" for its extension.
    const QJsonObject speech = root.value("speech").toObject();
    // Only the last suffix is dropped: "week.1.qlv" gives "week.1.qva".
    const QString qvaPath = work.filePath(QFileInfo(lectureName).completeBaseName() + ".qva");
    if (speech.contains("wav")) {
        // Encoding goes through the registered qva command with the arguments its command line
        // takes. A "wav" wins when the description gives both a "wav" and a "qva".
        auto qva = Commands().find("qva");
        if (qva == Commands().end()) return Fail("this halvio cannot encode speech");
        QStringList args{"encode", base.absoluteFilePath(speech.value("wav").toString()), qvaPath};
        if (!speech.value("vad").toBool(true)) args << "--no-vad";
        // The encoder's exit code becomes this command's own, and no archive is made.
        if (const int rc = qva->second.run(args); rc != kExitOk) return rc;
        members << qvaPath;
    } else if (speech.contains("qva")) {
        if (!QFile::copy(base.absoluteFilePath(speech.value("qva").toString()), qvaPath))
            return Fail("cannot copy " + speech.value("qva").toString());
        members << qvaPath;
    }

    // A file keeps its folders below the description's folder: pages name it so. One outside
    // that folder would have no place in the lecture folder.
    for (const QJsonValue& f : root.value("files").toArray()) {
        const QString src = base.absoluteFilePath(f.toString());
        // Folders are refused here too: each file has to be listed by itself.
        if (!QFileInfo(src).isFile()) return Fail("no such file: " + src);
        const QString relative = FileInLecture(base, f.toString());
        if (relative.isEmpty())
            return Fail(jsonPath + ": \"" + f.toString() +
                        "\" lies outside the description's folder; the lecture folder has no place for it");
        const QString dst = work.filePath(relative);
        // QFile::copy does not replace an existing file. One listed twice, or one with the name of
        // the lecture file, a page or the speech track, therefore stops the build. mkpath comes
        // first because copy makes no folders.
        if (!QDir().mkpath(QFileInfo(dst).path()) || !QFile::copy(src, dst))
            return Fail("cannot copy " + src);
        members << dst;
    }

    CKOBArchiver archiver;
    // The archiver's messages go to stderr through Fail, whose return value is dropped here: the
    // count from MakeKob decides whether the build failed.
    FunctionMessageSink messages([](const QString& text) { Fail(text); });
    archiver.SetMessageSink(&messages);
    // The folder defaults to the archive's name without its last suffix, "Demo" for
    // "out/Demo.KOB".
    const QString folder = root.value("folder").toString(QFileInfo(outPath).completeBaseName());
    const int count = archiver.MakeKob(members, outPath, folder, work.path());
    if (count < 0) return Fail("cannot pack " + outPath);
    Out(QString("%1\n").arg(count));
    return kExitOk;
}

int Run(const QStringList& args) {
    if (args.size() != 2) return Usage(Commands()["build"]);
    // Only BuildError is caught. Its message knows the place within the description, and the
    // file's name is put in front here.
    try {
        return Build(args[0], args[1]);
    } catch (const BuildError& e) {
        return Fail(args[0] + ": " + e.message);
    }
}

CommandRegistrar reg({"build", "builds a lecture archive from a JSON description",
                      "halvio build LECTURE.json OUT.KOB", Run});

}  // namespace

}  // namespace halvio::tool
