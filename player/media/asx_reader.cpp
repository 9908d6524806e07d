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
    QString inEntry;
    QString outside;
    bool sawAsx = false;
    bool xmlError = false;
};

Scan ParseXml(const QString& text) {
    Scan s;
    QXmlStreamReader xml(text);
    int entryDepth = 0;
    while (!xml.atEnd() && s.inEntry.isEmpty()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = xml.name();
            if (name.compare(QLatin1String("asx"), Qt::CaseInsensitive) == 0) {
                s.sawAsx = true;
            } else if (name.compare(QLatin1String("entry"), Qt::CaseInsensitive) == 0) {
                ++entryDepth;
            } else if (name.compare(QLatin1String("ref"), Qt::CaseInsensitive) == 0) {
                const QString href = HrefOf(xml.attributes());
                if (!href.isEmpty()) {
                    if (entryDepth > 0) {
                        s.inEntry = href;
                    } else if (s.outside.isEmpty()) {
                        s.outside = href;
                    }
                }
            }
        } else if (token == QXmlStreamReader::EndElement &&
                   xml.name().compare(QLatin1String("entry"), Qt::CaseInsensitive) == 0) {
            entryDepth = std::max(0, entryDepth - 1);
        }
    }
    s.xmlError = xml.hasError() && s.inEntry.isEmpty();
    return s;
}

// For files the XML reader cannot take even after repair: the first <ref ... href=...> by text.
// A try never runs past the next '<', so that many unclosed "<ref" cost no more than one each.
QString TolerantScan(const QString& text) {
    static const QRegularExpression ref(
        QStringLiteral("<\\s*ref\\b[^<>]*?\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = ref.match(text);
    if (!m.hasMatch()) {
        return {};
    }
    QString href = m.captured(1) + m.captured(2) + m.captured(3);
    href.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    return href.trimmed();
}

}  // namespace

AsxFirstRef ReadAsxFirstRef(const QByteArray& bytes) {
    if (bytes.size() > kMaxAsxBytes) {
        return {{}, QStringLiteral("larger than %1 bytes: not a playlist").arg(kMaxAsxBytes)};
    }
    const QString text = DecodeText(bytes);
    if (text.isEmpty()) {
        return {{}, QStringLiteral("the file is empty")};
    }
    const Scan s = ParseXml(RepairXml(text));
    if (!s.inEntry.isEmpty()) {
        return {s.inEntry, {}};
    }
    if (!s.outside.isEmpty()) {
        return {s.outside, {}};
    }
    if (s.xmlError) {
        const QString href = TolerantScan(text);
        if (!href.isEmpty()) {
            return {href, {}};
        }
        return {{}, QStringLiteral("not readable as XML and no <ref href> found")};
    }
    if (!s.sawAsx) {
        return {{}, QStringLiteral("no <asx> element")};
    }
    return {{}, QStringLiteral("no <ref href> in any entry")};
}

}  // namespace halvio
