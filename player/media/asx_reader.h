#pragma once

// Reads an ASX playlist (a small XML file naming media by <ref href="...">). Lecture files carry
// hand-written ASX files: names in any letter case, no XML declaration, bare '&' in URLs, a leading
// byte-order mark or blank lines, CP949 or UTF-8 text. The reader accepts all of these.

#include <QByteArray>
#include <QString>

namespace halvio {

// A playlist is a few hundred bytes; anything past this is not one, and is refused unread.
inline constexpr qsizetype kMaxAsxBytes = qsizetype(1) << 20;

struct AsxFirstRef {
    QString href;    // the first entry's first ref href, trimmed; empty when there is none
    QString reason;  // why there is none (empty when href is set)
    bool found() const { return !href.isEmpty(); }
};

// The first <entry>'s first <ref href> of the file's bytes. A ref outside any entry counts when
// no entry has one (some files leave the entry out). More than kMaxAsxBytes gives none. Memory
// and time grow in proportion to the size.
AsxFirstRef ReadAsxFirstRef(const QByteArray& bytes);

}  // namespace halvio
