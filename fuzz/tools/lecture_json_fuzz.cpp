// Lecture descriptions from anywhere, built by `halvio build` itself. The build either refuses the
// description or makes an archive that the player reads back whole: its lecture file opens with
// the page count described and every page file reads to its end. Nothing may be written outside
// the build's own folders: the process's temporary folder is a sandbox that is checked after each
// build. Files the description names are limited to a few small ones beside it (a description
// may name any file on the machine, and copying those would only measure the disk).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "command.h"
#include "kob/kob_archiver.h"
#include "platform/message_sink.h"
#include "player/document/event_list.h"
#include "player/document/lecture_file_reader.h"
#include "player/document/page_reader.h"

// The tool's command table and output, without the output: the fuzzer would only print.
namespace halvio::tool {

std::map<std::string, Command>& Commands() {
    static std::map<std::string, Command> commands;
    return commands;
}
CommandRegistrar::CommandRegistrar(Command c) { Commands()[c.name] = std::move(c); }
int Fail(const QString&, int code) { return code; }
void Warn(const QString&) {}
int Usage(const Command&) { return kExitUsage; }
void Out(const QString&) {}
void Out(const QByteArray&) {}

}  // namespace halvio::tool

namespace {

const QStringList kFiles = {"speech.wav", "track.qva", "pic.png", "page.html"};

struct Sandbox {
    QTemporaryDir dir;
    QString base;  // the description and the files it may name
    QString tmp;   // the build's temporary folder
};

Sandbox* box = nullptr;

[[noreturn]] void Fault(const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::abort();
}

QByteArray Le16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
QByteArray Le32(std::uint32_t v) { return Le16(int(v & 0xFFFF)) + Le16(int(v >> 16)); }

// A quarter second of 8 kHz mono 16-bit tone.
QByteArray SmallWav() {
    QByteArray pcm;
    for (int i = 0; i < 2000; ++i) pcm += Le16(int(8000 * std::sin(i * 0.3)));
    QByteArray fmt = "fmt " + Le32(16) + Le16(1) + Le16(1) + Le32(8000) + Le32(16000) + Le16(2) + Le16(16);
    const QByteArray data = "data" + Le32(std::uint32_t(pcm.size())) + pcm;
    return "RIFF" + Le32(std::uint32_t(4 + fmt.size() + data.size())) + "WAVE" + fmt + data;
}

bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Named files stay among kFiles; anything else is dropped from the description.
QJsonObject Confined(QJsonObject root) {
    if (root.contains("files")) {
        QJsonArray kept;
        for (const QJsonValue& f : root.value("files").toArray())
            if (kFiles.contains(f.toString())) kept.append(f);
        root.insert("files", kept);
    }
    if (root.contains("speech")) {
        QJsonObject speech = root.value("speech").toObject();
        for (const char* key : {"wav", "qva"})
            if (speech.contains(key) && !kFiles.contains(speech.value(key).toString())) speech.remove(key);
        root.insert("speech", speech);
    }
    return root;
}

void CheckSandbox() {
    const QStringList top =
        QDir(box->dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (top != QStringList({"base", "tmp"})) Fault("written beside the build: " + top.join(' '));
    const QStringList left = QDir(box->tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (!left.isEmpty()) Fault("left in the temporary folder: " + left.join(' '));
    QStringList expected = kFiles + QStringList{"lecture.json", "out.KOB", "unpacked"};
    for (const QString& name :
         QDir(box->base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (!expected.contains(name)) Fault("written beside the description: " + name);
}

// lectureFile: the name the description gives; only a ".qlv" name is a lecture file to the player.
void ReadBack(int pages, const QString& lectureFile) {
    using namespace halvio;
    const QString unpacked = box->base + "/unpacked";
    QDir(unpacked).removeRecursively();
    QDir().mkpath(unpacked);
    CKOBArchiver archiver;
    CollectedMessages messages;
    archiver.SetMessageSink(&messages);
    const QString lecture = archiver.UnKOB(box->base + "/out.KOB", unpacked);
    if (!lectureFile.endsWith(".qlv", Qt::CaseInsensitive)) {
        if (!lecture.isEmpty()) Fault("an archive without a lecture file gave " + lecture);
        QDir(unpacked).removeRecursively();
        return;
    }
    if (lecture.size() <= 1) Fault("the built archive does not unpack: " + messages.texts().join('\n'));
    LectureState state;
    const LectureFileResult r = ReadLectureFile(lecture, state);
    if (!r.ok() || r.pageCount != pages) Fault("the built lecture file does not read back");
    const LoadContext ctx{r.version, QStringLiteral("lecture"), &messages};
    for (int p = 1; p <= pages; ++p) {
        CEventList table;
        CPageReader reader(QFileInfo(lecture).absolutePath() + QString("/page%1.qvo").arg(p), table);
        if (!reader.Load(ctx) || reader.status() != PageReadStatus::Complete)
            Fault(QString("page %1 of the built lecture does not read back").arg(p));
    }
    QDir(unpacked).removeRecursively();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QGuiApplication> app(new QGuiApplication(*argc, *argv));
    static Sandbox sandbox;
    box = &sandbox;
    box->base = sandbox.dir.filePath("base");
    box->tmp = sandbox.dir.filePath("tmp");
    QDir().mkpath(box->base);
    QDir().mkpath(box->tmp);
    // Every temporary folder of the build goes into the sandbox from now on.
    qputenv("TMPDIR", box->tmp.toUtf8());
    static halvio::FunctionMessageSink quiet(nullptr);
    halvio::SetProcessMessageSink(&quiet);

    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    if (!Write(box->base + "/speech.wav", SmallWav()) || !picture.save(box->base + "/pic.png") ||
        !Write(box->base + "/page.html", "<p>page</p>") ||
        halvio::tool::Commands().at("qva").run(
            {"encode", box->base + "/speech.wav", box->base + "/track.qva"}) != halvio::tool::kExitOk)
        Fault("cannot make the files a description may name");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    int pages = -1;
    QString lectureFile;
    if (doc.isObject()) {
        const QJsonObject root = Confined(doc.object());
        pages = static_cast<int>(root.value("pages").toArray().size());
        lectureFile = root.value("lecture_file").toString("lecture.qlv");
        bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    }
    const QString json = box->base + "/lecture.json";
    const QString out = box->base + "/out.KOB";
    QFile::remove(out);
    if (!Write(json, bytes)) return 0;
    const int rc = halvio::tool::Commands().at("build").run({json, out});
    CheckSandbox();
    if (rc == halvio::tool::kExitOk) {
        if (pages < 0) Fault("a description that is no JSON object was built");
        ReadBack(pages, lectureFile);
    }
    return 0;
}
