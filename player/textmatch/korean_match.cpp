#include "player/textmatch/korean_match.h"

#include <array>

namespace halvio {

namespace {

constexpr char16_t kSyllableFirst = 0xAC00;
constexpr char16_t kSyllableLast = 0xD7A3;
constexpr int kVowels = 21;
constexpr int kFinals = 28;

// Compatibility jamo of the initial consonants, in the order of the syllable block.
constexpr std::array<char16_t, 19> kInitialJamo{0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                                0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                                0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
// Compatibility jamo of the finals 1..27 (index 0 stands for none).
constexpr std::array<char16_t, 28> kFinalJamo{0,      0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136,
                                              0x3137, 0x3139, 0x313A, 0x313B, 0x313C, 0x313D, 0x313E,
                                              0x313F, 0x3140, 0x3141, 0x3142, 0x3144, 0x3145, 0x3146,
                                              0x3147, 0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
constexpr char16_t kFirstVowelJamo = 0x314F;  // ㅏ; the vowels follow in the syllable block's order

bool IsSyllable(char16_t c) { return c >= kSyllableFirst && c <= kSyllableLast; }
int InitialOf(char16_t s) { return (s - kSyllableFirst) / (kVowels * kFinals); }
int VowelOf(char16_t s) { return (s - kSyllableFirst) / kFinals % kVowels; }
int FinalOf(char16_t s) { return (s - kSyllableFirst) % kFinals; }
char16_t Syllable(int initial, int vowel, int final) {
    return char16_t(kSyllableFirst + (initial * kVowels + vowel) * kFinals + final);
}

int InitialIndex(char16_t jamo) {
    for (int i = 0; i < int(kInitialJamo.size()); ++i)
        if (kInitialJamo[size_t(i)] == jamo) return i;
    return -1;
}

// A final as the leading consonant of a following syllable: compound finals split, the second part
// moving on (ㄺ → ㄹ + ㄱ); a simple final moves on whole (ㅂ → none + ㅂ). Returns the final that
// stays and sets the initial that moves on; -1 for a final no initial stands for.
int SplitFinal(int final, int* movesOn) {
    struct Split {
        int final, stays;
        char16_t movesOn;
    };
    static constexpr Split kCompounds[] = {{3, 1, 0x3145},  {5, 4, 0x3148},  {6, 4, 0x314E},  {9, 8, 0x3131},
                                           {10, 8, 0x3141}, {11, 8, 0x3142}, {12, 8, 0x3145}, {13, 8, 0x314C},
                                           {14, 8, 0x314D}, {15, 8, 0x314E}, {18, 17, 0x3145}};
    for (const Split& s : kCompounds)
        if (s.final == final) {
            *movesOn = InitialIndex(s.movesOn);
            return s.stays;
        }
    *movesOn = InitialIndex(kFinalJamo[size_t(final)]);
    return *movesOn < 0 ? -1 : 0;
}

// Whether a text's final grows from the query's final as more is typed: the same, or a compound
// that starts with it.
bool FinalGrowsFrom(int typed, int text) {
    if (typed == text) return true;
    int second = 0;
    return SplitFinal(text, &second) == typed && typed != 0;
}

// Whether a text's vowel grows from the typed vowel: the same, or a compound that starts with it
// (ㅗ → ㅘ ㅙ ㅚ, ㅜ → ㅝ ㅞ ㅟ, ㅡ → ㅢ).
bool VowelGrowsFrom(int typed, int text) {
    if (typed == text) return true;
    switch (typed) {
        case 8:
            return text >= 9 && text <= 11;
        case 13:
            return text >= 14 && text <= 16;
        case 18:
            return text == 19;
        default:
            return false;
    }
}

// Conjoining jamo (as NFKC leaves lone ones and makes of compatibility jamo) as compatibility jamo.
char16_t CompatibilityJamo(char32_t c) {
    if (c >= 0x1100 && c <= 0x1112) return kInitialJamo[c - 0x1100];
    if (c >= 0x1161 && c <= 0x1175) return char16_t(kFirstVowelJamo + (c - 0x1161));
    if (c >= 0x11A8 && c <= 0x11C2) return kFinalJamo[c - 0x11A8 + 1];
    return 0;
}

// Characters that attach to the one before them and change its normal form.
bool Attaches(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x1160 && u <= 0x11FF) || (u >= 0xD7B0 && u <= 0xD7FF) || c.combiningClass() != 0 ||
           c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining ||
           c.category() == QChar::Mark_Enclosing;
}

void AppendCodePoint(char32_t c, QString& out, std::vector<qsizetype>* sourceIndex, qsizetype from) {
    if (QChar::isSpace(c)) return;
    if (const char16_t jamo = CompatibilityJamo(c)) {
        out += QChar(jamo);
        if (sourceIndex) sourceIndex->push_back(from);
        return;
    }
    const char32_t folded = QChar::toCaseFolded(c);
    if (QChar::requiresSurrogates(folded)) {
        out += QChar(QChar::highSurrogate(folded));
        out += QChar(QChar::lowSurrogate(folded));
        if (sourceIndex) sourceIndex->insert(sourceIndex->end(), 2, from);
    } else {
        out += QChar(char16_t(folded));
        if (sourceIndex) sourceIndex->push_back(from);
    }
}

}  // namespace

void AppendFoldedForSearch(QStringView text, QString& out, std::vector<qsizetype>* sourceIndex) {
    const qsizetype n = text.size();
    out.reserve(out.size() + n);
    for (qsizetype i = 0; i < n;) {
        const char16_t c = text[i].unicode();
        qsizetype end = i + 1;
        if (QChar::isHighSurrogate(c) && end < n && text[end].isLowSurrogate()) ++end;
        while (end < n && Attaches(text[end])) ++end;
        if (end == i + 1) {
            // What nearly every character of a lecture is, without normalising.
            if (c < 0x80) {
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') {
                    out += QChar(c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c);
                    if (sourceIndex) sourceIndex->push_back(i);
                }
                i = end;
                continue;
            }
            if (IsSyllable(c) || (c >= 0x3131 && c <= 0x3163)) {
                out += QChar(c);
                if (sourceIndex) sourceIndex->push_back(i);
                i = end;
                continue;
            }
        }
        const QString normal = text.mid(i, end - i).toString().normalized(QString::NormalizationForm_KC);
        for (qsizetype k = 0; k < normal.size(); ++k) {
            char32_t cp = normal[k].unicode();
            if (normal[k].isHighSurrogate() && k + 1 < normal.size() && normal[k + 1].isLowSurrogate()) {
                cp = QChar::surrogateToUcs4(normal[k], normal[k + 1]);
                ++k;
            }
            AppendCodePoint(cp, out, sourceIndex, i);
        }
        i = end;
    }
}

QString FoldForSearch(QStringView text, std::vector<qsizetype>* sourceIndex) {
    QString out;
    AppendFoldedForSearch(text, out, sourceIndex);
    return out;
}

CSearchQuery::CSearchQuery(QStringView query) {
    const QString folded = FoldForSearch(query);
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const char16_t c = folded[i].unicode();
        const int initial = InitialIndex(c);
        if (initial >= 0) {
            units_.push_back({Kind::Initial, c, initial});
        } else {
            units_.push_back({Kind::Exact, c});
        }
    }
    if (!units_.empty() && units_.back().kind == Kind::Exact && IsSyllable(units_.back().ch)) {
        Unit& last = units_.back();
        last.kind = Kind::LastSyllable;
        last.initial = InitialOf(last.ch);
        last.vowel = VowelOf(last.ch);
        last.final = FinalOf(last.ch);
    }
}

qsizetype CSearchQuery::MatchAt(QStringView text, qsizetype pos) const {
    const qsizetype n = text.size();
    qsizetype p = pos;
    for (const Unit& u : units_) {
        if (p >= n) return 0;
        const char16_t t = text[p].unicode();
        switch (u.kind) {
            case Kind::Exact:
                if (t != u.ch) return 0;
                ++p;
                break;
            case Kind::Initial:
                if (t != u.ch && !(IsSyllable(t) && InitialOf(t) == u.initial)) return 0;
                ++p;
                break;
            case Kind::LastSyllable: {
                if (!IsSyllable(t) || InitialOf(t) != u.initial) return 0;
                if (u.final == 0) {
                    if (!VowelGrowsFrom(u.vowel, VowelOf(t))) return 0;
                    return p + 1 - pos;
                }
                if (VowelOf(t) != u.vowel) return 0;
                if (FinalGrowsFrom(u.final, FinalOf(t))) return p + 1 - pos;
                // The final typed so far may belong to the next syllable.
                int movesOn = -1;
                const int stays = SplitFinal(u.final, &movesOn);
                if (stays < 0 || movesOn < 0 || FinalOf(t) != stays || p + 1 >= n) return 0;
                const char16_t next = text[p + 1].unicode();
                if (next != kInitialJamo[size_t(movesOn)] &&
                    !(IsSyllable(next) && InitialOf(next) == movesOn))
                    return 0;
                return p + 2 - pos;
            }
        }
    }
    return p - pos;
}

CSearchQuery::Match CSearchQuery::Find(QStringView folded, qsizetype from) const {
    if (units_.empty()) return {};
    const Unit& first = units_.front();
    const qsizetype n = folded.size();
    for (qsizetype pos = from; pos < n; ++pos) {
        // Jump to the next place the first unit can match.
        if (first.kind == Kind::Exact) {
            pos = folded.indexOf(QChar(first.ch), pos);
            if (pos < 0) return {};
        } else if (first.kind == Kind::Initial) {
            const char16_t lo = Syllable(first.initial, 0, 0);
            const char16_t hi = char16_t(lo + kVowels * kFinals - 1);
            while (pos < n) {
                const char16_t t = folded[pos].unicode();
                if ((t >= lo && t <= hi) || t == first.ch) break;
                ++pos;
            }
            if (pos >= n) return {};
        }
        if (const qsizetype length = MatchAt(folded, pos)) return {pos, length};
    }
    return {};
}

}  // namespace halvio
