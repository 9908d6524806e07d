#pragma once

// Time stamps in the memo: a moment of a lecture, shown as "[12:34 · 5쪽]" and kept in the text
// as a link (an anchor of the document) whose address names the lecture's identity, the position
// and the page: "halvio-stamp:<lecture>?t=<ms>&page=<n>". Rich text keeps the link (a HYPERLINK
// field in RTF); plain text keeps only the words, which LinkPlainStamps turns back into stamps of
// the lecture they are opened beside. Any thread, on a document that thread owns.

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

class QTextCursor;
class QTextDocument;

namespace halvio {

struct MemoStamp {
    QString lecture;  // the lecture's identity (its archive's key)
    int positionMs = 0;
    int page = 1;  // 1-based, as the page bar shows it
    friend bool operator==(const MemoStamp&, const MemoStamp&) = default;
};

inline constexpr QStringView kStampScheme = u"halvio-stamp";

// "[m:ss · n쪽]", or "[h:mm:ss · n쪽]" from an hour on; whole seconds, truncated.
QString StampText(const MemoStamp& stamp);
QString StampUrl(const MemoStamp& stamp);
// The stamp an address of our scheme names; none for any other address or a malformed one.
std::optional<MemoStamp> ParseStampUrl(const QString& url);

// Inserts the stamp at the cursor as a link in the link colour, and a space after it in the
// format the cursor had, so that typing goes on as plain text.
void InsertStamp(QTextCursor& cursor, const MemoStamp& stamp);

// Turns every stamp text that is not a link yet into a stamp of lecture. Returns how many.
int LinkPlainStamps(QTextDocument& document, const QString& lecture);

// The stamps of a document in text order, with where each one ends in the text.
struct StampPlace {
    MemoStamp stamp;
    int start = 0;
    int end = 0;
};
std::vector<StampPlace> FindStamps(const QTextDocument& document);

}  // namespace halvio
