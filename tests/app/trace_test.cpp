/*
 * Holds Trace::Line to the text Qt's own compact JSON writer gives for the same fields. Each row
 * of one table runs at time 0 and at 86400123, and both lines must match byte for byte.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "player/app/trace.h"

namespace halvio {
namespace {

QByteArray DocumentLine(const QString& event, QJsonObject fields, qint64 t) {
    // fields is a copy, so the row stays as it was for the second time. QJsonObject keeps its keys
    // sorted, which puts "event" and "t" among the other keys instead of at the end.
    fields.insert("t", t);
    fields.insert("event", event);
    return QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
}

TEST(Trace, LinesAreTheCompactDocumentOfTheirFields) {
    struct Row {
        const char* event;
        QJsonObject fields;
    };
    const Row rows[] = {
        {"position", {{"ms", 123400}}},
        {"close", {}},
        {"fire", {{"page", 2}, {"object", 14}, {"at", 5300}, {"zone", -1}}},
        {"handover", {{"wParam", 1}, {"path", "/tmp/a \"b\".KOB"}}},  // a string: the document's own escaping
        {"secondInstance", {{"handedOver", true}}},
        {"end", {{"ms", 2.5}, {"position", 9007199254740993.0}}},  // not whole, beyond 2^53
        {"open", {{"pages", QJsonArray{1, 2}}}},
        {"odd event", {{"ms", 1}}},
        {"aa", {{"a", 1}, {"f", 2}, {"u", 3}, {"Z", 4}, {"_", 5}}},  // keys around "event" and "t"
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.event);
        for (qint64 t : {qint64(0), qint64(86400123)})
            EXPECT_EQ(Trace::Line(r.event, r.fields, t), DocumentLine(r.event, r.fields, t));
    }
}

}  // namespace
}  // namespace halvio
