/*
 * Puts a lecture position and page into memo text as a bracketed label with a link behind it, and
 * reads such links back. InsertStamp joins the label from StampText to the address from StampUrl;
 * FindStamps goes the other way, passing each anchor's address through ParseStampUrl.
 * LinkPlainStamps gives links to labels that are bare text: the caller names the lecture, which a
 * label does not hold, and the position comes back in whole seconds.
 */
#include "player/memo/memo_stamp.h"

#include <QColor>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QUrlQuery>

#include <climits>

namespace halvio {

namespace {

const QColor kLinkColour(0, 0, 238);

// Stamp texts as StampText writes them; the hours are optional.
const QRegularExpression& PlainStamp() {
    // Must follow any change to StampText. The groups are hours, minutes, seconds and page;
    // minutes may exceed 59, as in [75:30 · 12쪽].
    static const QRegularExpression re(
        QStringLiteral("\\[(?:(\\d{1,3}):)?(\\d{1,3}):(\\d\\d) \u00B7 (\\d{1,5})쪽\\]"));
    return re;
}

}  // namespace

QString StampText(const MemoStamp& stamp) {
    // A negative position counts as 0 and part seconds are cut off: 3723456 ms becomes 3723 s and
    // shows as 1:02:03, while 65000 ms shows as 1:05.
    const int seconds = std::max(stamp.positionMs, 0) / 1000;
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const QString clock =
        h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'))
              : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QChar('0'));
    return QStringLiteral("[%1 \u00B7 %2쪽]").arg(clock).arg(stamp.page);
}

QString StampUrl(const MemoStamp& stamp) {
    QUrl url;
    url.setScheme(kStampScheme.toString());
    url.setPath(stamp.lecture);
    QUrlQuery query;
    // Keeps the milliseconds that the label drops.
    query.addQueryItem(QStringLiteral("t"), QString::number(stamp.positionMs));
    query.addQueryItem(QStringLiteral("page"), QString::number(stamp.page));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

std::optional<MemoStamp> ParseStampUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != kStampScheme || url.path().isEmpty()) return std::nullopt;
    const QUrlQuery query(url);
    bool okT = false, okPage = false;
    // Read as 64 bits so that a value above INT_MAX is refused by the range check rather than cut
    // down to an int. A missing item is an empty string, which fails to convert.
    const qlonglong t = query.queryItemValue(QStringLiteral("t")).toLongLong(&okT);
    const qlonglong page = query.queryItemValue(QStringLiteral("page")).toLongLong(&okPage);
    if (!okT || !okPage || t < 0 || t > INT_MAX || page < 1 || page > INT_MAX) return std::nullopt;
    return MemoStamp{url.path(), int(t), int(page)};
}

void InsertStamp(QTextCursor& cursor, const MemoStamp& stamp) {
    QTextCharFormat plain = cursor.charFormat();
    // The cursor may stand in or just after a link; without this the space, and what is typed
    // after it, would belong to that link.
    plain.setAnchor(false);
    plain.clearProperty(QTextFormat::AnchorHref);
    QTextCharFormat link = plain;
    link.setAnchor(true);
    link.setAnchorHref(StampUrl(stamp));
    link.setForeground(kLinkColour);
    link.setFontUnderline(true);
    cursor.beginEditBlock();
    cursor.insertText(StampText(stamp), link);
    cursor.insertText(QStringLiteral(" "), plain);
    cursor.endEditBlock();
}

int LinkPlainStamps(QTextDocument& document, const QString& lecture) {
    if (lecture.isEmpty()) return 0;
    int linked = 0;
    QTextCursor cursor(&document);
    bool editing = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!text.contains(QChar(0x00B7))) continue;
        auto matches = PlainStamp().globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch m = matches.next();
            const int start = block.position() + int(m.capturedStart());
            QTextCursor probe(&document);
            // A cursor reports the format of the character before it, so one past the start asks
            // about the bracket itself. Labels already linked keep their target, and a second run
            // adds nothing.
            probe.setPosition(start + 1);
            if (probe.charFormat().isAnchor()) continue;
            // Without hours the first group is empty and counts as 0: 75:30 gives 75 * 60 + 30 =
            // 4530 s.
            const int seconds =
                (m.captured(1).toInt() * 60 + m.captured(2).toInt()) * 60 + m.captured(3).toInt();
            const MemoStamp stamp{lecture, seconds * 1000, m.captured(4).toInt()};
            // Opened at the first label to link, so that a memo without one is not edited at all.
            if (!editing) {
                cursor.beginEditBlock();
                editing = true;
            }
            cursor.setPosition(start);
            cursor.setPosition(start + int(m.capturedLength()), QTextCursor::KeepAnchor);
            QTextCharFormat link;
            link.setAnchor(true);
            link.setAnchorHref(StampUrl(stamp));
            link.setForeground(kLinkColour);
            link.setFontUnderline(true);
            // Merging leaves font and size alone, and as no text changes, the positions of later
            // matches still hold.
            cursor.mergeCharFormat(link);
            ++linked;
        }
    }
    if (editing) cursor.endEditBlock();
    return linked;
}

std::vector<StampPlace> FindStamps(const QTextDocument& document) {
    std::vector<StampPlace> stamps;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || !f.charFormat().isAnchor()) continue;
            const std::optional<MemoStamp> stamp = ParseStampUrl(f.charFormat().anchorHref());
            if (!stamp) continue;
            // The end is exclusive, so two pieces of one link meet exactly. Equal stamps with
            // nothing between them would also become one; the space from InsertStamp keeps them
            // apart.
            const int start = f.position(), end = f.position() + f.length();
            // One link may come in several fragments (a format changed inside it).
            if (!stamps.empty() && stamps.back().end == start && stamps.back().stamp == *stamp)
                stamps.back().end = end;
            else
                stamps.push_back({*stamp, start, end});
        }
    }
    return stamps;
}

}  // namespace halvio
