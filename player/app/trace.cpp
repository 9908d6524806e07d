#include "player/app/trace.h"

#include <QJsonDocument>

#include <cmath>

namespace halvio {

namespace {

bool IsPlainName(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'_') return false;
    return true;
}

// The compact JSON of a whole number, or false when v is not one that prints as such.
bool AppendWholeNumber(QByteArray* out, const QJsonValue& v) {
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    // Beyond 2^53 the document may print an exponent.
    if (!(std::fabs(d) < 9007199254740992.0) || d != std::trunc(d)) return false;
    out->append(QByteArray::number(static_cast<qint64>(d)));
    return true;
}

}  // namespace

Trace::Trace(const QString& path, QElapsedTimer clock) : file_(path), clock_(clock) {
    (void)file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

QByteArray Trace::Line(const QString& event, const QJsonObject& fields, qint64 t) {
    // The frequent lines (positions, firings) carry names and whole numbers only: written here
    // as the document would write them, keys in its order, without building one.
    QByteArray out;
    out.reserve(64);
    bool plain = IsPlainName(event);
    bool eventDone = false;
    bool tDone = false;
    auto key = [&out](QLatin1StringView k) {
        out.append(out.isEmpty() ? "{\"" : ",\"").append(k.data(), k.size()).append("\":");
    };
    auto flushFixedBefore = [&](const QString& k) {
        if (!eventDone && QStringView(u"event") < k) {
            key(QLatin1StringView("event"));
            out.append('"').append(event.toLatin1()).append('"');
            eventDone = true;
        }
        if (!tDone && QStringView(u"t") < k) {
            key(QLatin1StringView("t"));
            out.append(QByteArray::number(t));
            tDone = true;
        }
    };
    for (auto it = fields.begin(); plain && it != fields.end(); ++it) {
        const QString k = it.key();
        if (!IsPlainName(k) || k == u"t" || k == u"event") {
            plain = false;
            break;
        }
        flushFixedBefore(k);
        const QByteArray latin = k.toLatin1();
        key(QLatin1StringView(latin));
        plain = AppendWholeNumber(&out, it.value());
    }
    if (plain) {
        flushFixedBefore(QStringLiteral("\x7f"));
        return out.append("}\n");
    }
    QJsonObject line = fields;
    line.insert("t", t);
    line.insert("event", event);
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

void Trace::Write(const QString& event, const QJsonObject& fields) {
    const QByteArray bytes = Line(event, fields, clock_.elapsed());
    std::lock_guard lock(mutex_);
    if (file_.isOpen()) file_.write(bytes);
}

}  // namespace halvio
