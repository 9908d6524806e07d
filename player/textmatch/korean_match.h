#pragma once

// Search text and queries as a Korean student types them. Both sides are folded first (FoldForSearch):
// NFKC, so that decomposed and composed Hangul, half-width jamo and full-width Latin compare equal;
// conjoining jamo become compatibility jamo (ㄱ, ㅏ); Latin letters are case folded; white space is
// dropped, so that spaces in a query match any spacing in the text, none included.
//
// A query then matches a run of the folded text unit by unit:
// - a compatibility consonant (ㄱ..ㅎ) matches itself or any syllable with that initial consonant,
//   so ㅌㅇㄱ finds 태양계 and 태ㅇㄱ too;
// - the query's last syllable may still be being typed: without a final consonant it matches every
//   syllable with its initial and its vowel or a vowel that vowel grows into (고 → 과, 괴); with a
//   final it matches that final or a compound final that grows from it (달 → 닭), or the syllable
//   without it followed by a syllable that starts with it, as the input method moves a final on to
//   the next syllable when a vowel follows (알 → 아름, 닭 → 달걀);
// - everything else matches itself.

#include <QString>
#include <QStringView>

#include <vector>

namespace halvio {

// Appends the folded form of text to out. sourceIndex, when given, gets one entry per unit appended:
// the index in text of the character the unit came from.
void AppendFoldedForSearch(QStringView text, QString& out, std::vector<qsizetype>* sourceIndex = nullptr);
QString FoldForSearch(QStringView text, std::vector<qsizetype>* sourceIndex = nullptr);

class CSearchQuery {
public:
    struct Match {
        qsizetype start = -1;  // in folded units; -1: none
        qsizetype length = 0;
        explicit operator bool() const { return start >= 0; }
    };

    explicit CSearchQuery(QStringView query);

    // A query of nothing but white space is empty and matches nothing.
    bool isEmpty() const { return units_.empty(); }
    // The first match in folded text (FoldForSearch) that starts at or after from.
    Match Find(QStringView folded, qsizetype from = 0) const;

private:
    enum class Kind { Exact, Initial, LastSyllable };
    struct Unit {
        Kind kind;
        char16_t ch;  // Exact: the unit; Initial: the consonant; LastSyllable: the syllable
        int initial = -1;
        int vowel = -1;
        int final = 0;
    };
    qsizetype MatchAt(QStringView text, qsizetype pos) const;

    std::vector<Unit> units_;
};

}  // namespace halvio
