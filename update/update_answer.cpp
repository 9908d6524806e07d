#include "update/update_answer.h"

#include <climits>

namespace halvio {

namespace {

unsigned Bit(char name) {
    switch (name) {
        case 'V':
            return 1;
        case 'R':
            return 2;
        case 'Z':
            return 4;
        case 'P':
            return 8;
        default:
            return 0;
    }
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Reads a number the way "%d" does: leading white space, an optional sign, digits. Values beyond
// int are clamped, since they can only mean "far newer".
bool ReadInt(QByteArrayView text, int* value) {
    qsizetype i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const qsizetype digits = i;
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (v <= INT_MAX) v = v * 10 + (text[i] - '0');
    }
    if (i == digits) return false;
    if (negative) v = -v;
    *value = int(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v);
    return true;
}

// Reads a word the way "%s" does: leading white space skipped, up to the next white space.
bool ReadWord(QByteArrayView text, QByteArrayView* word) {
    qsizetype i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    qsizetype end = i;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    if (end == i) return false;
    *word = text.sliced(i, end - i);
    return true;
}

}  // namespace

bool UpdateAnswerParser::Feed(QByteArrayView piece) {
    if (overflowed_ || finished_) return !overflowed_;
    if (text_.size() + piece.size() > kMaxAnswerBytes) {
        overflowed_ = true;
        text_.clear();
        return false;
    }
    text_.append(piece);
    if (start_ < 0) {
        const qsizetype at = text_.indexOf("V=", searchFrom_);
        if (at < 0) {
            // A piece may end between 'V' and '='.
            searchFrom_ = qMax<qsizetype>(0, text_.size() - 1);
            return true;
        }
        start_ = next_ = at;
    }
    ReadCompleteFields();
    return true;
}

void UpdateAnswerParser::Finish() {
    if (finished_ || overflowed_) return;
    if (start_ < 0) {
        // Without any "V=" the whole text is the answer (it cannot count, but R, Z and P are read).
        start_ = next_ = 0;
        ReadCompleteFields();
    }
    if (next_ < text_.size()) ReadField(QByteArrayView(text_).sliced(next_));
    next_ = text_.size();
    finished_ = true;
}

bool UpdateAnswerParser::Seen(char name) const { return (seen_ & Bit(name)) != 0; }

void UpdateAnswerParser::ReadCompleteFields() {
    for (qsizetype semi = text_.indexOf(';', next_); semi >= 0; semi = text_.indexOf(';', next_)) {
        ReadField(QByteArrayView(text_).sliced(next_, semi - next_));
        next_ = semi + 1;
    }
}

void UpdateAnswerParser::ReadField(QByteArrayView field) {
    if (field.size() < 2 || field[1] != '=') return;
    const char name = field[0];
    const QByteArrayView value = field.sliced(2);
    int number = 0;
    switch (name) {
        case 'V':
        case 'R':
        case 'Z':
            if (!ReadInt(value, &number)) return;
            (name == 'V' ? answer_.V : name == 'R' ? answer_.R : answer_.Z) = number;
            break;
        case 'P': {
            QByteArrayView word;
            if (!ReadWord(value, &word) || word.size() > kMaxPrefixBytes) return;
            answer_.P = QString::fromUtf8(word);
            break;
        }
        default:
            return;
    }
    seen_ |= Bit(name);
}

}  // namespace halvio
