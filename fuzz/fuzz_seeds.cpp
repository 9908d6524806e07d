// fuzz_seeds OUT: writes the seed inputs that no halvio command writes, each into OUT/<target>/:
// RTF from the rich-text writer, param.dat from the hand-over writer, WAV tracks of several
// layouts, ASX playlists and update answers as they come in the wild.
// fuzz_seeds --confine IN.json OUT.json: copies a lecture description without the files and the
// speech it names, so that `halvio build` makes it anywhere.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTimeZone>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/codepage.h"
#include "player/app/handover_file.h"
#include "player/richtext/rtf_reader.h"
#include "player/richtext/rtf_writer.h"
#include "update/update_manifest.h"

namespace {

// Set by a failed write and never cleared. A failure does not stop the run: the remaining seeds
// are still written, and main and Confine turn the flag into exit status 1 at the end.
bool failed = false;

// Replaces whatever the path held. QFile makes no directories, so the folder must exist already;
// main's dir lambda sees to that. A short write counts as a failure just as a failed open does.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", qPrintable(path));
        failed = true;
    }
}

// Low byte first, whatever the host's byte order: 8000 (0x1F40) gives 40 1F. The masks keep the
// low 16 bits only, so negative samples come out in two's complement: -2 gives FE FF.
QByteArray Le16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }
QByteArray Le32(std::uint32_t v) { return Le16(int(v & 0xFFFF)) + Le16(int(v >> 16)); }
// The size field counts the body without its padding, while the next chunk must start at an even
// offset. A 301-byte body is announced as 301 and followed by one zero byte.
QByteArray Chunk(const QByteArray& id, const QByteArray& body) {
    QByteArray c = id + Le32(std::uint32_t(body.size())) + body;
    if (body.size() % 2) c += '\0';
    return c;
}
// The RIFF size leaves out its own eight bytes of tag and size, but counts the four of "WAVE".
// Chunks must come from Chunk, already padded, or the sum no longer matches a walk over them.
QByteArray Riff(const QByteArray& chunks) {
    return "RIFF" + Le32(std::uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}
// Block size and byte rate are derived from the other fields: two channels of 16 bits give 4 bytes
// a block, and at 44100 Hz 176400 bytes a second.
QByteArray Fmt(int tag, int channels, std::uint32_t rate, int bits, const QByteArray& extra = {}) {
    const int align = channels * bits / 8;
    QByteArray body = Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * std::uint32_t(align)) +
                      Le16(align) + Le16(bits);
    // Plain PCM (tag 1) ends after 16 bytes. Other formats carry a length and that many extra
    // bytes, so four extra bytes make a body of 22.
    if (tag != 1) body += Le16(int(extra.size())) + extra;
    return Chunk("fmt ", body);
}
// samples counts per channel, so the result has samples * channels * 2 bytes, interleaved. The
// phase is shifted by c, which makes the channels differ, and a peak of 6000 stays well inside 16
// bits.
QByteArray Tone(int samples, int channels) {
    QByteArray pcm;
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < channels; ++c) pcm += Le16(int(6000 * std::sin(i * 0.2 + c)));
    return pcm;
}

void Rtf(const QString& dir) {
    // Each document gives two seeds, one in the writer's default text form and one in its Unicode
    // form.
    auto save = [&](const QString& name, const QTextDocument& doc) {
        Write(dir + "/" + name + ".rtf", halvio::WriteRtf(doc));
        Write(dir + "/" + name + "-unicode.rtf", halvio::WriteRtf(doc, halvio::RtfText::Unicode));
    };
    QTextDocument plain;
    plain.setPlainText(
        QString::fromUtf8("태양계 여행\n여덟 개의 행성 · 수성 금성 지구\nplain ASCII, 😀 and ©"));
    save("plain", plain);

    QTextDocument styled;
    QTextCursor c(&styled);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(0x10, 0x20, 0x60));
    bold.setFontFamilies({QString::fromUtf8("굴림")});
    bold.setFontPointSize(28);
    c.insertText(QString::fromUtf8("굵은 제목"), bold);
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    centre.setLeftMargin(24);
    centre.setTopMargin(6);
    // insertBlock starts a new paragraph with this format, so the heading before it keeps the
    // default one and only the text that follows is centred.
    c.insertBlock(centre);
    QTextCharFormat mixed;
    mixed.setFontItalic(true);
    mixed.setFontUnderline(true);
    mixed.setFontStrikeOut(true);
    mixed.setBackground(Qt::yellow);
    mixed.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText(QString::fromUtf8("기울임 밑줄\t탭 {괄호} \\역슬래시"), mixed);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    right.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    c.insertBlock(right);
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The resource name must equal the image format's name below, since that is how the document
    // finds the pixels. The picture is shown at 12 x 8, twice its 6 x 4 pixels.
    styled.addResource(QTextDocument::ImageResource, QUrl("pic"), picture);
    QTextImageFormat image;
    image.setName("pic");
    image.setWidth(12);
    image.setHeight(8);
    c.insertImage(image);
    c.insertText(QString::fromUtf8(" 그림 뒤"));
    save("styled", styled);

    // What word processors write that the control does not: associated properties of East Asian
    // text, tables (nested too), hyperlink fields and other code pages; each as written there and
    // as the writer writes it back.
    const std::pair<const char*, QByteArray> editors[] = {
        {"associated",
         R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman\fcharset0 Serif;}{\f1\fnil\fcharset129 Gulim;}})"
         R"(\pard\plain{\rtlch\af0\ab0 \ltrch\dbch\af1\ab\ai\aul\afs32\loch\f0\fs24 Intro \u54620\'3f)"
         R"(\hich\af0\dbch\aulnone \'c7\'d1}\par})"},
        {"table",
         R"({\rtf1\ansi\deff0{\fonttbl{\f0\fnil Arial;}}before\par\trowd\trgaph108\clbrdrt\brdrs\cellx2880)"
         R"(\cellx5760\pard\intbl a1\par a2\cell b\cell\pard\intbl{\trowd\cellx2880\cellx5760\row})"
         R"(\pard\intbl c\cell d\cell\row\pard after\par})"},
        {"nested-table",
         R"({\rtf1\ansi\trowd\cellx4000\cellx8000\pard\intbl outer\par\pard\intbl\itap2 n1\nestcell n2\nestcell)"
         R"(\pard\intbl\itap2{\*\nesttableprops\trowd\cellx1500\cellx3000\nestrow}{\nonesttables\par})"
         R"(\pard\intbl\itap1 end\cell b\cell\pard\intbl{\trowd\cellx4000\cellx8000\row}\pard after\par})"},
        {"hyperlink",
         R"({\rtf1\ansi see {\field{\*\fldinst {\insrsid1 HYPERLINK "https://example.com/?a=1" }{\*\datafield 00}})"
         R"({\fldrslt {\ul\cf1 site}}} and {\field{\*\fldinst HYPERLINK \\l "mark" \\o "tip"}{\fldrslt here}}\par})"},
        {"mac-japanese",
         R"({\rtf1\mac\ansicpg10001{\fonttbl{\f0\fnil\fcharset128 Osaka;}}\f0 \'93\'fa\'96\'7b\'80\'fd\par})"},
        {"utf8-font", R"({\rtf1\ansi{\fonttbl{\f0\fnil\cpg65001 Arial;}}\f0 \'ed\'95\'9c\'ea\'b8\'80\par})"},
    };
    // The raw text goes out under "-editor", so it cannot overwrite the two files save makes from
    // the same name. A fresh document for each entry keeps one seed's content out of the next.
    for (const auto& [name, rtf] : editors) {
        Write(dir + "/" + name + "-editor.rtf", rtf);
        QTextDocument doc;
        halvio::ReadRtf(rtf, doc);
        save(name, doc);
    }
}

void Handover(const QString& dir) {
    // The third path is 5 + 250 + 4 = 259 characters, all ASCII, hence 259 bytes in CP949 too;
    // lengthening it would pass the bound.
    const QStringList paths = {"/home/user/lecture.KOB",
                               QString::fromUtf8("/home/사용자/강의/태양계 여행.KOB"),
                               "/tmp/" + QString(250, 'a') + ".qlv",  // at the field's bound
                               QString::fromUtf8("C:\\강의\\첫 시간.qlv")};
    // The hand-over writer opens the file itself and so bypasses Write, which is why its result
    // has to be carried into failed here.
    for (int i = 0; i < paths.size(); ++i)
        if (!halvio::WriteHandoverFile(dir + QString("/param%1.dat").arg(i), paths[i])) failed = true;
}

// wav_fuzz takes two bytes first: where to seek and how much to read.
void Wav(const QString& dir) {
    // Shadows the global Write so that no seed here can miss the prefix. wav_fuzz reads 0x05 as a
    // seek to 5 * 20 = 100 ms and 0x03 as a read of 1024 * 4 = 4096 bytes.
    const auto Write = [](const QString& path, const QByteArray& bytes) {
        ::Write(path, "\x05\x03" + bytes);
    };
    // 800 samples at 8000 Hz last exactly 100 ms, so the prefix's seek lands on the end of the
    // sound; in the 10 ms stereo track below it lies well past it.
    Write(dir + "/pcm8k.wav", Riff(Fmt(1, 1, 8000, 16) + Chunk("data", Tone(800, 1))));
    Write(dir + "/stereo44k.wav", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", Tone(441, 2))));
    // The reader has to step over a chunk before it meets the format. The odd data length brings
    // in Chunk's padding byte, and 0x80 is the silent midpoint of unsigned 8-bit samples.
    Write(dir + "/list-first.wav", Riff(Chunk("LIST", "INFOINAM" + Le32(5) + "tone\0\0") +
                                        Fmt(1, 1, 8000, 8) + Chunk("data", QByteArray(301, '\x80'))));
    Write(dir + "/adpcm.wav", Riff(Fmt(2, 1, 8000, 4, Le16(505) + Le16(7)) + Chunk("fact", Le32(1000)) +
                                   Chunk("data", QByteArray(256, '\x11'))));
}

void Asx(const QString& dir) {
    Write(dir + "/plain.asx",
          "<asx version=\"3.0\"><title>t</title><entry><ref href=\"mms://media.example/lecture.wmv\"/>"
          "<ref href=\"second.wmv\"/></entry></asx>");
    // Not well-formed XML: a byte order mark and blank lines come first, the version is unquoted,
    // the ampersand is bare and Ref is never closed.
    Write(
        dir + "/hand-written.asx",
        "\xEF\xBB\xBF\r\n\r\n<ASX Version=3><Entry><Ref HREF=\"http://a.example/v?x=1&y=2\"></Entry></ASX>");
    Write(dir + "/no-entry.asx", "<asx><ref href=' local.wmv '/></asx>");
    // The source text is UTF-8, so the file name is converted to make its bytes agree with the
    // declared encoding.
    Write(dir + "/cp949.asx",
          QByteArray("<?xml version=\"1.0\" encoding=\"euc-kr\"?><asx><entry><ref href=\"") +
              QByteArray::fromStdString(halvio::QStringToCp949(QString::fromUtf8("강의.wmv"))) +
              "\"/></entry></asx>");
}

void Update(const QString& dir) {
    Write(dir + "/answer.txt", "V=3;R=23;Z=20;P=http://update.example/halvio/");
    // The same kind of answer with its HTTP headers still in front and a semicolon after the last
    // value.
    Write(dir + "/headers.txt",
          "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nV=3;R=23;Z=21;P=http://u.example/p/;");
    // Stray letters precede the first key, every key comes twice with different values, and the
    // last value is 300 characters long with nothing to end it.
    Write(dir + "/repeated.txt", "xxV=2;V=3;R=22;R=23;Z=1;Z=20;P=;P=" + QByteArray(300, 'p'));
}

// Manifests as upkeeper reads them, from the same writer the tests sign.
void Manifests(const QString& dir) {
    halvio::UpdateManifest m;
    m.release = 20;
    m.file = QStringLiteral("update.dat");
    m.size = 100018;
    m.sha256 = QByteArray::fromHex("779f1b985714d159b7a0b99478b6ec0fd099328a2817a4d1d6c435ce76963dea");
    m.expires = QDateTime(QDate(2027, 2, 1), QTime(0, 0), QTimeZone::utc());
    Write(dir + "/incremental.manifest", m.Text());
    // The same object is reused, so the digest and expiry date carry over. The release is the
    // largest signed 32-bit value and the size equals kMaxSize; the text then loses its last
    // character, as a cut download would.
    m.release = 2147483647;
    m.file = QStringLiteral("fullupdate.dat");
    m.size = halvio::UpdateManifest::kMaxSize;
    Write(dir + "/full.manifest", m.Text().chopped(1));
}

// An unreadable input returns 1 and leaves the output untouched. Text that does not parse as a
// JSON object yields an empty object, which is written all the same. Only top-level keys are
// removed.
int Confine(const QString& in, const QString& out) {
    QFile f(in);
    if (!f.open(QIODevice::ReadOnly)) return 1;
    QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    root.remove("files");
    root.remove("speech");
    Write(out, QJsonDocument(root).toJson());
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform when constructed. Any
    // value from the environment is overridden, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == "--confine") return Confine(args[1], args[2]);
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT | fuzz_seeds --confine IN.json OUT.json\n");
        return 2;
    }
    const QString out = args[0];
    // Creates missing parents too and accepts a folder that already exists. A folder that cannot
    // be made shows up as failed writes into it.
    const auto dir = [&](const char* name) {
        const QString d = out + "/" + name;
        QDir().mkpath(d);
        return d;
    };
    Rtf(dir("rtf_reader_fuzz"));
    Handover(dir("handover_file_fuzz"));
    Wav(dir("wav_fuzz"));
    Asx(dir("asx_fuzz"));
    Update(dir("update_answer_fuzz"));
    Manifests(dir("update_manifest_fuzz"));
    // What `halvio build` and `halvio qva encode` make their seeds from: a second of speech-like
    // tone with a pause in the middle (so that silence compression has frames to drop), a
    // picture and a page.
    const QString work = dir("work");
    // 3000 samples of tone, 4000 zero bytes that are 2000 silent samples, and 3000 more of tone:
    // 8000 samples, one second at 8000 Hz with a quarter second of pause.
    QByteArray speech = Tone(3000, 1) + QByteArray(4000, '\0') + Tone(3000, 1);
    // This is the global Write, so the file is a plain WAV without wav_fuzz's two leading bytes.
    Write(work + "/speech.wav", Riff(Fmt(1, 1, 8000, 16) + Chunk("data", speech)));
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    if (!picture.save(work + "/pic.png")) failed = true;
    Write(work + "/page.html", "<html><body><p>쪽</p></body></html>");
    return failed ? 1 : 0;
}
