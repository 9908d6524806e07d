#pragma once

// How much of a text a fixed rectangle can show, and how a document is held to it. Laying out a
// paragraph costs time quadratic in the length of a run without a break opportunity (each line
// searches the rest of the run for one before it breaks it anywhere), and linear in the characters
// of the document: a box keeps only what it could ever display, and the lines of long runs are
// broken up front, where wrapping would break them.

#include <QtGlobal>

#include <atomic>

class QTextDocument;

namespace halvio {

struct TextLimits {
    // Characters kept, paragraph ends included; the rest of the document is left out. 0: all.
    qint64 maxChars = 0;
    // Runs without a break opportunity longer than this many characters get their line breaks. 0: none.
    qint64 maxRun = 0;
    // Once another thread sets it, reading and line breaking end early, leaving the document
    // incomplete (the reader of a memo file that is no longer wanted). None: they run to the end.
    const std::atomic<bool>* stop = nullptr;
};

// What a box width × height pixels (96 dpi) can show. No plausible glyph is narrower than a pixel,
// so a run of more than width characters never fits a line; nor is it narrower than two pixels on
// average or a line lower than four (a three-point font), which bounds the characters; and no box
// shows more than kMaxTextBoxChars, ten-point text filling a box of 5000 x 5000, since each
// character of a document costs the layout some microseconds (ten when formats change at every
// one).
inline constexpr qint64 kMaxTextBoxChars = qint64(1) << 18;
TextLimits TextLimitsForBox(int width, int height);

// Holds document to limits: cuts it after limits.maxChars characters (a surrogate pair stays
// whole); then, when the document wraps at word boundaries or anywhere to a width, ends each line
// of a run longer than limits.maxRun with a line separator where wrapping anywhere ends it, so
// that the layout finds the same lines without searching the run (a long run is laid out a window
// at a time, so that the cost and the memory stay linear). Documents within the limits are not
// changed. Call it before the document is laid out (ReadRtf does, with its limits), or the
// layout is made twice.
void ApplyTextLimits(QTextDocument& document, const TextLimits& limits);

}  // namespace halvio
