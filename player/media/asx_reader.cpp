#include "player/media/asx_reader.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include "platform/codepage.h"

namespace halvio {
namespace {

QString DecodeText(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        text = Cp949ToQString(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())));
    }
    return std::move(text).trimmed();
}

// A bare '&' (not starting an entity) becomes "&amp;"; the XML declaration goes, since its
// encoding name would disagree with the text already decoded.
QString RepairXml(QString text) {
    static const QRegularExpression bareAmp(
        QStringLiteral("&(?!(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+|#x[0-9A-Fa-f]+);)"));
    static const QRegularExpression declaration(QStringLiteral("^<\\?xml[^>]*\\?>"),
                                                QRegularExpression::CaseInsensitiveOption);
    text.replace(declaration, QString());
    text.replace(bareAmp, QStringLiteral("&amp;"));
    return text;
}

QString HrefOf(const QXmlStreamAttributes& attributes) {
    for (const auto& a : attributes) {
        if (a.name().compare(QLatin1String("href"), Qt::CaseInsensitive) == 0) {
            return a.value().toString().trimmed();
        }
    }
    return {};
}

struct Scan {
    QStringList inEntry;  // the refs of the first entry that has any
    QString entryRef;     // an <ENTRYREF> met before that entry
    QStringList outside;  // refs outside any entry
    bool sawAsx = false;
    bool xmlError = false;
    bool chosen() const { return !inEntry.isEmpty() || !entryRef.isEmpty(); }
};

Scan ParseXml(const QString& text) {
    Scan s;
    QXmlStreamReader xml(text);
    int entryDepth = 0;
    bool entryDone = false;
    while (!xml.atEnd() && !entryDone) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name.compare(QLatin1String("asx"), Qt::CaseInsensitive) == 0) {
                s.sawAsx = true;
            } else if (name.compare(QLatin1String("entry"), Qt::CaseInsensitive) == 0) {
                ++entryDepth;
            } else if (name.compare(QLatin1String("entryref"), Qt::CaseInsensitive) == 0) {
                const QString href = HrefOf(xml.attributes());
                if (!href.isEmpty() && s.inEntry.isEmpty()) {
                    s.entryRef = href;
                    entryDone = true;
                }
            } else if (name.compare(QLatin1String("ref"), Qt::CaseInsensitive) == 0) {
                const QString href = HrefOf(xml.attributes());
                if (!href.isEmpty()) {
                    if (entryDepth > 0) {
                        s.inEntry.append(href);
                    } else {
                        s.outside.append(href);
                    }
                }
            }
        } else if (token == QXmlStreamReader::EndElement &&
                   xml.name().compare(QLatin1String("entry"), Qt::CaseInsensitive) == 0) {
            entryDepth = std::max(0, entryDepth - 1);
            entryDone = !s.inEntry.isEmpty();
        }
    }
    // An entry cut short by the end of the file still gives the refs read so far.
    s.xmlError = xml.hasError() && !s.chosen();
    return s;
}

// For files the XML reader cannot take even after repair: every <ref ... href=...> by text.
// A try never runs past the next '<', so that many unclosed "<ref" cost no more than one each.
QStringList TolerantScan(const QString& text) {
    static const QRegularExpression ref(
        QStringLiteral("<\\s*ref\\b[^<>]*?\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList refs;
    auto it = ref.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QString href = m.captured(1) + m.captured(2) + m.captured(3);
        href.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
        href = href.trimmed();
        if (!href.isEmpty()) refs.append(href);
    }
    return refs;
}

// The header object's identifier that every ASF stream starts with.
constexpr char kAsfHeaderGuid[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";

AsxEntry Refs(const QStringList& refs, bool entryRef = false) {
    AsxEntry e;
    e.refs = refs;
    e.href = refs.front();
    e.entryRef = entryRef;
    return e;
}

AsxEntry None(const QString& reason) {
    AsxEntry e;
    e.reason = reason;
    return e;
}

}  // namespace

AsxEntry ReadAsxEntry(const QByteArray& bytes) {
    if (bytes.size() > kMaxAsxBytes) {
        return None(QStringLiteral("larger than %1 bytes: not a playlist").arg(kMaxAsxBytes));
    }
    if (bytes.startsWith(QByteArrayView(kAsfHeaderGuid, 16))) {
        AsxEntry e = None(QStringLiteral("an ASF stream, not a playlist"));
        e.asfMedia = true;
        return e;
    }
    const QString text = DecodeText(bytes);
    if (text.isEmpty()) {
        return None(QStringLiteral("the file is empty"));
    }
    const Scan s = ParseXml(RepairXml(text));
    if (!s.entryRef.isEmpty()) {
        return Refs({s.entryRef}, true);
    }
    if (!s.inEntry.isEmpty()) {
        return Refs(s.inEntry);
    }
    if (!s.outside.isEmpty()) {
        return Refs(s.outside);
    }
    if (s.xmlError) {
        const QStringList refs = TolerantScan(text);
        if (!refs.isEmpty()) {
            return Refs(refs);
        }
        return None(QStringLiteral("not readable as XML and no <ref href> found"));
    }
    if (!s.sawAsx) {
        return None(QStringLiteral("no <asx> element"));
    }
    return None(QStringLiteral("no <ref href> in any entry"));
}

}  // namespace halvio
