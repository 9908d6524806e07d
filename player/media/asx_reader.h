#pragma once

// Reads an ASX playlist (a small XML file naming media by <ref href="...">). Lecture files carry
// hand-written ASX files: names in any letter case, no XML declaration, bare '&' in URLs, a leading
// byte-order mark or blank lines, CP949 or UTF-8 text. The reader accepts all of these.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace halvio {

// A playlist is a few hundred bytes; anything past this is not one, and is refused unread.
inline constexpr qsizetype kMaxAsxBytes = qsizetype(1) << 20;

// The entry a player plays: the first <entry> with a <ref href>, or an <ENTRYREF> that comes
// before any such entry (it names another playlist, whose own first entry is meant).
struct AsxEntry {
    QString href;           // refs.front(), trimmed; empty when there is none
    QStringList refs;       // every ref href of the entry in order, to be tried in turn
    bool entryRef = false;  // href names another playlist
    bool asfMedia = false;  // the bytes are an ASF stream (saved under a playlist's name)
    QString reason;         // why there is no href (empty when href is set)
    bool found() const { return !href.isEmpty(); }
};

// The entry of the file's bytes, as above. Refs outside any entry count when no entry has one
// (some files leave the entry out). More than kMaxAsxBytes gives none. Memory and time grow in
// proportion to the size.
AsxEntry ReadAsxEntry(const QByteArray& bytes);

}  // namespace halvio
