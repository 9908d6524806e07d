#include "update/update_manifest.h"

#include <QList>
#include <QTimeZone>

namespace halvio {

namespace {

constexpr QByteArrayView kFirstLine = "halvio-update-manifest 1";
constexpr const char* kExpiresFormat = "yyyy-MM-dd'T'HH:mm:ss'Z'";

bool AllDigits(QByteArrayView text) {
    if (text.isEmpty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// A decimal number without sign or leading zero (one "0" alone is zero), at most max.
std::optional<qint64> Number(QByteArrayView text, qint64 max) {
    if (!AllDigits(text) || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    qint64 value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    if (value > max) return std::nullopt;
    return value;
}

bool PlainName(QByteArrayView name) {
    if (name.isEmpty() || name.size() > 255 || name == "." || name == "..") return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<QByteArray> Sha256(QByteArrayView hex) {
    if (hex.size() != 64) return std::nullopt;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    return QByteArray::fromHex(hex.toByteArray());
}

std::optional<QDateTime> Expires(QByteArrayView text) {
    // Fixed width and digits where digits belong, so that the date parser sees only this form.
    if (text.size() != 20) return std::nullopt;
    for (int i = 0; i < 20; ++i) {
        const char c = text[i];
        const char want = "0000-00-00T00:00:00Z"[i];
        if (want == '0' ? (c < '0' || c > '9') : c != want) return std::nullopt;
    }
    const auto field = [&](int at, int n) {
        int v = 0;
        for (int i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
        return v;
    };
    // Built from its fields in UTC: a parse in local time could fall into a daylight-saving gap.
    const QDate date(field(0, 4), field(5, 2), field(8, 2));
    const QTime time(field(11, 2), field(14, 2), field(17, 2));
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

}  // namespace

std::optional<UpdateManifest> UpdateManifest::Parse(QByteArrayView text) {
    if (text.size() > kMaxBytes) return std::nullopt;
    if (text.endsWith('\n')) text.chop(1);
    QList<QByteArrayView> lines;
    for (qsizetype at = 0;;) {
        const qsizetype end = text.indexOf('\n', at);
        lines.append(text.sliced(at, (end < 0 ? text.size() : end) - at));
        if (end < 0) break;
        at = end + 1;
    }
    if (lines.size() != 6 || lines[0] != kFirstLine) return std::nullopt;
    UpdateManifest m;
    unsigned seen = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines[i];
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0) return std::nullopt;
        const QByteArrayView key = line.first(eq);
        const QByteArrayView value = line.sliced(eq + 1);
        unsigned bit = 0;
        if (key == "release") {
            const auto n = Number(value, 2147483647);
            if (!n || *n < 1) return std::nullopt;
            m.release = int(*n);
            bit = 1;
        } else if (key == "file") {
            if (!PlainName(value)) return std::nullopt;
            m.file = QString::fromLatin1(value.toByteArray());
            bit = 2;
        } else if (key == "size") {
            const auto n = Number(value, kMaxSize);
            if (!n) return std::nullopt;
            m.size = *n;
            bit = 4;
        } else if (key == "sha256") {
            const auto hash = Sha256(value);
            if (!hash) return std::nullopt;
            m.sha256 = *hash;
            bit = 8;
        } else if (key == "expires") {
            const auto at = Expires(value);
            if (!at) return std::nullopt;
            m.expires = *at;
            bit = 16;
        } else {
            return std::nullopt;
        }
        if (seen & bit) return std::nullopt;
        seen |= bit;
    }
    if (seen != 31) return std::nullopt;
    return m;
}

QByteArray UpdateManifest::Text() const {
    QByteArray text = kFirstLine.toByteArray() + '\n';
    text += "release=" + QByteArray::number(release) + '\n';
    text += "file=" + file.toLatin1() + '\n';
    text += "size=" + QByteArray::number(size) + '\n';
    text += "sha256=" + sha256.toHex() + '\n';
    text += "expires=" + expires.toUTC().toString(QString::fromLatin1(kExpiresFormat)).toLatin1() + '\n';
    return text;
}

}  // namespace halvio
