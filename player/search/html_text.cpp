/*
 * Turns the bytes of a web page into one line of searchable text. Decode picks the encoding and
 * yields a QString; VisibleTextOfHtml then walks it once from left to right, skipping markup and
 * passing each short character reference to Entity. Nothing is kept between calls but the compiled
 * charset pattern.
 */
#include "player/search/html_text.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <string_view>

#include "platform/codepage.h"

namespace halvio {

namespace {

QString Decode(QByteArrayView html) {
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:-]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps every byte to one character, so the declaration can be looked for before the
    // encoding is known.
    const QString head = QString::fromLatin1(html.first(std::min<qsizetype>(html.size(), 4096)));
    const QString declared = charset.match(head).captured(1).toLower();
    const std::string_view bytes(html.data(), size_t(html.size()));
    if (declared.contains(QLatin1String("euc")) || declared.contains(QLatin1String("949")) ||
        declared.contains(QLatin1String("5601")) || declared.contains(QLatin1String("ksc")))
        return Cp949ToQString(bytes);
    // Stateless makes a sequence cut off at the end count as an error too, instead of being held
    // back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(html);
    if (!utf8.hasError()) return text;
    return Cp949ToQString(bytes);
}

// Takes the name between & and ;, so "#65" and "#x41" both give A. A null QChar means an unknown
// name, and the caller then keeps the ampersand as plain text; a bad number gives a space instead.
QChar Entity(QStringView name) {
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.size() > 1 && (name[1] == u'x' || name[1] == u'X')
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        // Beyond the basic plane the character does not matter to a search; it reads as a space.
        return ok && code > 0 && code < 0xD800 ? QChar(char16_t(code)) : QChar(u' ');
    }
    static const std::pair<const char16_t*, char16_t> kNamed[] = {
        {u"nbsp", u' '}, {u"amp", u'&'},   {u"lt", u'<'},         {u"gt", u'>'},
        {u"quot", u'"'}, {u"apos", u'\''}, {u"middot", u'\u00B7'}};
    for (const auto& [n, c] : kNamed)
        if (name.compare(QStringView(n), Qt::CaseInsensitive) == 0) return QChar(c);
    return QChar();
}

}  // namespace

QString VisibleTextOfHtml(QByteArrayView html) {
    const QString source = Decode(html);
    QString out;
    out.reserve(source.size() / 2);
    const qsizetype n = source.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = source[i];
        if (c == u'<') {
            if (QStringView(source).mid(i, 4) == u"<!--") {
                const qsizetype end = source.indexOf(QLatin1String("-->"), i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            qsizetype end = source.indexOf(u'>', i + 1);
            if (end < 0) break;
            // Scripts, styles and the title show nothing.
            QStringView tag = QStringView(source).mid(i + 1, end - i - 1);
            // A closing tag or a doctype has an empty name here, as / and ! are not letters, so it
            // matches none of the hidden elements.
            qsizetype nameEnd = 0;
            while (nameEnd < tag.size() && (tag[nameEnd].isLetterOrNumber())) ++nameEnd;
            const QStringView name = tag.first(nameEnd);
            for (const char16_t* hidden : {u"script", u"style", u"title"}) {
                if (name.compare(QStringView(hidden), Qt::CaseInsensitive) != 0) continue;
                const QString close = QStringLiteral("</") + QStringView(hidden).toString();
                const qsizetype closed = source.indexOf(close, end + 1, Qt::CaseInsensitive);
                // Unclosed, it runs to the end of the page, as a browser reads it.
                end = closed < 0 ? -1 : source.indexOf(u'>', closed);
                break;
            }
            if (end < 0) break;
            // A tag parts words: "one<br>two" becomes "one two".
            if (!out.isEmpty() && !out.back().isSpace()) out += u' ';
            i = end + 1;
            continue;
        }
        if (c == u'&') {
            const qsizetype semi = source.indexOf(u';', i + 1);
            // Only a semicolon at most ten characters on can end a reference; otherwise the
            // ampersand is text.
            if (semi > i && semi - i <= 10) {
                const QChar e = Entity(QStringView(source).mid(i + 1, semi - i - 1));
                if (!e.isNull()) {
                    // The resolved character is not scanned again, so "&lt;b&gt;" stays the
                    // visible text <b>.
                    out += e;
                    i = semi + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out.simplified();
}

}  // namespace halvio
