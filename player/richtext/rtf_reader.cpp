/*
 * Turns RTF bytes into the contents of a QTextDocument in one forward pass. ReadRtf checks the
 * opening, clears the document and runs an RtfParser, or hands input that is not RTF to
 * ReadPlainText, then applies the text limits within the same edit. The parser keeps a stack of
 * group states and collects text in a run, which is written when its properties change or a
 * paragraph, cell, row or picture ends it. The run has to be written before the cursor moves or a
 * table changes, or its text would land in the wrong place.
 */
#include "player/richtext/rtf_reader.h"

#include <QAtomicInteger>
#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"
#include "player/richtext/plain_text.h"
#include "player/richtext/rich_text_format.h"

namespace halvio {

namespace {

// Deeper groups are read with the state of the deepest kept one, so nesting costs no memory.
constexpr size_t kMaxGroupDepth = 200;
// Control word names longer than the 32 letters RTF allows are unknown words.
constexpr size_t kMaxWordLength = 32;
constexpr int kMaxHalfPoints = 3276;  // 1638 points, the control's largest size
// 1440 twips make an inch, so 22 * 1440 = 31680. Layout values are divided by 15 to get pixels at
// 96 per inch, which makes this limit 2112 pixels.
constexpr int kMaxTwips = 31680;      // 22 inches
// A picture whose data passes this is dropped whole, not cut short: see AppendPictureBytes.
constexpr int kMaxPictureBytes = 32 * 1024 * 1024;
// The longest side accepted from a raw bitmap's header, and the cap on the laid-out width and
// height of every picture.
constexpr int kMaxPicturePixels = 16384;
// Per paragraph; further \tx words are ignored.
constexpr size_t kMaxTabs = 64;
// Tables nest at most this deep (deeper paragraphs join the deepest), and a row has at most this
// many cells (the marks of further cells are tabs): the layout of nested tables grows fast.
constexpr int kMaxTableDepth = 5;
// A \cellx beyond this is ignored too, so a row definition stays as small as the row it describes.
constexpr int kMaxTableColumns = 64;

// What the text bytes of the current group mean. It is part of the group state, so nested groups
// inherit it and it falls back when the group closes. Destinations that are not read have no value
// here: their groups are skipped whole.
enum class Destination { Text, FontTable, ColorTable, Picture, FieldInstruction };

// Characters of a field instruction kept: a hyperlink's address and its switches.
constexpr qsizetype kMaxFieldInstruction = 8192;

// What the parser does on a control word. Words that are treated alike share a value: \sect and
// \page end a paragraph just as \par does, and \cb and \highlight both set the background.
enum class Word {
    Rtf,
    Ansi,
    Mac,
    Pc,
    Pca,
    AnsiCpg,
    Deff,
    Uc,
    U,
    FontTable,
    ColorTable,
    Pict,
    SkipDestination,
    Shppict,
    F,
    FCharset,
    Cpg,
    Red,
    Green,
    Blue,
    Fs,
    Plain,
    B,
    I,
    Ul,
    UlNone,
    Strike,
    Hidden,
    Super,
    Sub,
    NoSuperSub,
    Up,
    Dn,
    Sl,
    SlMult,
    Tx,
    Tqr,
    Tqc,
    Tqdec,
    Cf,
    Background,
    Pard,
    Par,
    Line,
    Tab,
    Cell,
    Ql,
    Qc,
    Qr,
    Qj,
    Li,
    Ri,
    Fi,
    Sb,
    Sa,
    Bin,
    PngBlip,
    JpegBlip,
    DibBlip,
    WBitmapBlip,
    MetafileBlip,
    OtherBlip,
    WbmBitsPixel,
    WbmWidthBytes,
    PicW,
    PicH,
    PicWGoal,
    PicHGoal,
    PicScaleX,
    PicScaleY,
    Loch,
    Hich,
    Dbch,
    Rtlch,
    Ltrch,
    Af,
    Afs,
    Ab,
    Ai,
    Aul,
    AulNone,
    Row,
    NestRow,
    NestCell,
    Intbl,
    Itap,
    Trowd,
    Cellx,
    Trgaph,
    CellBorder,
    NestTableProps,
    Field,
    FldInst,
    FldRslt,
    Char,
};

struct WordInfo {
    Word word;
    char16_t ch = 0;  // for Word::Char
};

// Maps control word names, without the backslash and case-sensitive, to their meaning. The table
// is built on first use, which C++ makes thread-safe for a function's static, and is only read
// afterwards. Its string_view keys point at string literals, so they stay valid as long as the
// program runs. ReadControl ignores a name that is not here, or skips its group when it follows
// \*.
const std::unordered_map<std::string_view, WordInfo>& Words() {
    static const std::unordered_map<std::string_view, WordInfo> words = [] {
        std::unordered_map<std::string_view, WordInfo> w{
            {"rtf", {Word::Rtf}},
            {"urtf", {Word::Rtf}},
            {"ansi", {Word::Ansi}},
            {"mac", {Word::Mac}},
            {"pc", {Word::Pc}},
            {"pca", {Word::Pca}},
            {"ansicpg", {Word::AnsiCpg}},
            {"deff", {Word::Deff}},
            {"uc", {Word::Uc}},
            {"u", {Word::U}},
            {"fonttbl", {Word::FontTable}},
            {"colortbl", {Word::ColorTable}},
            {"pict", {Word::Pict}},
            {"shppict", {Word::Shppict}},
            {"f", {Word::F}},
            {"fcharset", {Word::FCharset}},
            {"cpg", {Word::Cpg}},
            {"red", {Word::Red}},
            {"green", {Word::Green}},
            {"blue", {Word::Blue}},
            {"fs", {Word::Fs}},
            {"plain", {Word::Plain}},
            {"b", {Word::B}},
            {"i", {Word::I}},
            {"ulnone", {Word::UlNone}},
            {"strike", {Word::Strike}},
            {"striked", {Word::Strike}},
            {"v", {Word::Hidden}},
            {"super", {Word::Super}},
            {"sub", {Word::Sub}},
            {"nosupersub", {Word::NoSuperSub}},
            {"up", {Word::Up}},
            {"dn", {Word::Dn}},
            {"sl", {Word::Sl}},
            {"slmult", {Word::SlMult}},
            {"tx", {Word::Tx}},
            {"tqr", {Word::Tqr}},
            {"tqc", {Word::Tqc}},
            {"tqdec", {Word::Tqdec}},
            {"dibitmap", {Word::DibBlip}},
            {"wbitmap", {Word::WBitmapBlip}},
            {"wmetafile", {Word::MetafileBlip}},
            {"emfblip", {Word::MetafileBlip}},
            {"wbmbitspixel", {Word::WbmBitsPixel}},
            {"wbmwidthbytes", {Word::WbmWidthBytes}},
            {"cf", {Word::Cf}},
            {"cb", {Word::Background}},
            {"highlight", {Word::Background}},
            {"pard", {Word::Pard}},
            {"par", {Word::Par}},
            {"sect", {Word::Par}},
            {"page", {Word::Par}},
            {"row", {Word::Row}},
            {"nestrow", {Word::NestRow}},
            {"intbl", {Word::Intbl}},
            {"itap", {Word::Itap}},
            {"trowd", {Word::Trowd}},
            {"cellx", {Word::Cellx}},
            {"trgaph", {Word::Trgaph}},
            {"clbrdrt", {Word::CellBorder}},
            {"clbrdrb", {Word::CellBorder}},
            {"clbrdrl", {Word::CellBorder}},
            {"clbrdrr", {Word::CellBorder}},
            {"nesttableprops", {Word::NestTableProps}},
            {"line", {Word::Line}},
            {"tab", {Word::Tab}},
            {"cell", {Word::Cell}},
            {"nestcell", {Word::NestCell}},
            {"ql", {Word::Ql}},
            {"qc", {Word::Qc}},
            {"qr", {Word::Qr}},
            {"qj", {Word::Qj}},
            {"li", {Word::Li}},
            {"ri", {Word::Ri}},
            {"fi", {Word::Fi}},
            {"sb", {Word::Sb}},
            {"sa", {Word::Sa}},
            {"bin", {Word::Bin}},
            {"pngblip", {Word::PngBlip}},
            {"jpegblip", {Word::JpegBlip}},
            {"picw", {Word::PicW}},
            {"pich", {Word::PicH}},
            {"picwgoal", {Word::PicWGoal}},
            {"pichgoal", {Word::PicHGoal}},
            {"picscalex", {Word::PicScaleX}},
            {"picscaley", {Word::PicScaleY}},
            {"loch", {Word::Loch}},
            {"hich", {Word::Hich}},
            {"dbch", {Word::Dbch}},
            {"rtlch", {Word::Rtlch}},
            {"ltrch", {Word::Ltrch}},
            {"field", {Word::Field}},
            {"fldinst", {Word::FldInst}},
            {"fldrslt", {Word::FldRslt}},
            {"af", {Word::Af}},
            {"afs", {Word::Afs}},
            {"ab", {Word::Ab}},
            {"ai", {Word::Ai}},
            {"aulnone", {Word::AulNone}},
            {"emdash", {Word::Char, 0x2014}},
            {"endash", {Word::Char, 0x2013}},
            {"bullet", {Word::Char, 0x2022}},
            {"lquote", {Word::Char, 0x2018}},
            {"rquote", {Word::Char, 0x2019}},
            {"ldblquote", {Word::Char, 0x201C}},
            {"rdblquote", {Word::Char, 0x201D}},
            {"emspace", {Word::Char, 0x2003}},
            {"enspace", {Word::Char, 0x2002}},
            {"qmspace", {Word::Char, 0x2005}},
            {"zwj", {Word::Char, 0x200D}},
            {"zwnj", {Word::Char, 0x200C}},
            {"zwbo", {Word::Char, 0x200B}},
            {"ltrmark", {Word::Char, 0x200E}},
            {"rtlmark", {Word::Char, 0x200F}},
        };
        for (const char* ul :
             {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth", "ulthd",
              "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"})
            w.emplace(ul, WordInfo{Word::Ul});
        // The same kinds as associated properties, which count for double-byte text only.
        for (const char* aul : {"aul", "auld", "auldash", "auldashd", "auldashdd", "auldb", "aulhwave",
                                "aulldash", "aulth", "aulthd", "aulthdash", "aulthdashd", "aulthdashdd",
                                "aulthldash", "aululdbwave", "aulw", "aulwave"})
            w.emplace(aul, WordInfo{Word::Aul});
        // Picture formats that are known but not shown: FinishPicture inserts nothing for them.
        for (const char* blip : {"macpict", "pmmetafile"}) w.emplace(blip, WordInfo{Word::OtherBlip});
        // Destinations whose text is not part of the document.
        for (const char* d : {"stylesheet",
                              "info",
                              "header",
                              "headerl",
                              "headerr",
                              "headerf",
                              "footer",
                              "footerl",
                              "footerr",
                              "footerf",
                              "footnote",
                              "annotation",
                              "listtable",
                              "listoverridetable",
                              "revtbl",
                              "rsidtbl",
                              "generator",
                              "xmlnstbl",
                              "latentstyles",
                              "themedata",
                              "colorschememapping",
                              "datastore",
                              "nonshppict",
                              "nonesttables",
                              "objdata",
                              "objclass",
                              "objname",
                              "objalias",
                              "objsect",
                              "objitem",
                              "objtime",
                              "pntxta",
                              "pntxtb",
                              "bkmkstart",
                              "bkmkend",
                              "template",
                              "filetbl",
                              "mmathPr",
                              "pgdsctbl",
                              "userprops",
                              "docvar",
                              "xe",
                              "tc",
                              "txe",
                              "rxe",
                              "private",
                              "atnid",
                              "atnauthor",
                              "comment",
                              "buptim",
                              "creatim",
                              "printim",
                              "revtim",
                              "title",
                              "subject",
                              "author",
                              "operator",
                              "keywords",
                              "doccomm",
                              "falt",
                              "panose",
                              "blipuid"})
            w.emplace(d, WordInfo{Word::SkipDestination});
        return w;
    }();
    return words;
}

// ASCII only and independent of the locale, as RTF control words are. Bytes from 0x80 up fail
// these ranges whether char is signed or not.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Returns -1 for a byte that is no hex digit, which ends a \'hh early and is passed over in
// picture data.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// What the associated properties (\af, \afs, \ab, \ai, \aul) set for double-byte (East Asian)
// text, where they are given after \dbch: Korean headings come from word processors this way.
// Unset fields leave the regular property in force.
struct EastAsianProps {
    // Not -1, which stands for the default font in CharProps; \af stores nothing below 0.
    int font = -2;  // -2: unset
    // 0 is unset, as \afs is taken only when it is positive.
    int halfPoints = 0;
    // -1 is unset, else 0 or 1: switching bold off for East Asian text differs from not mentioning
    // it.
    signed char bold = -1, italic = -1, underline = -1;
    // While this is false, FlushRun inserts the run in one piece instead of splitting it by
    // script.
    bool Any() const { return font != -2 || halfPoints != 0 || bold >= 0 || italic >= 0 || underline >= 0; }
    bool operator==(const EastAsianProps&) const = default;
};

// Which characters the associated properties that follow are for: those after \dbch are for
// double-byte text; those after \loch, \hich, \rtlch or \ltrch for single-byte or right-to-left
// text, which take the regular ones here.
enum class Slot : unsigned char { Other, DoubleByte };

// The character formatting in force. It is compared as a whole: SwitchRun starts a new run when a
// field differs, and CharFormat reuses its last result when none does. A field added here
// therefore takes part in both.
struct CharProps {
    int font = -1;  // -1: the default font (\deff)
    // 24 half-points are 12 points, RTF's size for text without \fs.
    int halfPoints = 24;
    int color = 0;       // colour table indexes
    int background = 0;  // 0 is none
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    QTextCharFormat::VerticalAlignment vertical = QTextCharFormat::AlignNormal;  // \super, \sub
    int raise = 0;  // half-points, \up positive and \dn negative
    EastAsianProps eastAsian;
    Slot slot = Slot::Other;  // the run last named: \dbch or another
    int link = -1;            // index of the hyperlink address the text belongs to, or none
    bool operator==(const CharProps&) const = default;
};

struct TabStop {
    int position = 0;  // twips
    QTextOption::TabType type = QTextOption::LeftTab;
};

// Twips, as in the RTF.
struct ParaProps {
    Qt::Alignment align = Qt::AlignLeft;
    int left = 0;
    int right = 0;
    // Added to the left indent for the first line; negative for a hanging indent.
    int first = 0;
    int before = 0;
    int after = 0;
    int lineSpacing = 0;        // \sl: 0 single, negative exact, positive at least (or lines, below)
    bool lineMultiple = false;  // \slmult1: \sl is in 240ths of single spacing
    std::vector<TabStop> tabs;
    QTextOption::TabType nextTab = QTextOption::LeftTab;  // \tqr, \tqc, \tqdec apply to the next \tx
    int level = 0;  // table nesting: 0 not in a table, 1 by \intbl, more by \itapN
};

// A table row's definition (\trowd and what follows): where its cells end, twips.
struct RowDef {
    // Right edges, not widths; FormatTable takes the differences.
    std::vector<int> cellx;
    int gaph = 0;  // half the room between the texts of two cells
    bool borders = false;
};

// A table being read; its cells are made as text for them comes.
struct TableState {
    // Belongs to the document; the parser only points at it.
    QTextTable* table = nullptr;
    // The cell the next content goes to. After a cell or row mark these may lie outside the table
    // as it stands, until EnterCell adds the missing rows or column.
    int row = 0;
    int col = 0;
    bool inCell = false;  // the cursor is in cell (row, col)
    // Set at the end of the first row, even if its definition did not fit; later rows leave the
    // table's format alone.
    bool formatted = false;
    int used = 1;  // rows with cells read; the table may have more, made ahead
};

// What '{' saves and '}' restores. Opening a group copies the enclosing state and closing it drops
// the copy, so in {\b one} two the second word is as it was before the group.
struct GroupState {
    Destination dest = Destination::Text;
    int fieldLink = -1;           // in a field group: the link its instruction names, for its result
    bool nestTableProps = false;  // a nested row's definition, read at its end
    CharProps chars;
    ParaProps para;
    int uc = 1;
};

struct Font {
    QString name;
    int codePage = 0;  // 0: the document's code page
};

// The font table entry being read. Its name is kept as bytes, because the code page they are in
// depends on the entry's \fcharset or \cpg; CommitFont decodes them once the entry is complete.
struct PendingFont {
    bool open = false;
    size_t depth = 0;  // group depth of the \f that opened the entry
    int id = 0;
    // -1: no \fcharset was given.
    int charset = -1;
    int cpg = 0;
    std::string name;
};

// The colour table entry being read. Without a component any stays false, as for the empty first
// entry of most tables, and CommitColor stores an invalid colour for it.
struct PendingColor {
    bool any = false;
    int r = 0, g = 0, b = 0;
};

struct Picture {
    enum Kind { None, Png, Jpeg, Dib, WBitmap, Metafile, Other } kind = None;
    bool inText = false;  // whether the picture is part of the document's text
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    int bitsPixel = 1, widthBytes = 0;  // of a \wbitmap
    QByteArray data;
    // The first hex digit of a byte whose second has not come yet, or -1.
    int nibble = -1;
    // The data passed kMaxPictureBytes: the rest is ignored and nothing is inserted.
    bool overflow = false;
};

int Clamp(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// Little-endian numbers in b; 0 past its end.
quint32 Le32(const QByteArray& b, qsizetype at) {
    if (at < 0 || at + 4 > b.size()) return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 Le16(const QByteArray& b, qsizetype at) {
    if (at < 0 || at + 2 > b.size()) return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData()) + at;
    return quint16(p[0] | p[1] << 8);
}
// Low byte first: 14 goes out as 0E 00 00 00.
void PutLe32(QByteArray& b, quint32 v) {
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// A device-independent bitmap (a BITMAPINFOHEADER or a later or core header, its colour table
// and its bits), read as the BMP file it becomes with a file header in front.
QImage ReadDib(const QByteArray& dib) {
    // The smallest header, the core one, takes 12 bytes.
    if (dib.size() < 12) return {};
    const quint32 headerSize = Le32(dib, 0);
    if (headerSize < 12 || headerSize > quint32(dib.size())) return {};
    quint32 colours = 0, entrySize = 4, masks = 0, compression = 0;
    qint64 width = 0, height = 0;
    quint16 bits = 0;
    // The core header has unsigned 16-bit sides and palette entries of 3 bytes, where the later
    // headers have signed 32-bit sides and entries of 4 bytes.
    if (headerSize == 12) {
        width = Le16(dib, 4);
        height = Le16(dib, 6);
        bits = Le16(dib, 10);
        // This header has no colour count, so the palette is full: 4 bits per pixel give 1 << 4 =
        // 16 entries, 8 bits give 256. Above 8 bits there is none.
        colours = bits <= 8 ? 1u << bits : 0;
        entrySize = 3;
    } else {
        if (headerSize < 40) return {};
        width = qint32(Le32(dib, 4));
        // A negative height means that the rows run from the top; for the checks here only its
        // amount counts. It is widened before abs because the lowest 32-bit value has no positive
        // counterpart in 32 bits.
        height = std::abs(qint64(qint32(Le32(dib, 8))));
        bits = Le16(dib, 14);
        compression = Le32(dib, 16);
        const quint32 used = Le32(dib, 32);
        // A count of 0 means the full palette for up to 8 bits per pixel, and none above that.
        colours = used != 0 ? used : (bits <= 8 ? 1u << bits : 0);
        if (colours > 256 && bits <= 8) return {};
        // Version 1 headers are followed by their BI_BITFIELDS (or BI_ALPHABITFIELDS) masks.
        if (headerSize == 40) masks = compression == 3 ? 12 : compression == 6 ? 16 : 0;
    }
    // From here on both sides are 1 to 16384, so the size computed below cannot overflow 64 bits.
    if (width <= 0 || height <= 0 || width > kMaxPicturePixels || height > kMaxPicturePixels) return {};
    // Where the pixel bits begin in the BMP file: behind 14 bytes of file header, the bitmap
    // header, the masks and the palette. A 40-byte header with 256 colours gives 14 + 40 + 0 +
    // 1024 = 1078.
    const quint64 offset = 14 + quint64(headerSize) + masks + quint64(colours) * entrySize;
    // Uncompressed bits must all be there: the BMP reader would show what is missing as black.
    const quint64 bitsSize =
        compression == 0 || compression == 3 ? quint64((width * bits + 31) / 32 * 4) * quint64(height) : 0;
    // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, and (240 + 31) / 32 * 4 = 32
    // bytes. For other compressions bitsSize is 0 and only the offset is checked. The offset
    // counts the file header, which dib does not hold, hence the 14 on the right.
    if (offset + bitsSize > quint64(dib.size()) + 14) return {};
    // The file header is 14 bytes: the two letters, then the file size, a reserved field and the
    // offset of the bits with 4 bytes each.
    QByteArray file("BM");
    PutLe32(file, quint32(14 + dib.size()));
    PutLe32(file, 0);
    PutLe32(file, quint32(offset));
    file.append(dib);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    QImage image = reader.read();
    // 32-bit pixels without a mask hold no alpha.
    if (image.hasAlphaChannel() && image.format() != QImage::Format_Indexed8) {
        // If the alpha of every pixel is 0, the fourth bytes were only filler, and taking them as
        // alpha would make the picture invisible. One pixel with some alpha is enough to keep the
        // channel, so the search stops there.
        bool anyOpaque = false;
        for (int y = 0; y < image.height() && !anyOpaque; ++y)
            for (int x = 0; x < image.width() && !anyOpaque; ++x) anyOpaque = qAlpha(image.pixel(x, y)) != 0;
        if (!anyOpaque) image = image.convertToFormat(QImage::Format_RGB32);
    }
    return image;
}

// A device-dependent bitmap (\wbitmap): rows of widthBytes bytes from the top, picw x pich pixels
// of bitsPixel bits. One bit is black (0) and white (1); 4 bits index the 16 standard colours.
QImage ReadWBitmap(const QByteArray& bits, int width, int height, int bitsPixel, int widthBytes) {
    if (width <= 0 || height <= 0 || width > kMaxPicturePixels || height > kMaxPicturePixels) return {};
    // Bytes that hold pixels, rounded up: 10 pixels of 1 bit need (10 + 7) / 8 = 2. It is 64 bits
    // wide because bitsPixel comes unchecked from the file; the switch below refuses odd values.
    const qint64 rowBytes = (qint64(width) * bitsPixel + 7) / 8;
    // Without \wbmwidthbytes the row length is worked out: 3 bytes of pixels become (3 + 1) / 2 *
    // 2 = 4.
    if (widthBytes <= 0) widthBytes = static_cast<int>((rowBytes + 1) / 2 * 2);  // rows are word aligned
    // The copy loop relies on this: a row holds all its pixels, and the data holds all the rows.
    if (widthBytes < rowBytes || qint64(widthBytes) * height > bits.size()) return {};
    QImage::Format format;
    switch (bitsPixel) {
        case 1:
            format = QImage::Format_Mono;
            break;
        case 4:
        case 8:
            // QImage has no format of 4 bits per pixel, so those pixels are spread out to a byte
            // each below.
            format = QImage::Format_Indexed8;
            break;
        case 16:
            format = QImage::Format_RGB555;
            break;
        case 24:
            format = QImage::Format_BGR888;
            break;
        case 32:
            format = QImage::Format_RGB32;
            break;
        default:
            return {};
    }
    QImage image(width, height, format);
    // The image is null when its memory could not be had.
    if (image.isNull()) return {};
    static const QRgb kStandard16[16] = {
        0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
        0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    if (bitsPixel == 1) image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    if (bitsPixel == 4) image.setColorTable(QList<QRgb>(std::begin(kStandard16), std::end(kStandard16)));
    if (bitsPixel == 8) {
        // No palette travels with the bits: grey levels.
        QList<QRgb> grey(256);
        for (int i = 0; i < 256; ++i) grey[i] = qRgb(i, i, i);
        image.setColorTable(grey);
    }
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const uchar*>(bits.constData()) + qint64(y) * widthBytes;
        uchar* dst = image.scanLine(y);
        if (bitsPixel == 4) {
            // Two pixels to a byte, the high half first: 0x3A gives 3 and then 10.
            for (int x = 0; x < width; ++x) dst[x] = x % 2 ? src[x / 2] & 0x0F : src[x / 2] >> 4;
        } else if (bitsPixel == 32) {
            // The fourth byte is unused.
            for (int x = 0; x < width; ++x)
                reinterpret_cast<QRgb*>(dst)[x] = 0xFF000000u | Le32(bits, qint64(y) * widthBytes + 4 * x);
        } else {
            // Copies the bytes with pixels, not widthBytes: the source may pad its rows further
            // than QImage does, and the padding would then run over the end of the row.
            std::memcpy(dst, src, static_cast<size_t>(rowBytes));
        }
    }
    return image;
}

// Reads one RTF text; construct it and call Run once. Run hands each byte to OpenGroup,
// CloseGroup, ReadControl or TextByte. Text collects as undecoded bytes in bytes_ and then as
// characters in run_, until FlushRun writes it at cursor_. The input and the document are not
// copied and must outlive the parser.
class RtfParser {
public:
    // in starts with "{\rtf" after white space. Reading stops once the document holds more than
    // maxChars characters (0: never), the rest being cut by ApplyTextLimits, or once stop is set.
    RtfParser(QByteArrayView in, QTextDocument& doc, qint64 maxChars, const std::atomic<bool>* stop)
        : in_(in.data()), size_(in.size()), maxChars_(maxChars), stop_(stop), cursor_(&doc) {
        while (pos_ < size_ && in_[pos_] != '{') ++pos_;
    }

    // Reads until the input ends, the outermost group closes, the text limit is passed or stop is
    // set. In each case the text collected so far is written, spare table rows are removed and the
    // edit block is closed, so a text cut short still leaves a well-formed document.
    void Run() {
        cursor_.beginEditBlock();
        while (pos_ < size_ && !done_ && !full_) {
            // The flag is looked at before the first byte and then about once every 64 KB of
            // input.
            if (stop_ && pos_ >= nextStopCheck_) {
                if (stop_->load(std::memory_order_relaxed)) break;
                nextStopCheck_ = pos_ + kStopCheckBytes;
            }
            const char c = in_[pos_++];
            // "\*" has to be followed at once by the control word that names the destination.
            // Otherwise the group is skipped, apart from a '}', which closes it as usual. The byte
            // just read is put back first, because SkipRestOfGroup has to see a '{' to count it.
            if (starPending_) {
                starPending_ = false;
                if (c != '}' && c != '\\') {
                    --pos_;
                    SkipRestOfGroup();
                    continue;
                }
                // A backslash before a non-letter is a symbol, not a destination's name. Going
                // back to the backslash lets the skipping treat \{ or \} as an escape, not as a
                // brace.
                if (c == '\\' && (pos_ >= size_ || !IsLetter(in_[pos_]))) {
                    --pos_;
                    SkipRestOfGroup();
                    continue;
                }
                if (c == '\\') starAtWord_ = true;
            }
            switch (c) {
                case '{':
                    OpenGroup();
                    break;
                case '}':
                    CloseGroup();
                    break;
                case '\\':
                    ReadControl();
                    break;
                case '\r':
                case '\n':
                    // Bare line ends merely wrap the RTF source; they are not text and do not use
                    // up fallback characters.
                    break;
                default:
                    TextByte(c);
                    break;
            }
        }
        // The outermost '}' was not reached, so its work is done here: the text read so far is
        // kept.
        if (!done_ && !states_.empty()) Finish();
        // Tables still open at the end have not been through CloseTable, which does this for the
        // others.
        for (const TableState& t : tables_) RemoveRowsAhead(t);
        cursor_.endEditBlock();
    }

private:
    // Needs an open group. Reading starts at a '{' and ends when the outermost group closes, so
    // there is one while tokens are handled.
    GroupState& Top() { return states_.back(); }

    // ---- groups

    void OpenGroup() {
        ucSkip_ = 0;
        // Groups beyond the limit are only counted, so that their closing braces are matched and
        // do not close a kept group.
        if (states_.size() >= kMaxGroupDepth) {
            ++overflowDepth_;
            return;
        }
        if (states_.empty())
            states_.emplace_back();
        else
            states_.push_back(states_.back());
    }

    // Completes what the closing group was collecting, then drops its state. Nested groups inherit
    // the destination, so it ends only where the group outside has a different one: a group inside
    // \pict or \fldinst must not finish the picture or instruction early.
    void CloseGroup() {
        ucSkip_ = 0;
        if (overflowDepth_ > 0) {
            --overflowDepth_;
            return;
        }
        if (states_.empty()) {
            done_ = true;
            return;
        }
        const GroupState& top = states_.back();
        const GroupState* parent = states_.size() >= 2 ? &states_[states_.size() - 2] : nullptr;
        // Stores an entry that lacked its ';'. An entry may stand in a group of its own or
        // directly in the table; the depth noted at its \f tells a group inside the entry, such as
        // an alternative name, from the one that ends it.
        if (top.dest == Destination::FontTable && states_.size() <= pendingFont_.depth) CommitFont();
        // A last colour without its ';' counts as well, provided it had a component.
        if (top.dest == Destination::ColorTable && (!parent || parent->dest != Destination::ColorTable) &&
            pendingColor_.any)
            CommitColor();
        // The picture's group is still on the stack here, as FinishPicture takes its hidden flag
        // and its table level from Top().
        if (top.dest == Destination::Picture && (!parent || parent->dest != Destination::Picture))
            FinishPicture();
        // The link goes to the state of the enclosing \field group, from which the \fldrslt group
        // copies it when it opens.
        if (top.dest == Destination::FieldInstruction && parent &&
            parent->dest != Destination::FieldInstruction)
            FinishFieldInstruction(states_[states_.size() - 2]);
        // The outermost group: the last text needs its state, so it is written before the pop.
        // What follows this '}' in the input is not read.
        if (!parent) {
            Finish();
            done_ = true;
        }
        states_.pop_back();
    }

    // Skips to the end of the current group, whose '{' has been read.
    void SkipRestOfGroup() {
        int depth = 1;
        while (pos_ < size_) {
            const char c = in_[pos_++];
            if (c == '\\') {
                // \binN is followed by N raw bytes, which may contain braces and backslashes; they
                // are jumped over unread. The test for a letter keeps longer words that begin with
                // "bin" out.
                if (pos_ + 3 <= size_ && std::string_view(in_ + pos_, 3) == "bin" &&
                    (pos_ + 3 == size_ || !IsLetter(in_[pos_ + 3]))) {
                    pos_ += 3;
                    const int64_t n = ReadNumber().value_or(0);
                    if (pos_ < size_ && in_[pos_] == ' ') ++pos_;
                    SkipBinary(n);
                } else if (pos_ < size_) {
                    // Passes over the byte after the backslash, so \{ and \} leave the depth
                    // alone. The remaining letters of a control word go by as plain bytes.
                    ++pos_;
                }
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                --pos_;
                return;  // the main loop closes the group
            }
        }
    }

    void SkipBinary(int64_t n) {
        if (n <= 0) return;
        // Stops at the end of the input, however large the number in the file is.
        pos_ += std::min<int64_t>(n, size_ - pos_);
    }

    // ---- control words and symbols

    std::optional<int64_t> ReadNumber() {
        // No number and 0 are kept apart, because they mean different things: \b switches bold on,
        // \b0 off.
        if (pos_ >= size_) return std::nullopt;
        bool negative = false;
        // A '-' belongs to the number only when a digit follows; otherwise it is left in the input
        // as text.
        if (in_[pos_] == '-' && pos_ + 1 < size_ && IsDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
        }
        if (!IsDigit(in_[pos_])) return std::nullopt;
        // In 64 bits the step v * 10 + 9 cannot overflow, since v is below INT_MAX before it.
        // Digits after saturation are still consumed, or they would show up as text.
        int64_t v = 0;
        while (pos_ < size_ && IsDigit(in_[pos_])) {
            // Saturate: a huge number is still one token.
            if (v < INT_MAX) v = std::min<int64_t>(v * 10 + (in_[pos_] - '0'), INT_MAX);
            ++pos_;
        }
        return negative ? -v : v;
    }

    // Reads one control word with its number and the single space that may end it, which is not
    // text. "\fs24 Hi" gives the word fs, the number 24 and the text "Hi"; a second space would
    // belong to the text.
    void ReadControl() {
        if (pos_ >= size_) return;  // a lone '\' at the end
        const char c = in_[pos_];
        if (!IsLetter(c)) {
            ++pos_;
            ControlSymbol(c);
            return;
        }
        const qsizetype start = pos_;
        while (pos_ < size_ && IsLetter(in_[pos_])) ++pos_;
        const std::string_view name(in_ + start, static_cast<size_t>(pos_ - start));
        const std::optional<int64_t> number = ReadNumber();
        if (pos_ < size_ && in_[pos_] == ' ') ++pos_;

        const bool star = starAtWord_;
        starAtWord_ = false;
        const auto& words = Words();
        const auto it = name.size() <= kMaxWordLength ? words.find(name) : words.end();
        // Of the destinations marked optional, these are read.
        if (star &&
            (it == words.end() || (it->second.word != Word::Shppict && it->second.word != Word::FldInst &&
                                   it->second.word != Word::NestTableProps))) {
            SkipRestOfGroup();
            return;
        }
        if (ucSkip_ > 0) {
            --ucSkip_;
            if (it != words.end() && it->second.word == Word::Bin) SkipBinary(number.value_or(0));
            return;
        }
        // An unknown word is ignored without its group: the text behind it is kept.
        if (it == words.end()) return;
        ControlWord(it->second, number);
    }

    // Handles a backslash followed by one non-letter, which ReadControl has already consumed.
    // Symbols that are not known here are dropped.
    void ControlSymbol(char c) {
        if (c == '\'') {
            // A single byte in hex: \'b0 gives 11, then 11 * 16 + 0 = 176. One digit is enough if
            // no second follows; with none, v stays -1 and the symbol is dropped.
            int v = -1;
            for (int k = 0; k < 2 && pos_ < size_; ++k) {
                const int h = HexValue(in_[pos_]);
                if (h < 0) break;
                v = (v < 0 ? 0 : v * 16) + h;
                ++pos_;
            }
            if (v < 0) return;
            // Dropped after its digits have been read, because the whole \'hh is one fallback
            // character; left in the input, the digits would become text.
            if (ucSkip_ > 0) {
                --ucSkip_;
                return;
            }
            switch (Top().dest) {
                case Destination::Text:
                case Destination::FieldInstruction:
                    // Kept as a byte, not decoded yet: a Korean character comes as two \'hh in a
                    // row and can only be decoded from both.
                    AppendByte(static_cast<char>(v));
                    break;
                case Destination::FontTable:
                    if (pendingFont_.open) pendingFont_.name.push_back(static_cast<char>(v));
                    break;
                default:
                    break;
            }
            return;
        }
        if (c == '*') {
            starPending_ = true;
            return;
        }
        if (ucSkip_ > 0) {
            --ucSkip_;
            return;
        }
        switch (c) {
            case '\\':
            case '{':
            case '}':
                // The escaped character itself. ucSkip_ is 0 here, so TextByte takes it as text of
                // the current destination.
                TextByte(c);
                break;
            case '~':
                // The non-breaking space; the next two are the non-breaking hyphen and the
                // optional hyphen.
                AppendText(QChar(0x00A0));
                break;
            case '_':
                AppendText(QChar(0x2011));
                break;
            case '-':
                AppendText(QChar(0x00AD));
                break;
            case '\t':
                AppendText(QChar('\t'));
                break;
            case '\r':
            case '\n':
                // A backslash at the end of a line means the same as \par.
                if (Top().dest == Destination::Text) EndParagraph();
                break;
            default:
                break;
        }
    }

    // Carries out a known control word. Formatting words only change the state of the current
    // group, which the next character picks up through SwitchRun, so they cost nothing when no
    // text follows. Words that end a paragraph, cell or row write the collected run first.
    void ControlWord(const WordInfo& info, std::optional<int64_t> number) {
        // A missing number reads as 0, so the cases where that matters test number itself. The
        // lower bound lets n be negated within int.
        const int n = static_cast<int>(std::clamp<int64_t>(number.value_or(0), INT_MIN + 1, INT_MAX));
        // For switches: \b and \b1 are on, \b0 is off.
        const bool on = !number || *number != 0;
        GroupState& s = Top();
        CharProps& ch = s.chars;
        ParaProps& pa = s.para;
        switch (info.word) {
            case Word::Rtf:
                break;
            case Word::Ansi:
                // A first value; the \ansicpg that usually follows replaces it.
                ansiCodePage_ = kCodePageAnsi;
                break;
            case Word::Mac:
                ansiCodePage_ = 10000;
                // CommitFont uses this to read the fonts' character sets as Macintosh ones.
                mac_ = true;
                break;
            case Word::Pc:
                ansiCodePage_ = 437;
                break;
            case Word::Pca:
                ansiCodePage_ = 850;
                break;
            case Word::AnsiCpg:
                // A code page that cannot be converted leaves the one before in force.
                if (number && IsKnownCodePage(n)) ansiCodePage_ = n;
                break;
            case Word::Deff:
                if (number) defaultFont_ = n;
                break;
            case Word::Uc:
                if (number) s.uc = Clamp(n, 0, 16);
                break;
            case Word::U: {
                if (!number) break;
                const int64_t v = *number < 0 ? *number + 65536 : *number;
                if (v >= 0 && v <= 0xFFFF &&
                    (s.dest == Destination::Text || s.dest == Destination::FieldInstruction))
                    AppendText(QChar(char16_t(v)));
                // Set even if the character was not taken, because its fallback stands in the
                // input all the same.
                ucSkip_ = s.uc;
                break;
            }
            case Word::FontTable:
                s.dest = Destination::FontTable;
                break;
            case Word::ColorTable:
                s.dest = Destination::ColorTable;
                break;
            case Word::Pict:
                picture_ = Picture{};
                // Noted before the destination changes: a picture inside a font table, say, is
                // read to its end but not inserted.
                picture_.inText = s.dest == Destination::Text;
                s.dest = Destination::Picture;
                break;
            case Word::SkipDestination:
                SkipRestOfGroup();
                break;
            case Word::Shppict:
                // The group holds an ordinary \pict, which is read as such. The older copy in
                // \nonshppict is skipped, so the picture does not appear twice.
                break;
            case Word::F:
                if (!number) break;
                if (s.dest == Destination::FontTable) {
                    // In the font table \fN opens an entry. The one before it is stored first, in
                    // case it had no ';'.
                    CommitFont();
                    pendingFont_ = PendingFont{};
                    pendingFont_.open = true;
                    // CloseGroup compares the stack with this depth to find the end of the entry.
                    pendingFont_.depth = states_.size();
                    pendingFont_.id = n;
                } else {
                    ch.font = n;
                }
                break;
            case Word::FCharset:
                if (s.dest == Destination::FontTable && number) pendingFont_.charset = n;
                break;
            case Word::Cpg:
                if (s.dest == Destination::FontTable && number && IsKnownCodePage(n)) pendingFont_.cpg = n;
                break;
            case Word::Red:
            case Word::Green:
            case Word::Blue: {
                if (s.dest != Destination::ColorTable) break;
                int& component = info.word == Word::Red     ? pendingColor_.r
                                 : info.word == Word::Green ? pendingColor_.g
                                                            : pendingColor_.b;
                component = Clamp(n, 0, 255);
                pendingColor_.any = true;
                break;
            }
            case Word::Fs:
                // \fs0 leaves the size as it was. CharFormat divides by the size for raised text,
                // so it must not become 0.
                if (number && n > 0) ch.halfPoints = std::min(n, kMaxHalfPoints);
                break;
            case Word::Plain: {
                CharProps plain;
                ch = plain;
                break;
            }
            case Word::B:
                ch.bold = on;
                break;
            case Word::I:
                ch.italic = on;
                break;
            case Word::Ul:
                ch.underline = on;
                break;
            case Word::UlNone:
                ch.underline = false;
                break;
            case Word::Strike:
                ch.strike = on;
                break;
            case Word::Hidden:
                ch.hidden = on;
                break;
            case Word::Super:
                ch.vertical = QTextCharFormat::AlignSuperScript;
                break;
            case Word::Sub:
                ch.vertical = QTextCharFormat::AlignSubScript;
                break;
            case Word::NoSuperSub:
                ch.vertical = QTextCharFormat::AlignNormal;
                break;
            case Word::Up:
            case Word::Dn: {
                // Without a number the offset is 3 points.
                const int halfPoints = number ? Clamp(n, -kMaxHalfPoints, kMaxHalfPoints) : 6;
                ch.raise = info.word == Word::Up ? halfPoints : -halfPoints;
                break;
            }
            case Word::Field:
                // The state was copied from the group outside, so a field inside another field's
                // result would otherwise begin with that field's link.
                s.fieldLink = -1;
                break;
            case Word::FldInst:
                // Only a field in the text starts an instruction. One nested in another
                // instruction does not clear the buffers: its text joins the outer one.
                if (s.dest != Destination::Text) break;
                s.dest = Destination::FieldInstruction;
                fieldBytes_.clear();
                fieldText_.clear();
                break;
            case Word::FldRslt:
                // The link is part of the result group's character state, so it ends with that
                // group.
                if (s.fieldLink >= 0) ch.link = s.fieldLink;
                break;
            case Word::Loch:
            case Word::Hich:
            case Word::Rtlch:
            case Word::Ltrch:
                ch.slot = Slot::Other;
                break;
            case Word::Dbch:
                ch.slot = Slot::DoubleByte;
                break;
            case Word::Af:
                // Limited to 0 and up, because a negative number would read as unset.
                if (ch.slot == Slot::DoubleByte && number) ch.eastAsian.font = std::max(n, 0);
                break;
            case Word::Afs:
                if (ch.slot == Slot::DoubleByte && number && n > 0)
                    ch.eastAsian.halfPoints = std::min(n, kMaxHalfPoints);
                break;
            case Word::Ab:
                if (ch.slot == Slot::DoubleByte) ch.eastAsian.bold = on;
                break;
            case Word::Ai:
                if (ch.slot == Slot::DoubleByte) ch.eastAsian.italic = on;
                break;
            case Word::Aul:
                if (ch.slot == Slot::DoubleByte) ch.eastAsian.underline = on;
                break;
            case Word::AulNone:
                if (ch.slot == Slot::DoubleByte) ch.eastAsian.underline = 0;
                break;
            case Word::Cf:
                // Only the index is stored; CharFormat looks it up, and an index beyond the colour
                // table leaves the text without a colour of its own.
                ch.color = std::max(n, 0);
                break;
            case Word::Background:
                ch.background = std::max(n, 0);
                break;
            case Word::Pard:
                // This resets the table level too. While a row is open, ParagraphLevel still keeps
                // the text in the table.
                pa = ParaProps{};
                break;
            case Word::Par:
                if (s.dest == Destination::Text) EndParagraph();
                break;
            case Word::Line:
                AppendText(QChar(QChar::LineSeparator));
                break;
            case Word::Tab:
                AppendText(QChar('\t'));
                break;
            case Word::Cell:
                if (s.dest == Destination::Text) EndCell(1);
                break;
            case Word::NestCell:
                // A nested cell mark means level 2 at least, even where \itap is missing or
                // smaller; \nestrow is treated the same way.
                if (s.dest == Destination::Text) EndCell(std::max(pa.level, 2));
                break;
            case Word::Row:
                if (s.dest == Destination::Text) EndRow(1);
                break;
            case Word::NestRow:
                if (s.dest == Destination::Text) EndRow(std::max(pa.level, 2));
                break;
            case Word::Intbl:
                // The larger of the two, so that \itap2\intbl stays at level 2.
                pa.level = std::max(pa.level, 1);
                break;
            case Word::Itap:
                if (number) pa.level = Clamp(n, 0, kMaxTableDepth);
                break;
            case Word::NestTableProps:
                s.nestTableProps = true;
                break;
            case Word::Trowd:
                // The definition of the row that begins here or, in a nested row's properties, of
                // the row that ends with them. Text after it is in the row, even without \intbl.
                rowDefSlot_ = s.nestTableProps ? Clamp(pa.level, 2, kMaxTableDepth) - 1 : 0;
                // Slot 0 belongs to level 1, so a nested definition at \itap2 goes to slot 2 - 1 =
                // 1; EndRow finds it there as level - 1. Starting from an empty RowDef keeps the
                // cells of the row before out of this one.
                rowDefs_[rowDefSlot_] = RowDef{};
                if (!s.nestTableProps) rowOpen_ = true;
                break;
            case Word::Cellx:
                if (rowDefs_[rowDefSlot_].cellx.size() < size_t(kMaxTableColumns))
                    rowDefs_[rowDefSlot_].cellx.push_back(Clamp(n, -kMaxTwips, kMaxTwips));
                break;
            case Word::Trgaph:
                rowDefs_[rowDefSlot_].gaph = Clamp(n, 0, kMaxTwips);
                break;
            case Word::CellBorder:
                rowDefs_[rowDefSlot_].borders = true;
                break;
            case Word::Ql:
                pa.align = Qt::AlignLeft;
                break;
            case Word::Qc:
                pa.align = Qt::AlignHCenter;
                break;
            case Word::Qr:
                pa.align = Qt::AlignRight;
                break;
            case Word::Qj:
                pa.align = Qt::AlignJustify;
                break;
            case Word::Li:
                pa.left = Clamp(n, -kMaxTwips, kMaxTwips);
                break;
            case Word::Ri:
                pa.right = Clamp(n, -kMaxTwips, kMaxTwips);
                break;
            case Word::Fi:
                pa.first = Clamp(n, -kMaxTwips, kMaxTwips);
                break;
            case Word::Sb:
                pa.before = Clamp(n, 0, kMaxTwips);
                break;
            case Word::Sa:
                pa.after = Clamp(n, 0, kMaxTwips);
                break;
            case Word::Sl:
                pa.lineSpacing = Clamp(n, -kMaxTwips, kMaxTwips);
                break;
            case Word::SlMult:
                pa.lineMultiple = on;
                break;
            case Word::Tqr:
                pa.nextTab = QTextOption::RightTab;
                break;
            case Word::Tqc:
                pa.nextTab = QTextOption::CenterTab;
                break;
            case Word::Tqdec:
                pa.nextTab = QTextOption::DelimiterTab;
                break;
            case Word::Tx:
                // The kind of a stop is named before its \tx and holds for that one alone:
                // \tqr\tx1440\tx2880 gives a right stop and then a left one.
                if (number && n >= 0 && pa.tabs.size() < kMaxTabs)
                    pa.tabs.push_back({std::min(n, kMaxTwips), pa.nextTab});
                pa.nextTab = QTextOption::LeftTab;
                break;
            case Word::Bin:
                // In a picture the raw bytes are its data, cut to what the input still holds.
                // Elsewhere they are skipped, so that they are not read as RTF.
                if (s.dest == Destination::Picture && number && n > 0) {
                    const qsizetype take = std::min<qsizetype>(n, size_ - pos_);
                    AppendPictureBytes(in_ + pos_, take);
                    pos_ += take;
                } else {
                    SkipBinary(number.value_or(0));
                }
                break;
            case Word::PngBlip:
                picture_.kind = Picture::Png;
                break;
            case Word::JpegBlip:
                picture_.kind = Picture::Jpeg;
                break;
            case Word::DibBlip:
                picture_.kind = Picture::Dib;
                break;
            case Word::WBitmapBlip:
                picture_.kind = Picture::WBitmap;
                break;
            case Word::MetafileBlip:
                picture_.kind = Picture::Metafile;
                break;
            case Word::OtherBlip:
                picture_.kind = Picture::Other;
                break;
            case Word::WbmBitsPixel:
                // This and the sizes below are stored as given; ReadWBitmap and FinishPicture
                // check them before use.
                picture_.bitsPixel = n;
                break;
            case Word::WbmWidthBytes:
                picture_.widthBytes = n;
                break;
            case Word::PicW:
                picture_.picw = n;
                break;
            case Word::PicH:
                picture_.pich = n;
                break;
            case Word::PicWGoal:
                picture_.goalw = n;
                break;
            case Word::PicHGoal:
                picture_.goalh = n;
                break;
            case Word::PicScaleX:
                picture_.scalex = n;
                break;
            case Word::PicScaleY:
                picture_.scaley = n;
                break;
            case Word::Char:
                AppendText(QChar(info.ch));
                break;
        }
    }

    // ---- text

    void TextByte(char c) {
        if (ucSkip_ > 0) {
            --ucSkip_;
            return;
        }
        switch (Top().dest) {
            case Destination::Text:
                if (c == '\t')
                    AppendText(QChar('\t'));
                else
                    AppendByte(c);
                break;
            case Destination::FontTable:
                if (!pendingFont_.open) break;
                // The ';' ends the entry. Bytes that follow it are ignored until the next \f opens
                // another.
                if (c == ';')
                    CommitFont();
                else
                    pendingFont_.name.push_back(c);
                break;
            case Destination::ColorTable:
                // An empty entry is stored as well, because \cf and \cb count the entries by
                // position.
                if (c == ';') CommitColor();
                break;
            case Destination::FieldInstruction:
                AppendByte(c);
                break;
            case Destination::Picture: {
                const int h = HexValue(c);
                // Spaces between the digits are passed over; after an overflow the rest of the
                // data is too.
                if (h < 0 || picture_.overflow) break;
                if (picture_.nibble < 0) {
                    picture_.nibble = h;
                } else {
                    // Two digits make a byte: '8' waits in nibble, and '9' then gives 8 * 16 + 9 =
                    // 137.
                    const char byte = static_cast<char>(picture_.nibble * 16 + h);
                    picture_.nibble = -1;
                    AppendPictureBytes(&byte, 1);
                }
                break;
            }
        }
    }

    // Bytes after \dbch are in the associated font's code page where one is given.
    int CodePageOf(const CharProps& p) const {
        // The font is chosen as the formatting chooses it. Its own code page comes first; a font
        // that is not in the table or names none leaves the document's.
        int font = p.font < 0 ? defaultFont_ : p.font;
        if (p.slot == Slot::DoubleByte && p.eastAsian.font >= 0) font = p.eastAsian.font;
        const auto it = fonts_.find(font);
        if (it != fonts_.end() && it->second.codePage != 0) return it->second.codePage;
        return ansiCodePage_;
    }

    // Called for each character before it is added. Because the properties are compared and not
    // tracked, a change that is undone before more text comes does not split the run. FlushRun has
    // to come first: it writes the old text with the old runProps_.
    void SwitchRun() {
        const CharProps& p = Top().chars;
        if (p == runProps_) return;
        FlushRun();
        runProps_ = p;
    }

    void AppendByte(char b) {
        if (Top().dest == Destination::FieldInstruction) {
            // An instruction beyond the limit loses its end; the rest of the document is read as
            // usual.
            if (fieldBytes_.size() + fieldText_.size() < kMaxFieldInstruction) {
                const int cp = CodePageOf(Top().chars);
                // Bytes in different code pages cannot be decoded together, so those already there
                // are decoded before the new code page is noted.
                if (cp != fieldBytesCodePage_) FlushFieldBytes();
                fieldBytesCodePage_ = cp;
                fieldBytes_.push_back(b);
            }
            return;
        }
        if (Top().dest != Destination::Text) return;
        SwitchRun();
        const int cp = CodePageOf(runProps_);
        // Decoding waits for as long as the code page stays the same, so that the bytes of one
        // character meet: \'b0\'a1 in code page 949 becomes a single syllable, U+AC00.
        if (!bytes_.empty() && cp != bytesCodePage_) FlushBytes();
        bytesCodePage_ = cp;
        bytes_.push_back(b);
    }

    void AppendText(QChar c) {
        if (Top().dest == Destination::FieldInstruction) {
            FlushFieldBytes();
            if (fieldText_.size() < kMaxFieldInstruction) fieldText_.append(c);
            return;
        }
        if (Top().dest != Destination::Text) return;
        SwitchRun();
        // The bytes collected so far stand before c in the text, so they have to reach run_ first.
        FlushBytes();
        run_.append(c);
    }

    void FlushBytes() {
        if (bytes_.empty()) return;
        run_.append(DecodeCodePage(bytes_, bytesCodePage_));
        bytes_.clear();
    }

    // Characters that would break the document's structure: paragraph marks come only from \par,
    // object marks only from pictures, and UTF-16 stays well formed.
    static void Sanitize(QString& s) {
        // Works in place. Each step writes no more characters than it has read, so out cannot pass
        // i.
        qsizetype out = 0;
        for (qsizetype i = 0; i < s.size(); ++i) {
            QChar c = s[i];
            const char16_t u = c.unicode();
            // A whole surrogate pair is copied as it is; a half that reaches the test below is
            // alone and gets replaced.
            if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
                s[out++] = c;
                s[out++] = s[++i];
                continue;
            }
            if (QChar::isSurrogate(u) || u == QChar::ObjectReplacementCharacter || u == 0xFFFF)
                c = QChar::ReplacementCharacter;
            else if (u == '\n' || u == '\r' || u == QChar::ParagraphSeparator)
                c = QChar(QChar::LineSeparator);
            else if ((u < 0x20 && u != '\t') || u == 0x7F)
                continue;
            s[out++] = c;
        }
        s.truncate(out);
    }

    // Called before content goes in. The table level comes first, because entering or leaving a
    // table or cell puts the cursor into a paragraph that already exists and clears paraPending_.
    // Only if the cursor stayed where it was is the new paragraph inserted here.
    void BeginContent() {
        EnterLevel(ParagraphLevel());
        if (!paraPending_) return;
        cursor_.insertBlock();
        paraPending_ = false;
    }

    // ---- tables

    int ParagraphLevel() {
        const int level = states_.empty() ? 0 : Top().para.level;
        // Between \trowd and \row the level is at least 1, whatever the paragraph says.
        return std::min(std::max(level, rowOpen_ ? 1 : 0), kMaxTableDepth);
    }

    // Puts the cursor where content of a paragraph at this nesting level goes: tables deeper than
    // it end, tables it is in begin, and the cell of the innermost one is made.
    void EnterLevel(int level) {
        while (static_cast<int>(tables_.size()) > level) CloseTable();
        // Each turn goes one level deeper. With no table open and level 2, the first turn opens
        // the outer table, the second opens the inner one in its first cell, and the third
        // returns. After a cell mark inCell is false, and the first step makes the next cell.
        for (;;) {
            // A table nested in a cell begins in it: the cell is made first.
            if (!tables_.empty() && !tables_.back().inCell) EnterCell(tables_.back());
            if (static_cast<int>(tables_.size()) >= level) return;
            OpenTable();
        }
    }

    void EnterCell(TableState& t) {
        // Each change of the rows makes the table index its cells again: rows are made ahead, as
        // many again as there are, so that a long table costs linear time, and those left over
        // are removed when it ends.
        if (t.row >= t.table->rows()) t.table->appendRows(std::max(t.table->rows(), 1));
        // With the doubling above, the table has 1, 2, 4 and then 8 rows. When the fifth row is
        // entered it has 8 and used is 5, so 3 are removed at the end.
        t.used = std::max(t.used, t.row + 1);
        // A table starts with one column and gains another whenever a row has more cells than the
        // rows before it. col moves on by one per mark, so one column is enough.
        if (t.col >= t.table->columns()) t.table->appendColumns(1);
        // Looked up after the table has grown, since the cell may not have existed before.
        cursor_.setPosition(t.table->cellAt(t.row, t.col).firstCursorPosition().position());
        t.inCell = true;
        // The cell brings an empty paragraph of its own, so none is owed.
        paraPending_ = false;
    }

    // After the paragraph that ended last, or in the empty paragraph the cursor is in.
    void OpenTable() {
        QTextTableFormat f;
        // No room between the cells and no border; FormatTable adds a border if the first row asks
        // for one.
        f.setCellSpacing(0);
        f.setBorderCollapse(true);
        f.setBorder(0);
        // The number of rows and columns is not known yet, so the table begins as one cell and
        // EnterCell extends it. insertTable leaves the cursor in that cell, which is why the new
        // state says inCell.
        QTextTable* table = cursor_.insertTable(1, 1, f);
        tables_.push_back({table, 0, 0, true, false});
        paraPending_ = false;
    }

    static void RemoveRowsAhead(const TableState& t) {
        // used is at least 1, so a row remains; a table that lost its last row would vanish from
        // the document.
        if (t.table->rows() > t.used) t.table->removeRows(t.used, t.table->rows() - t.used);
    }

    void CloseTable() {
        // Before the position is taken, because removing rows moves the table's end.
        RemoveRowsAhead(tables_.back());
        // One past the table's last position is the paragraph that follows it in the document.
        // Text after the table goes there, so no new paragraph is owed.
        cursor_.setPosition(tables_.back().table->lastPosition() + 1);
        tables_.pop_back();
        paraPending_ = false;
    }

    // \cell or \nestcell: the paragraph in force ends its cell.
    void EndCell(int level) {
        // Outside any table the mark only parts the text, as before tables were read.
        if (tables_.empty() && ParagraphLevel() == 0) {
            AppendText(QChar('\t'));
            return;
        }
        level = std::min(level, kMaxTableDepth);
        // The text before the mark belongs to the cell being ended, so it is written before the
        // cursor can move on.
        FlushRun();
        // Makes the cell if no text has done so yet; an empty cell comes into being here.
        EnterLevel(level);
        TableState& t = tables_.back();
        // With 64 columns allowed, the last has index 63. A mark there becomes a tab, and the text
        // goes on in the same cell.
        if (t.col + 1 >= kMaxTableColumns) {
            AppendText(QChar('\t'));
            return;
        }
        // A \par right before the mark leaves an empty last paragraph in the cell, which has to
        // exist to take the format below.
        if (paraPending_) {
            cursor_.insertBlock();
            paraPending_ = false;
        }
        cursor_.setBlockFormat(BlockFormat(Top().para));
        cursor_.setBlockCharFormat(CharFormat(Top().chars));
        // Just the count moves on. The next cell is made when something for it arrives, so the
        // last \cell of a row adds no empty column.
        ++t.col;
        t.inCell = false;
        NoteLength();
    }

    // \row or \nestrow: the next cell at this level begins a new row.
    void EndRow(int level) {
        level = std::min(level, kMaxTableDepth);
        FlushRun();
        // Only after the run is written, since ParagraphLevel needs the flag to put that text into
        // the row.
        if (level == 1) rowOpen_ = false;
        if (static_cast<int>(tables_.size()) < level) {
            // A row without cells ends a paragraph, as before tables were read.
            if (tables_.empty() && ParagraphLevel() == 0) EndParagraph();
            return;
        }
        while (static_cast<int>(tables_.size()) > level) CloseTable();
        TableState& t = tables_.back();
        // At the end of the first row all of its columns exist, so their number can be compared
        // with the definition.
        if (!t.formatted) FormatTable(t, rowDefs_[level - 1]);
        // A row without a cell adds none.
        if (t.row < t.used) ++t.row;
        t.col = 0;
        t.inCell = false;
    }

    // The first row's definition gives the table its column widths, padding and borders.
    static void FormatTable(TableState& t, const RowDef& def) {
        t.formatted = true;
        // If the definition names a different number of cells than the row had, the table keeps
        // its plain format: the widths would not match the columns.
        if (def.cellx.size() != static_cast<size_t>(t.table->columns())) return;
        QTextTableFormat f = t.table->format();
        QList<QTextLength> widths;
        int left = 0;
        for (const int x : def.cellx) {
            // \cellx1500\cellx4500 gives 1500 / 15 = 100 and (4500 - 1500) / 15 = 200 pixels. An
            // edge that is not to the right of the last one leaves its column without a fixed
            // width.
            widths.append(x > left ? QTextLength(QTextLength::FixedLength, (x - left) / 15.0)
                                   : QTextLength());
            left = std::max(left, x);
        }
        f.setColumnWidthConstraints(widths);
        f.setCellPadding(def.gaph / 15.0);
        if (def.borders) {
            f.setBorder(1);
            f.setBorderBrush(QColor(Qt::black));
            f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        }
        t.table->setFormat(f);
    }

    // Writes the collected text with runProps_, the properties it was read with. An empty run
    // returns early and makes no paragraph or cell. The text is cleaned before BeginContent, as
    // cleaning may leave nothing to insert.
    void FlushRun() {
        FlushBytes();
        if (run_.isEmpty()) return;
        Sanitize(run_);
        if (!run_.isEmpty()) {
            BeginContent();
            // The whole hidden run goes into one object character, so it counts as a single
            // character towards the text limit.
            if (runProps_.hidden) {
                QTextCharFormat f = CharFormat(runProps_, IsEastAsianRun(run_, runProps_));
                f.setObjectType(kHiddenTextObject);
                f.setProperty(kHiddenTextProperty, run_);
                cursor_.insertText(QString(QChar::ObjectReplacementCharacter), f);
            } else if (!runProps_.eastAsian.Any()) {
                cursor_.insertText(run_, CharFormat(runProps_));
            } else {
                InsertByScript();
            }
            NoteLength();
        }
        run_.clear();
    }

    // East Asian characters of run_ take the associated properties, the others the regular ones;
    // spaces and signs go with the character before them (at the start, with the run last named).
    void InsertByScript() {
        // Cuts the run where the script changes. For "가 A1" after \loch, the first syllable
        // switches to East Asian with nothing to insert yet, the space stays with it, and 'A' ends
        // the piece "가 "; "A1" is inserted at the end in the regular format.
        bool eastAsian = runProps_.slot == Slot::DoubleByte;
        qsizetype start = 0;
        for (qsizetype i = 0; i < run_.size(); ++i) {
            const std::optional<bool> script = ScriptOf(run_, i);
            // Signs and spaces, and characters of the script in force, extend the current piece.
            if (!script || *script == eastAsian) continue;
            if (i > start) cursor_.insertText(run_.mid(start, i - start), CharFormat(runProps_, eastAsian));
            start = i;
            eastAsian = *script;
        }
        // The last piece holds at least one character, as the run is not empty and start is the
        // index of one of its characters.
        cursor_.insertText(run_.mid(start), CharFormat(runProps_, eastAsian));
    }

    static bool IsEastAsianRun(const QString& text, const CharProps& p) {
        // Hidden text becomes one object and cannot be split, so its first character with a script
        // decides for the whole run.
        for (qsizetype i = 0; i < text.size(); ++i)
            if (const std::optional<bool> script = ScriptOf(text, i)) return *script;
        return p.slot == Slot::DoubleByte;
    }

    // Whether text[i] is East Asian (Hangul, kana, CJK ideographs and signs, full-width forms), not,
    // or neither (white space, punctuation, symbols, the low half of a surrogate pair).
    static std::optional<bool> ScriptOf(const QString& text, qsizetype i) {
        const char16_t u = text[i].unicode();
        if (QChar::isLowSurrogate(u)) return std::nullopt;
        if (QChar::isHighSurrogate(u)) return u >= 0xD840 && u <= 0xD8BF;  // planes 2 and 3: ideographs
        if ((u >= 0x1100 && u <= 0x11FF) || (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xA960 && u <= 0xA97F) ||
            (u >= 0xAC00 && u <= 0xD7FF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
            (u >= 0xFF00 && u <= 0xFFEF))
            return true;
        // Reached by characters outside the East Asian ranges: letters and digits take the regular
        // properties, and the rest follow their neighbour.
        if (text[i].isLetterOrNumber()) return false;
        return std::nullopt;
    }

    // The format of p's East Asian characters: the associated properties in place of the regular ones.
    const QTextCharFormat& CharFormat(const CharProps& p, bool eastAsian) {
        // Without associated properties both kinds of text look the same, so the shorter way
        // serves.
        if (!eastAsian || !p.eastAsian.Any()) return CharFormat(p);
        CharProps q = p;
        const EastAsianProps& ea = p.eastAsian;
        if (ea.font >= 0) q.font = ea.font;
        if (ea.halfPoints > 0) q.halfPoints = ea.halfPoints;
        if (ea.bold >= 0) q.bold = ea.bold != 0;
        if (ea.italic >= 0) q.italic = ea.italic != 0;
        if (ea.underline >= 0) q.underline = ea.underline != 0;
        // CharFormat does not use these, and leaving them in would only keep q from matching the
        // cached properties.
        q.eastAsian = {};
        return CharFormat(q);
    }

    const QTextCharFormat& CharFormat(const CharProps& p) {
        // Neighbouring pieces often share their properties, so the last format is kept. The
        // reference returned is to that one cached format and holds its value only until the next
        // call that builds another.
        if (formatValid_ && p == formatProps_) return format_;
        QTextCharFormat f;
        const auto font = fonts_.find(p.font < 0 ? defaultFont_ : p.font);
        // A font number that is not in the table leaves the family unset, so the document's
        // default font shows.
        if (font != fonts_.end() && !font->second.name.isEmpty()) f.setFontFamilies({font->second.name});
        f.setFontPointSize(p.halfPoints / 2.0);
        f.setFontWeight(p.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(p.italic);
        f.setFontUnderline(p.underline);
        f.setFontStrikeOut(p.strike);
        // Entry 0 is normally empty (automatic); a table that starts with a colour gives \cf0 it.
        if (p.color < static_cast<int>(colors_.size()) && colors_[p.color].isValid())
            f.setForeground(colors_[p.color]);
        if (p.background > 0 && p.background < static_cast<int>(colors_.size()) &&
            colors_[p.background].isValid())
            f.setBackground(colors_[p.background]);
        if (p.vertical != QTextCharFormat::AlignNormal) f.setVerticalAlignment(p.vertical);
        // \fldrslt takes the index from links_, which only grows while reading, so it stays valid.
        if (p.link >= 0) {
            f.setAnchor(true);
            f.setAnchorHref(links_[static_cast<size_t>(p.link)]);
        }
        if (p.raise != 0) {
            // The layout offsets a baseline only for these alignments, by percent of the height.
            if (p.vertical == QTextCharFormat::AlignNormal)
                f.setVerticalAlignment(QTextCharFormat::AlignBaseline);
            const QString family = font != fonts_.end() ? font->second.name : QString();
            // Both heights are in points. A raise of 6 half-points at 24 half-points with a ratio
            // of 1.15 is 3 / (1.15 * 12) * 100, about 21.7 percent.
            f.setBaselineOffset(p.raise / 2.0 / (HeightPerPoint(family) * p.halfPoints / 2.0) * 100.0);
            f.setProperty(kRaiseProperty, p.raise);
        }
        format_ = f;
        formatProps_ = p;
        formatValid_ = true;
        return format_;
    }

    // A font's height (ascent and descent) per point of its size; an estimate where there are no
    // fonts (no GUI application).
    double HeightPerPoint(const QString& family) {
        // Kept per family, because measuring a font is slow next to a look-up and a text uses few
        // families.
        const auto it = heightPerPoint_.find(family);
        if (it != heightPerPoint_.end()) return it->second;
        double ratio = 1.15;
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QFont font;
            if (!family.isEmpty()) font.setFamilies({family});
            // A large size keeps rounding small: an ascent of 90 and a descent of 25 pixels give
            // 1.15.
            font.setPixelSize(100);
            const QFontMetricsF metrics(font);
            if (metrics.ascent() + metrics.descent() > 0)
                ratio = (metrics.ascent() + metrics.descent()) / 100.0;
        }
        heightPerPoint_.emplace(family, ratio);
        return ratio;
    }

    // Converts twips to pixels by dividing by 15. \sl-300 is exactly 20 pixels, \sl300 at least
    // 20, and \sl360\slmult1 is 360 * 100 / 240 = 150 percent of single spacing.
    static QTextBlockFormat BlockFormat(const ParaProps& p) {
        QTextBlockFormat b;
        // \sl1000 is single spacing too.
        if (p.lineSpacing < 0)
            b.setLineHeight(-p.lineSpacing / 15.0, QTextBlockFormat::FixedHeight);
        else if (p.lineSpacing > 0 && p.lineMultiple)
            b.setLineHeight(p.lineSpacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (p.lineSpacing > 0 && p.lineSpacing != 1000)
            b.setLineHeight(p.lineSpacing / 15.0, QTextBlockFormat::MinimumHeight);
        if (!p.tabs.empty()) {
            // \tx words may come in any order; the stops are sorted by position, and those at the
            // same place keep the order of the file. A decimal stop aligns on the point.
            QList<QTextOption::Tab> tabs;
            for (const TabStop& t : p.tabs)
                tabs.append(QTextOption::Tab(t.position / 15.0, t.type,
                                             t.type == QTextOption::DelimiterTab ? QChar('.') : QChar()));
            std::stable_sort(
                tabs.begin(), tabs.end(),
                [](const QTextOption::Tab& x, const QTextOption::Tab& y) { return x.position < y.position; });
            b.setTabPositions(tabs);
        }
        b.setAlignment(p.align);
        b.setLeftMargin(p.left / 15.0);
        b.setRightMargin(p.right / 15.0);
        b.setTextIndent(p.first / 15.0);
        b.setTopMargin(p.before / 15.0);
        b.setBottomMargin(p.after / 15.0);
        return b;
    }

    // A paragraph mark ends the paragraph with the properties in force; the new one begins with the
    // next content, so a final \par adds no empty paragraph, as in the control.
    void EndParagraph() {
        FlushRun();
        // Also done without text: after \par\par the second mark finds a paragraph owed, inserts
        // it and ends it, which gives the empty line.
        BeginContent();
        cursor_.setBlockFormat(BlockFormat(Top().para));
        cursor_.setBlockCharFormat(CharFormat(Top().chars));
        // The new paragraph is only owed; BeginContent inserts it, at the place and table level of
        // whatever comes next.
        paraPending_ = true;
        NoteLength();
    }

    void Finish() {
        FlushRun();
        // With a paragraph owed, the last one was ended by its own mark and has its format
        // already; the properties in force now are not meant for it.
        if (!paraPending_) cursor_.setBlockFormat(BlockFormat(Top().para));
    }

    // ---- tables

    void CommitFont() {
        // A ';', the next \f and the end of the group may all call this for the same entry; just
        // the first call has an effect.
        if (!pendingFont_.open) return;
        pendingFont_.open = false;
        Font f;
        // \cpg goes before \fcharset. A result of 0 leaves the text of this font in the document's
        // code page.
        f.codePage = pendingFont_.cpg != 0 ? pendingFont_.cpg : CodePageOfCharset(pendingFont_.charset);
        // A Macintosh document's character sets are those of the Macintosh (Japanese 128 is 10001).
        if (mac_ && pendingFont_.cpg == 0) f.codePage = MacCodePageOf(f.codePage);
        f.name = DecodeCodePage(pendingFont_.name, f.codePage != 0 ? f.codePage : ansiCodePage_).trimmed();
        // A font number defined twice keeps the later definition.
        fonts_.insert_or_assign(pendingFont_.id, std::move(f));
        pendingFont_.name.clear();
        // The same properties may now lead to another family, so the cached format must not be
        // used again. CommitColor does this for the same reason.
        formatValid_ = false;
    }

    void CommitColor() {
        // An entry without components becomes an invalid colour, which holds its index and makes
        // CharFormat set no colour.
        colors_.push_back(pendingColor_.any ? QColor(pendingColor_.r, pendingColor_.g, pendingColor_.b)
                                            : QColor());
        pendingColor_ = PendingColor{};
        formatValid_ = false;
    }

    // ---- fields

    void FlushFieldBytes() {
        if (fieldBytes_.empty()) return;
        fieldText_.append(DecodeCodePage(fieldBytes_, fieldBytesCodePage_));
        fieldBytes_.clear();
    }

    // The instruction of field has been read: a hyperlink's address goes to the field's result.
    void FinishFieldInstruction(GroupState& field) {
        // The last bytes are still undecoded, and the address usually ends in them.
        FlushFieldBytes();
        const std::optional<QString> href = HyperlinkAddress(fieldText_);
        fieldText_.clear();
        // Some other kind of field: its result is read as ordinary text.
        if (!href) return;
        links_.push_back(*href);
        field.fieldLink = static_cast<int>(links_.size() - 1);
    }

    // The address of a HYPERLINK instruction: its first argument, and "#" and the bookmark of a
    // \l switch ("#bookmark" alone without an address). Quoted arguments take \" and \\ for
    // a quote and a backslash.
    static std::optional<QString> HyperlinkAddress(const QString& instruction) {
        // HYPERLINK "doc" \l "p2" becomes four tokens: the keyword, doc, the switch \l and p2. The
        // second is the address and the fourth the bookmark, which gives doc#p2.
        std::vector<std::pair<QString, bool>> tokens;  // text, whether a switch
        for (qsizetype i = 0; i < instruction.size();) {
            const QChar c = instruction[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            QString token;
            // A quoted token is never a switch, even if it starts with a backslash. If the closing
            // quote is missing, it runs to the end of the instruction.
            if (c == '"') {
                for (++i; i < instruction.size() && instruction[i] != '"'; ++i) {
                    if (instruction[i] == '\\' && i + 1 < instruction.size() &&
                        (instruction[i + 1] == '"' || instruction[i + 1] == '\\'))
                        ++i;
                    token.append(instruction[i]);
                }
                ++i;
                tokens.emplace_back(token, false);
                continue;
            }
            while (i < instruction.size() && !instruction[i].isSpace() && instruction[i] != '"')
                token.append(instruction[i++]);
            tokens.emplace_back(token, token.startsWith('\\'));
        }
        // The keyword must come first, in either case of letters.
        if (tokens.empty() || tokens[0].second ||
            tokens[0].first.compare("HYPERLINK", Qt::CaseInsensitive) != 0)
            return std::nullopt;
        QString address, bookmark;
        bool haveAddress = false;
        for (size_t k = 1; k < tokens.size(); ++k) {
            const auto& [text, isSwitch] = tokens[k];
            if (isSwitch) {
                const QString name = text.toLower();
                // These switches take an argument: bookmark, target frame, tip.
                if ((name == "\\l" || name == "\\t" || name == "\\o") && k + 1 < tokens.size()) {
                    if (name == "\\l") bookmark = tokens[k + 1].first;
                    // Steps over the argument; a frame name or tip would otherwise be taken for
                    // the address.
                    ++k;
                }
                continue;
            }
            // Further arguments after the first are ignored.
            if (!haveAddress) {
                address = text;
                haveAddress = true;
            }
        }
        if (!bookmark.isEmpty()) address += '#' + bookmark;
        // Neither an address nor a bookmark: the text gets no link.
        if (address.isEmpty()) return std::nullopt;
        return address;
    }

    // ---- pictures

    void AppendPictureBytes(const char* data, qsizetype n) {
        if (picture_.overflow) return;
        // Checked before appending, so the data never grows past the limit. What has been
        // collected is given up at once, as a cut picture is not shown.
        if (picture_.data.size() + n > kMaxPictureBytes) {
            picture_.overflow = true;
            picture_.data.clear();
            return;
        }
        picture_.data.append(data, n);
    }

    void FinishPicture() {
        // The picture is taken out and the member reset first, so an early return leaves nothing
        // behind for later pictures.
        Picture pic = std::move(picture_);
        picture_ = Picture{};
        // Hidden pictures are not shown.
        if (!pic.inText || pic.overflow || Top().chars.hidden) return;
        QImage image;
        double w = 0, h = 0;  // pixels of the picture's own size
        switch (pic.kind) {
            case Picture::Png:
            case Picture::Jpeg: {
                QBuffer buffer(&pic.data);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer, pic.kind == Picture::Png ? "png" : "jpeg");
                // The data decides, not the control word: a JPEG marked as \pngblip is still read.
                reader.setDecideFormatFromContent(true);
                image = reader.read();
                break;
            }
            case Picture::Dib:
                image = ReadDib(pic.data);
                break;
            case Picture::WBitmap:
                image = ReadWBitmap(pic.data, pic.picw, pic.pich, pic.bitsPixel, pic.widthBytes);
                break;
            case Picture::Metafile:
                // Not drawn, but it keeps its room: \picw and \pich are HIMETRIC (0.01 mm) here.
                if (pic.picw > 0 && pic.pich > 0) {
                    // 2540 hundredths of a millimetre make an inch of 96 pixels, so a \picw of
                    // 5080 is 192 pixels wide.
                    w = pic.picw * 96.0 / 2540.0;
                    h = pic.pich * 96.0 / 2540.0;
                }
                // A width and a height are both needed, from either source. One transparent pixel
                // then stands for the picture and is stretched to that size.
                if ((pic.goalw > 0 || w > 0) && (pic.goalh > 0 || h > 0)) {
                    image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::transparent);
                }
                break;
            case Picture::None:
            case Picture::Other:
                break;
        }
        if (image.isNull()) return;
        if (pic.kind != Picture::Metafile) {
            w = image.width();
            h = image.height();
        }
        // Goals are twips; without them the picture keeps its own size.
        if (pic.goalw > 0) w = pic.goalw / 15.0;
        if (pic.goalh > 0) h = pic.goalh / 15.0;
        // Scaling comes after the goal size: \picwgoal3000\picscalex50 is 3000 / 15 = 200 pixels
        // and then 200 * 50 / 100 = 100.
        if (pic.scalex > 0) w = w * pic.scalex / 100.0;
        if (pic.scaley > 0) h = h * pic.scaley / 100.0;
        // At least 1 pixel, so that a tiny goal or scale does not make the picture vanish, and no
        // more than the layout is meant to handle.
        w = std::clamp(w, 1.0, double(kMaxPicturePixels));
        h = std::clamp(h, 1.0, double(kMaxPicturePixels));

        // One counter for all parsers in the program, and atomic, so pictures read on different
        // threads do not get the same name.
        static QAtomicInteger<quint64> serial;
        const QString name = QStringLiteral("rtfpict:%1").arg(serial.fetchAndAddRelaxed(1));
        // The document keeps the image under this name; the image format below refers to it by the
        // name alone.
        cursor_.document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat f;
        f.setName(name);
        f.setWidth(w);
        f.setHeight(h);
        // The text before the picture goes in first, and then the paragraph or cell is made ready
        // for it.
        FlushRun();
        BeginContent();
        cursor_.insertImage(f);
        NoteLength();
    }

    void NoteLength() {
        // The cursor stands at the end of what was inserted, so its position is the length so far,
        // paragraph marks included. A text of exactly maxChars_ is not full.
        if (maxChars_ > 0 && cursor_.position() > maxChars_) full_ = true;
    }

    // The caller's bytes, which need not end in a zero; reads are checked against size_.
    const char* in_;
    qsizetype size_;
    qsizetype pos_ = 0;
    bool done_ = false;
    qint64 maxChars_;
    const std::atomic<bool>* stop_;
    static constexpr qsizetype kStopCheckBytes = 64 * 1024;
    // The input position from which the stop flag is looked at again.
    qsizetype nextStopCheck_ = 0;
    bool full_ = false;         // more than maxChars_ read: what follows is not kept
    bool starPending_ = false;  // "\*" read, its control word not yet
    bool starAtWord_ = false;   // the control word being read follows "\*"
    int ucSkip_ = 0;            // fallback characters still to drop after \uN
    // The open groups, outermost first; the last one is in force.
    std::vector<GroupState> states_;
    // Open groups beyond kMaxGroupDepth, which have no entry in states_.
    size_t overflowDepth_ = 0;

    int ansiCodePage_ = kCodePageAnsi;
    bool mac_ = false;  // \mac
    int defaultFont_ = 0;
    std::map<int, Font> fonts_;
    PendingFont pendingFont_;
    // By position in the colour table; an invalid colour stands for an empty entry.
    std::vector<QColor> colors_;
    PendingColor pendingColor_;
    Picture picture_;
    std::map<QString, double> heightPerPoint_;
    std::vector<QString> links_;      // hyperlink addresses, as CharProps::link indexes them
    std::vector<TableState> tables_;  // the tables the cursor is in, outermost first
    RowDef rowDefs_[kMaxTableDepth];  // the last row definition of each nesting level
    int rowDefSlot_ = 0;              // the one \cellx and the like add to
    bool rowOpen_ = false;            // after \trowd, before \row
    std::string fieldBytes_;          // bytes of the field instruction being read, not yet decoded
    int fieldBytesCodePage_ = kCodePageAnsi;
    QString fieldText_;

    QTextCursor cursor_;
    // A paragraph was ended and the next not yet begun. Cleared wherever the cursor reaches a
    // paragraph that already exists.
    bool paraPending_ = false;
    // The properties that the text in run_ and bytes_ was read with, which may differ from those
    // of the current group by now.
    CharProps runProps_;
    QString run_;
    // Follows run_ in the order of the text: bytes in bytesCodePage_ that are not decoded yet.
    std::string bytes_;
    int bytesCodePage_ = kCodePageAnsi;
    // The format last built, for formatProps_; valid until a font or colour is added.
    QTextCharFormat format_;
    CharProps formatProps_;
    bool formatValid_ = false;
};

bool LooksLikeRtf(QByteArrayView in) {
    qsizetype i = 0;
    while (i < in.size() && (in[i] == ' ' || in[i] == '\t' || in[i] == '\r' || in[i] == '\n')) ++i;
    // i is at most the size, so for empty or all-blank input this is an empty view and the answer
    // is false.
    const QByteArrayView rest = in.sliced(i);
    return rest.startsWith("{\\rtf") || rest.startsWith("{\\urtf");
}

}  // namespace

// Replaces the document's contents and returns whether the input was RTF; false means that it was
// read as plain text.
bool ReadRtf(QByteArrayView rtf, QTextDocument& document, const TextLimits& limits) {
    // The clearing and filling are not recorded for undo; the setting is put back at the end.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    const bool isRtf = LooksLikeRtf(rtf);
    // One edit: a document with a layout is laid out once, after the limits have been applied.
    QTextCursor edit(&document);
    // The reader opens edit blocks of its own. They nest in this one, so the document reports its
    // change when the outer block ends.
    edit.beginEditBlock();
    if (isRtf)
        RtfParser(rtf, document, limits.maxChars, limits.stop).Run();
    else
        ReadPlainText(rtf, document);
    ApplyTextLimits(document, limits);
    edit.endEditBlock();
    document.setUndoRedoEnabled(undo);
    return isRtf;
}

}  // namespace halvio
