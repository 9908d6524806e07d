/*
 * Turns a text document into RTF bytes in two walks over its contents. The first gathers the fonts
 * and colours that text and empty paragraphs use, because their tables stand ahead of the body and
 * the body refers to them by index. The second goes down through frames, tables, cells, paragraphs
 * and fragments, appending to one output buffer. Character formats are written as differences from
 * the last state written, and that state is put back when a link's group closes. Two flags tell
 * the text writer what the output ends in, so every control word or group written before text has
 * to leave them right.
 */
#include "player/richtext/rtf_writer.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"
#include "player/richtext/rich_text_format.h"

namespace halvio {

namespace {

// The character state of a run in RTF's own terms, so that two runs compare field by field. Font
// and colours are indices into the header's tables; colour 0 is the reader's automatic colour.
struct RunFormat {
    int font = 0;
    // 24 half-points are 12 points.
    int halfPoints = 24;
    int color = 0;
    int background = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int vertical = QTextCharFormat::AlignNormal;  // super- or subscript, or normal
    int raise = 0;                                // half-points
};

// One entry of the font table. The charset starts as ANSI and turns Hangul once the name or some
// text in the font needs it; it never turns back.
struct FontEntry {
    QString name;
    int charset = kCharsetAnsi;
};

class RtfWriter {
public:
    RtfWriter(const QTextDocument& doc, RtfText text) : doc_(doc), unicode_(text == RtfText::Unicode) {}

    // Good for one call per writer: the buffer, tables and character state are not reset.
    QByteArray Write() {
        // Has to come before the header, which lists the fonts and colours in full; the body can
        // add none afterwards.
        CollectTables();
        // An estimate to save reallocations; pictures and long escapes may go past it.
        out_.reserve(doc_.characterCount() * (unicode_ ? 7 : 4) + 256);
        out_ += "{\\rtf1\\ansi\\ansicpg949\\deff0{\\fonttbl";
        for (size_t i = 0; i < fonts_.size(); ++i) {
            out_ += "{\\f" + QByteArray::number(qsizetype(i)) + "\\fnil\\fcharset" +
                    QByteArray::number(fonts_[i].charset) + ' ';
            WriteFontName(fonts_[i].name);
            out_ += ";}";
        }
        // The lone semicolon is the empty entry 0, the automatic colour, so the collected colours
        // are numbered from 1.
        out_ += "}\r\n{\\colortbl ;";
        for (const QColor& c : colors_)
            out_ += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) +
                    "\\blue" + QByteArray::number(c.blue()) + ';';
        out_ += "}\r\n\\viewkind4\\uc1";
        // The outermost frame has nesting level 0 and no cell mark. Its width is the text width
        // less the margin on both sides, or the page's where the document has no width set.
        WriteFrame(doc_.rootFrame()->begin(), 0, nullptr,
                   doc_.textWidth() > 0 ? doc_.textWidth() - 2 * doc_.documentMargin() : kPageTextWidth);
        out_ += "}\r\n";
        return out_;
    }

private:
    // ---- tables

    QString FamilyOf(const QTextCharFormat& f) const {
        // The family list wins over the single family name, and text naming neither takes the
        // document's default font, as it is shown.
        const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
        if (!families.isEmpty() && !families.front().isEmpty()) return families.front();
        const QString family = f.stringProperty(QTextFormat::FontFamily);
        if (!family.isEmpty()) return family;
        return doc_.defaultFont().family();
    }

    // No colour means index 0: the property is absent or its brush paints nothing. A patterned
    // brush is reduced to its plain colour.
    static std::optional<QColor> ColorOf(const QTextCharFormat& f, QTextFormat::Property p) {
        if (!f.hasProperty(p)) return std::nullopt;
        const QBrush brush = f.brushProperty(p);
        if (brush.style() == Qt::NoBrush) return std::nullopt;
        return brush.color();
    }

    // Finds the font or appends it. Entries are not moved or removed, so an index handed out stays
    // valid.
    int FontIndex(const QString& name) {
        for (size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i].name == name) return static_cast<int>(i);
        FontEntry e;
        e.name = name;
        // A name beyond ASCII is itself written as CP949 bytes, so its entry needs the Hangul
        // charset whatever the text holds.
        for (const QChar c : name)
            if (c.unicode() >= 0x80) e.charset = kCharsetHangul;
        fonts_.push_back(e);
        return static_cast<int>(fonts_.size() - 1);
    }

    // Finds or appends a colour and returns its place in the written table, one more than its
    // place in the vector: the first colour gets 1. Alpha is masked off, so colours that differ
    // only in it share an entry.
    int ColorIndex(const std::optional<QColor>& c) {
        if (!c) return 0;
        const QRgb rgb = c->rgb() & 0xFFFFFF;
        for (size_t i = 0; i < colors_.size(); ++i)
            if ((colors_[i].rgb() & 0xFFFFFF) == rgb) return static_cast<int>(i + 1);
        colors_.push_back(QColor::fromRgb(rgb));
        return static_cast<int>(colors_.size());
    }

    // Translates a Qt format, adding its font and colours to the tables as a side effect. During
    // the body walk this must find everything already there, which holds because the collecting
    // walk passed the same formats through it.
    RunFormat FormatOf(const QTextCharFormat& f) {
        RunFormat r;
        r.font = FontIndex(FamilyOf(f));
        double points = 0;
        // A point size is preferred; pixels are taken at 96 dpi, so 16 px gives 12 points and 24
        // half-points.
        if (f.hasProperty(QTextFormat::FontPointSize))
            points = f.fontPointSize();
        else if (f.hasProperty(QTextFormat::FontPixelSize))
            points = f.intProperty(QTextFormat::FontPixelSize) * 0.75;
        // The default font reports no positive point size when it was set in pixels, hence the
        // second fallback.
        if (points <= 0) points = doc_.defaultFont().pointSizeF();
        if (points <= 0) points = 12;
        // Clamped before rounding: a size past int (from pasted or described text) is no number to round.
        r.halfPoints = qRound(std::clamp(points * 2, 1.0, 3276.0));
        r.color = ColorIndex(ColorOf(f, QTextFormat::ForegroundBrush));
        r.background = ColorIndex(ColorOf(f, QTextFormat::BackgroundBrush));
        // RTF knows bold or not, so every weight above Medium, such as DemiBold, becomes bold.
        r.bold = f.fontWeight() > QFont::Medium;
        r.italic = f.fontItalic();
        r.underline = f.fontUnderline();
        r.strike = f.fontStrikeOut();
        r.hidden = f.objectType() == kHiddenTextObject;
        const QTextCharFormat::VerticalAlignment v = f.verticalAlignment();
        if (v == QTextCharFormat::AlignSuperScript || v == QTextCharFormat::AlignSubScript) r.vertical = v;
        // An exact raise, in half-points, wins over the percentage. An offset of 50 at 24
        // half-points gives 0.5 × 1.15 × 24 = 13.8, so 14. The size must be settled before this.
        if (f.hasProperty(kRaiseProperty))
            r.raise = std::clamp(f.intProperty(kRaiseProperty), -3276, 3276);
        else if (f.baselineOffset() != 0)  // percent of a height about 1.15 times the size
            r.raise = std::clamp(qRound(f.baselineOffset() / 100.0 * 1.15 * r.halfPoints), -3276, 3276);
        return r;
    }

    // \deff0 is the font of the first text.
    QString FirstFamily() const {
        // Pictures are passed over since they use no font; a document without text takes the
        // format of its first paragraph.
        for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (!it.fragment().charFormat().isImageFormat()) return FamilyOf(it.fragment().charFormat());
        return FamilyOf(doc_.begin().charFormat());
    }

    // Visits what WriteBlock will later write, with the same choices: pictures skipped, and the
    // block's own format used where a paragraph has no fragments. A format read there but not here
    // would get an index missing from the header.
    void CollectTables() {
        // Registered before anything else so that it gets index 0, the one \deff0 names.
        FontIndex(FirstFamily());
        for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) {
            if (b.begin().atEnd()) FormatOf(b.charFormat());  // an empty paragraph has its own size
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment frag = it.fragment();
                if (frag.charFormat().isImageFormat()) continue;
                const RunFormat r = FormatOf(frag.charFormat());
                // One character settles the charset, so the font's later text is not scanned.
                // FormatOf has still run by now, as the fragment may bring new colours.
                if (fonts_[r.font].charset == kCharsetHangul) continue;
                for (const QChar c : TextOf(frag))
                    if (c.unicode() >= 0x80 && Cp949Code(c.unicode()) != 0) {
                        fonts_[r.font].charset = kCharsetHangul;
                        break;
                    }
            }
        }
    }

    // The text of a fragment, hidden text included.
    static QString TextOf(const QTextFragment& frag) {
        // Hidden text lives in a property of an object character. Equal objects side by side form
        // one fragment, so its length says how many times the text occurs.
        const QTextCharFormat f = frag.charFormat();
        if (f.objectType() != kHiddenTextObject) return frag.text();
        return f.stringProperty(kHiddenTextProperty).repeated(frag.length());
    }

    // The CP949 double-byte code of a character, or 0 when CP949 has none.
    static quint16 Cp949Code(char16_t c) {
        if (QChar::isSurrogate(c)) return 0;
        // Conversion is slow for one character at a time, so results are kept per thread, misses
        // included.
        thread_local std::unordered_map<char16_t, quint16> codes;
        const auto it = codes.find(c);
        if (it != codes.end()) return it->second;
        quint16 code = 0;
        const QString s(QChar{c});
        const std::string bytes = QStringToCp949(s);
        // The way back must give the same character, which rejects substitutes a conversion may
        // put in. U+AC00 becomes the bytes B0 A1 and so the code 0xB0A1.
        if (bytes.size() == 2 && Cp949ToQString(bytes) == s)
            code = static_cast<quint16>((static_cast<unsigned char>(bytes[0]) << 8) |
                                        static_cast<unsigned char>(bytes[1]));
        codes.emplace(c, code);
        return code;
    }

    // ---- text

    void Hex(unsigned byte) {
        static const char digits[] = "0123456789abcdef";
        out_ += "\\'";
        out_ += digits[(byte >> 4) & 0xF];
        out_ += digits[byte & 0xF];
    }

    // Names are written in CP949 in both text modes, with '?' for what it lacks.
    void WriteFontName(const QString& name) {
        for (const QChar c : name) {
            const char16_t u = c.unicode();
            // A semicolon would end the table entry early.
            if (u < 0x20 || u == ';') continue;
            if (u == '\\' || u == '{' || u == '}') {
                out_ += '\\';
                out_ += char(u);
            } else if (u < 0x80) {
                out_ += char(u);
            } else if (const quint16 code = Cp949Code(u)) {
                Hex(code >> 8);
                Hex(code & 0xFF);
            } else {
                out_ += '?';
            }
        }
    }

    // Writes text under the state last switched to; hangul says whether the current font's charset
    // lets CP949 bytes be read back. Dropped characters leave both flags as they were, for the
    // next one that is written.
    void WriteText(const QString& text, bool hangul) {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            // Raw control characters are no text in RTF; a tab is kept and gets its own control
            // word.
            if ((u < 0x20 && u != '\t') || u == 0x7F) continue;
            if (u == QChar::ObjectReplacementCharacter) continue;
            if (u >= 0x20 && u < 0x80 && u != '\\' && u != '{' && u != '}') {
                // A letter, digit or space right after a control word would become part of it.
                if (delimit_) out_ += ' ';
                // Some readers drop the whole word after a \uN's fallback, not one character.
                if (afterUnicode_ && u != ' ')
                    Hex(u);
                else
                    out_ += char(u);
                afterUnicode_ = false;
            } else {
                afterUnicode_ = false;
                WriteEscaped(u, hangul);
            }
            // An escape starts with a backslash, which ends a control word by itself, so no space
            // is needed in that case.
            delimit_ = false;
        }
    }

    void WriteEscaped(char16_t u, bool hangul) {
        switch (u) {
            case '\\':
            case '{':
            case '}':
                out_ += '\\';
                out_ += char(u);
                return;
            case '\t':
                // The space belongs to the control word and is swallowed by the reader, so text
                // may follow directly.
                out_ += "\\tab ";
                return;
            case QChar::LineSeparator:
                out_ += "\\line ";
                return;
            case QChar::ParagraphSeparator:
                out_ += "\\par ";
                return;
            case QChar::Nbsp:
                out_ += "\\~";
                return;
            case QChar::SoftHyphen:
                out_ += "\\-";
                return;
            case 0x2011:
                out_ += "\\_";
                return;
            default:
                break;
        }
        if (hangul && !unicode_) {
            if (const quint16 code = Cp949Code(u)) {
                Hex(code >> 8);
                Hex(code & 0xFF);
                return;
            }
        }
        // Appended in place: long Unicode text has one of these per character.
        char number[8];
        // RTF takes the number as signed 16 bits: 0xAC00 is written as -21504. The longest,
        // -32768, has six characters and fits the buffer.
        const auto end = std::to_chars(number, number + sizeof number, static_cast<qint16>(u)).ptr;
        out_ += "\\u";
        out_.append(number, end - number);
        out_ += '?';
        afterUnicode_ = unicode_;
    }

    // Writes the control words that take the current state to r, then the delimiting space.
    void SwitchTo(const RunFormat& r) {
        // Kept to see whether any word gets written: a space after nothing would be text.
        const qsizetype before = out_.size();
        const bool all = !current_;
        // With no state yet, r is compared with itself and the flag alone forces the words out.
        // Otherwise this refers into current_, which must not change until all comparisons are
        // done.
        const RunFormat& c = all ? r : *current_;
        if (all || c.font != r.font) out_ += "\\f" + QByteArray::number(r.font);
        if (all || c.halfPoints != r.halfPoints) out_ += "\\fs" + QByteArray::number(r.halfPoints);
        if (all || c.color != r.color) out_ += "\\cf" + QByteArray::number(r.color);
        if (all || c.background != r.background) out_ += "\\highlight" + QByteArray::number(r.background);
        if (all || c.bold != r.bold) out_ += r.bold ? "\\b" : "\\b0";
        if (all || c.italic != r.italic) out_ += r.italic ? "\\i" : "\\i0";
        if (all || c.underline != r.underline) out_ += r.underline ? "\\ul" : "\\ulnone";
        if (all || c.strike != r.strike) out_ += r.strike ? "\\strike" : "\\strike0";
        // Rarer properties are written only where they are not the default.
        if (all ? r.vertical != QTextCharFormat::AlignNormal : c.vertical != r.vertical)
            out_ += r.vertical == QTextCharFormat::AlignSuperScript ? "\\super"
                    : r.vertical == QTextCharFormat::AlignSubScript ? "\\sub"
                                                                    : "\\nosupersub";
        if (all ? r.raise != 0 : c.raise != r.raise)
            out_ += (r.raise < 0 ? "\\dn" : "\\up") + QByteArray::number(std::abs(r.raise));
        if (all ? r.hidden : c.hidden != r.hidden) out_ += r.hidden ? "\\v" : "\\v0";
        if (out_.size() != before) {
            out_ += ' ';
            delimit_ = false;
            afterUnicode_ = false;
        }
        current_ = r;
    }

    // ---- structure

    // The text width of a page of the word processors the memo goes to (6.5 inches), where the
    // document has none: the width tables without their own column widths share.
    static constexpr qreal kPageTextWidth = 624;

    // The blocks and tables of a frame or a table cell, from it on; a cell's last paragraph ends
    // with its cell mark. A table always has a paragraph before it and one after it in the
    // document: the empty ones it adds at the start of a frame and at the end are not written, as
    // the reader makes them again. One between two tables is, or their rows would join.
    void WriteFrame(QTextFrame::iterator it, int level, const char* cellMark, qreal width) {
        struct Item {
            QTextFrame* frame;
            QTextBlock block;
        };
        // Gathered first because whether an empty paragraph is written depends on the item before
        // it and the one after it.
        std::vector<Item> items;
        for (; !it.atEnd(); ++it) items.push_back({it.currentFrame(), it.currentBlock()});
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            const bool last = i + 1 == items.size();
            if (item.frame) {
                // A frame that is not a table has no counterpart here; its contents are written in
                // place at the same level.
                if (auto* table = qobject_cast<QTextTable*>(item.frame))
                    WriteTable(*table, level + 1, width);
                else
                    WriteFrame(item.frame->begin(), level, nullptr, width);
                if (last && cellMark) WriteEmptyParagraph(level, cellMark);
                continue;
            }
            // A block's length counts its paragraph end, so 1 means no text.
            const bool empty = item.block.length() <= 1;
            const bool afterFrame = i > 0 && items[i - 1].frame;
            const bool beforeFrame = !last && items[i + 1].frame;
            // Of empty, table, empty, table, empty in the main frame, only the middle paragraph is
            // written. In a cell the last one stays, as it carries the cell mark.
            if (empty && ((beforeFrame && i == 0) || (last && afterFrame && !cellMark))) continue;
            WriteBlock(item.block, level, last ? cellMark : nullptr);
        }
        if (items.empty() && cellMark) WriteEmptyParagraph(level, cellMark);
    }

    // Stands for a cell with nothing in it, or closes one that ends in a frame; the mark's
    // backslash ends the word before it.
    void WriteEmptyParagraph(int level, const char* mark) {
        out_ += "\\pard";
        WriteNesting(level);
        out_ += mark;
        out_ += "\r\n";
    }

    // Level 0 is outside tables and writes nothing, level 1 gives \intbl, and level 2 adds \itap2.
    void WriteNesting(int level) {
        if (level >= 1) out_ += "\\intbl";
        if (level >= 2) out_ += "\\itap" + QByteArray::number(level);
    }

    // Rows with their definitions (\\trowd, cell borders, \\cellx), cells ended by \\cell and rows
    // by \\row; a nested table's cells by \\nestcell and its rows by \\nestrow, after their
    // definition in \\nesttableprops, with an empty paragraph for readers that know no nesting.
    // Cells a span covers are written empty.
    void WriteTable(const QTextTable& table, int level, qreal width) {
        const QTextTableFormat f = table.format();
        const int columns = table.columns();
        const QList<QTextLength> constraints = f.columnWidthConstraints();
        // -1 marks a column without a width of its own, to be filled from what the others leave.
        std::vector<qreal> widths(static_cast<size_t>(columns), -1);
        qreal fixed = 0;
        int shared = 0;
        for (int c = 0; c < columns; ++c) {
            if (c < constraints.size() && constraints[c].type() == QTextLength::FixedLength)
                widths[size_t(c)] = constraints[c].rawValue();
            else if (c < constraints.size() && constraints[c].type() == QTextLength::PercentageLength)
                widths[size_t(c)] = width * constraints[c].rawValue() / 100;
            if (widths[size_t(c)] >= 0)
                fixed += widths[size_t(c)];
            else
                ++shared;
        }
        // A negative width was counted in shared, so the divisor is not zero here. In 624 px with
        // one column fixed at 200, two others get 212 each; 24 px is the least.
        for (qreal& w : widths)
            if (w < 0) w = std::max<qreal>((width - fixed) / shared, 24);
        QByteArray def = "\\trowd\\trgaph" + QByteArray::number(Twips(f.cellPadding()));
        int right = 0;
        for (const qreal w : widths) {
            if (f.border() > 0)
                def +=
                    "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr"
                    "\\brdrs\\brdrw10";
            // \cellx is the cell's right edge from the row's start, not its width: columns of 100
            // and 200 px give 1500 and 4500. At least 1 twip per column keeps the edges rising.
            right += std::max(Twips(w), 1);
            def += "\\cellx" + QByteArray::number(right);
        }
        const char* cellMark = level == 1 ? "\\cell" : "\\nestcell";
        for (int r = 0; r < table.rows(); ++r) {
            if (level == 1) out_ += def + "\r\n";
            for (int c = 0; c < columns; ++c) {
                const QTextTableCell cell = table.cellAt(r, c);
                // For a position covered by a span cellAt returns the spanning cell, whose own row
                // or column differs. An empty cell goes there so that each row has as many cells
                // as \cellx words.
                if (cell.row() != r || cell.column() != c)
                    WriteEmptyParagraph(level, cellMark);
                else
                    WriteFrame(cell.begin(), level, cellMark, widths[size_t(c)]);
            }
            if (level == 1)
                out_ += "\\row\r\n";
            else
                out_ += "{\\*\\nesttableprops" + def + "\\nestrow}{\\nonesttables\\par}\r\n";
        }
    }

    // 1440 twips to the inch over 96 pixels makes 15 per pixel. The clamp gives at most 31680
    // either way, which still fits a signed 16-bit number.
    static int Twips(qreal pixels) { return qRound(std::clamp<qreal>(pixels, -2112, 2112) * 15); }
    // Pictures may be larger than paragraph measures, and at least one pixel keeps the goal size
    // from being zero.
    static int PictureTwips(qreal pixels) { return qRound(std::clamp<qreal>(pixels, 1, 100000) * 15); }

    void WriteBlock(const QTextBlock& b, int level, const char* cellMark) {
        const QTextBlockFormat f = b.blockFormat();
        // Takes paragraph properties back to their defaults, so just the others are written below.
        // It leaves character formatting alone, which is why current_ carries over from one
        // paragraph to the next.
        out_ += "\\pard";
        WriteNesting(level);
        const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignJustify)
            out_ += "\\qj";
        else if (a & Qt::AlignHCenter)
            out_ += "\\qc";
        else if (a & Qt::AlignRight)
            out_ += "\\qr";
        const std::pair<const char*, qreal> props[] = {{"\\li", f.leftMargin()},
                                                       {"\\ri", f.rightMargin()},
                                                       {"\\fi", f.textIndent()},
                                                       {"\\sb", f.topMargin()},
                                                       {"\\sa", f.bottomMargin()}};
        for (const auto& [word, pixels] : props)
            if (const int t = Twips(pixels)) out_ += word + QByteArray::number(t);
        WriteLineSpacing(f);
        for (const QTextOption::Tab& tab : f.tabPositions()) {
            // The kind of a tab stop is a word ahead of its \tx; a left tab needs none.
            switch (tab.type) {
                case QTextOption::RightTab:
                    out_ += "\\tqr";
                    break;
                case QTextOption::CenterTab:
                    out_ += "\\tqc";
                    break;
                case QTextOption::DelimiterTab:
                    out_ += "\\tqdec";
                    break;
                case QTextOption::LeftTab:
                    break;
            }
            out_ += "\\tx" + QByteArray::number(std::max(Twips(tab.position), 0));
        }
        delimit_ = true;
        bool empty = true;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat cf = frag.charFormat();
            empty = false;
            // Comes before SwitchTo: opening or closing a link moves the output into or out of a
            // group and may replace current_, against which the format is compared.
            SwitchLink(cf.isAnchor() ? cf.anchorHref() : QString());
            if (cf.isImageFormat()) {
                // A picture after hidden text is not hidden: readers drop hidden pictures.
                if (current_ && current_->hidden) {
                    RunFormat shown = *current_;
                    shown.hidden = false;
                    SwitchTo(shown);
                }
                // Equal pictures side by side form one fragment, with one character for each.
                for (qsizetype k = 0; k < frag.length(); ++k) WritePicture(cf.toImageFormat());
                continue;
            }
            const RunFormat r = FormatOf(cf);
            SwitchTo(r);
            WriteText(TextOf(frag), fonts_[r.font].charset == kCharsetHangul);
        }
        // Closes the field inside its paragraph, so a link running over two paragraphs becomes two
        // fields.
        SwitchLink({});
        // An empty paragraph still has a height, which comes from its own character format.
        if (empty) SwitchTo(FormatOf(b.charFormat()));
        out_ += cellMark ? cellMark : "\\par";
        out_ += "\r\n";
    }

    // Text with a link address is the result of a HYPERLINK field; the formats inside it are those
    // of the group, so the state before it holds again after it.
    void SwitchLink(const QString& href) {
        // Fragments that differ only in format stay in one field.
        if (href == link_) return;
        if (!link_.isEmpty()) {
            // Ends the \fldrslt group and the \field group. The reader then returns to the formats
            // from before the field, and current_ has to follow.
            out_ += "}}";
            current_ = beforeLink_;
            delimit_ = false;
            afterUnicode_ = false;
        }
        link_ = href;
        if (href.isEmpty()) return;
        // Taken after any previous link is closed, so it is the state outside both fields. One
        // saved state is enough because fields are not nested.
        beforeLink_ = current_;
        out_ += "{\\field{\\*\\fldinst HYPERLINK ";
        // A bookmark of this document goes to the \\l switch.
        QString address = href;
        if (address.startsWith('#')) {
            out_ += "\\\\l ";
            address.remove(0, 1);
        }
        out_ += '"';
        for (const QChar c : address) {
            const char16_t u = c.unicode();
            if (u < 0x20 || u == 0x7F) continue;
            // A quote in the address comes out as two backslashes and the quote, a backslash as
            // four backslashes.
            if (u == '"' || u == '\\') out_ += "\\\\";  // the field's escape, itself escaped
            if (u == '\\' || u == '{' || u == '}') {
                out_ += '\\';
                out_ += char(u);
            } else if (u < 0x80) {
                out_ += char(u);
            } else {
                char number[8];
                const auto end = std::to_chars(number, number + sizeof number, static_cast<qint16>(u)).ptr;
                out_ += "\\u";
                out_.append(number, end - number);
                out_ += '?';
            }
        }
        out_ += "\"}{\\fldrslt ";
        delimit_ = false;
        afterUnicode_ = false;
    }

    // \\sl is twips: negative exactly, positive at least; with \\slmult1 240ths of single spacing.
    void WriteLineSpacing(const QTextBlockFormat& f) {
        if (!f.hasProperty(QTextFormat::LineHeight)) return;
        const qreal height = f.lineHeight();
        switch (f.lineHeightType()) {
            case QTextBlockFormat::FixedHeight:
                // The minus sign is written literally, so the magnitude follows it. Zero is left
                // out, since \sl0 means automatic spacing.
                if (const int t = Twips(height))
                    out_ += "\\sl-" + QByteArray::number(std::abs(t)) + "\\slmult0";
                break;
            case QTextBlockFormat::MinimumHeight:
                if (const int t = Twips(height); t > 0) out_ += "\\sl" + QByteArray::number(t) + "\\slmult0";
                break;
            case QTextBlockFormat::ProportionalHeight:
                // 150 percent becomes 360. Single spacing, 240, is what \pard already gives and is
                // not written.
                if (const int lines = qRound(std::clamp<qreal>(height, 0, 10000) * 240 / 100);
                    lines > 0 && lines != 240)
                    out_ += "\\sl" + QByteArray::number(lines) + "\\slmult1";
                break;
            default:
                break;
        }
    }

    // The resource may be held as an image, a pixmap or encoded file bytes; for anything else the
    // result is a null image.
    QImage ImageOf(const QTextImageFormat& f) const {
        const QVariant v = doc_.resource(QTextDocument::ImageResource, QUrl(f.name()));
        if (v.canConvert<QImage>() && v.typeId() == QMetaType::QImage) return v.value<QImage>();
        if (v.typeId() == QMetaType::QPixmap) return v.value<QPixmap>().toImage();
        if (v.typeId() == QMetaType::QByteArray) return QImage::fromData(v.toByteArray());
        return {};
    }

    void WritePicture(const QTextImageFormat& f) {
        const QImage image = ImageOf(f);
        // A picture that cannot be found or encoded leaves nothing in the output, not even an
        // empty group.
        if (image.isNull()) return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) return;
        // The format's display size wins, side by side with the image's own for a dimension it
        // does not set.
        const qreal w = f.width() > 0 ? f.width() : image.width();
        const qreal h = f.height() > 0 ? f.height() : image.height();
        // \picw and \pich are the image's pixels, the goals its display size in twips: 100 px wide
        // is a goal of 1500. The line break ends the last word, so the hex digits do not join its
        // number.
        out_ += "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich" +
                QByteArray::number(image.height()) + "\\picwgoal" + QByteArray::number(PictureTwips(w)) +
                "\\pichgoal" + QByteArray::number(PictureTwips(h)) + "\r\n";
        const QByteArray hex = png.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128) {
            out_ += hex.mid(i, 128);
            out_ += "\r\n";
        }
        out_ += '}';
        // The output now ends in a brace: a space here would be text.
        delimit_ = false;
    }

    // Held by reference: the document must outlive the writer and stay unchanged between the two
    // walks.
    const QTextDocument& doc_;
    const bool unicode_;
    QByteArray out_;
    std::vector<FontEntry> fonts_;
    std::vector<QColor> colors_;
    // The character state the reader is in at the end of the output; none until the first run,
    // which then writes its basic properties in full.
    std::optional<RunFormat> current_;
    QString link_;  // the address of the open HYPERLINK field, or none
    // Meaningful while link_ is set: the state to return to when the field closes.
    std::optional<RunFormat> beforeLink_;
    bool delimit_ = false;       // the output ends in a control word that text must not continue
    bool afterUnicode_ = false;  // the output ends in a \uN escape (Unicode text only)
};

}  // namespace

QByteArray WriteRtf(const QTextDocument& document, RtfText text) { return RtfWriter(document, text).Write(); }

}  // namespace halvio
