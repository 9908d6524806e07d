#pragma once

// The update server's answer: "V=3;R=23;Z=20;P=<prefix>", possibly after HTTP headers or other
// text. Everything before the first "V=" is ignored; the rest is split at ';'. A field counts only
// once it is complete: followed by ';', or ended by the end of the answer (Finish): the server
// closing the connection, or its silence past the answer time-out after it answered. So
// a piece that stops inside "Z=20" never shows Z=2. A later field of a name replaces an earlier
// one; a missing field is 0 (V, R, Z) or empty (P). No widgets; any thread, one parser per answer.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace halvio {

struct UpdateAnswer {
    int V = 0;  // protocol version
    int R = 0;  // request revision echoed by the server
    int Z = 0;  // newest program version on the server
    QString P;  // download prefix of the packages

    // Only an answer of this protocol is acted upon.
    bool Counts() const { return V == 3 && R == 23; }
};

class UpdateAnswerParser {
public:
    // An answer longer than this is refused: the server is not one of ours.
    static constexpr qsizetype kMaxAnswerBytes = 64 * 1024;
    // The prefix is at most this long; a longer P field is ignored rather than cut into a wrong URL.
    static constexpr qsizetype kMaxPrefixBytes = 255;

    // Adds a received piece. False (and nothing more is read) once the answer exceeds
    // kMaxAnswerBytes.
    bool Feed(QByteArrayView piece);
    // The answer has ended (closed, or silent after answering): the last field counts even
    // without ';'.
    void Finish();

    const UpdateAnswer& answer() const { return answer_; }
    bool overflowed() const { return overflowed_; }
    bool finished() const { return finished_; }
    // Whether a complete field of this name ('V', 'R', 'Z' or 'P') has been read.
    bool Seen(char name) const;
    // Enough is known to act: every field has come complete, or the answer has ended.
    bool Settled() const { return finished_ || (seen_ & 0xF) == 0xF; }

private:
    void ReadCompleteFields();
    void ReadField(QByteArrayView field);

    QByteArray text_;
    qsizetype start_ = -1;  // offset of the first "V=", -1 while none has come
    qsizetype next_ = 0;    // offset of the first field not yet read
    qsizetype searchFrom_ = 0;
    unsigned seen_ = 0;
    bool overflowed_ = false;
    bool finished_ = false;
    UpdateAnswer answer_;
};

}  // namespace halvio
