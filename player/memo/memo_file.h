#pragma once

// A memo file read into a document apart from the editor, on any thread: the memo view reads large
// files on a thread of their own, so that the window keeps answering while they open.

#include <QByteArrayView>
#include <QtGlobal>

#include <atomic>

class QTextDocument;

namespace halvio {

// The largest memo file opened. A memo is notes typed beside a lecture: 16 MiB is some thousand
// times more than that, and still opens within seconds in about 300 MB (a document costs some
// twenty bytes per character); larger files are refused with a message rather than held.
inline constexpr qint64 kMaxMemoFileBytes = qint64(16) << 20;

// Replaces document's contents with a memo file's bytes: rich text when rich (read as the rich
// edit control reads it), else plain text, UTF-8 (a byte-order mark dropped) when the bytes are
// valid UTF-8, else CP949 as notes written on Windows are. When document has a text width, runs
// without a break opportunity longer than a line can be get their line breaks up front, as text
// boxes do (text_limits.h), so that no word costs the layout time quadratic in its length; in a
// paragraph of a great many lines some of these breaks are paragraph ends, so that the editor can
// lay it out a screenful at a time. Once
// stop is set, reading ends early: false, and the document holds part of the file.
bool ReadMemoFile(QByteArrayView bytes, bool rich, QTextDocument& document,
                  const std::atomic<bool>* stop = nullptr);

}  // namespace halvio
