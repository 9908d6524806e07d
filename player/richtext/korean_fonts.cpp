/*
 * Registers Qt font substitutions from Korean face names, in Korean and in Latin spelling, to
 * lists of Nanum families, and names those faces for font boxes. The registration sits in a
 * call_once, so a second caller, on whatever thread, finds it done.
 */
#include "player/richtext/korean_fonts.h"

#include <QFont>
#include <QStringList>

#include <mutex>

namespace halvio {

void InstallKoreanFontSubstitutions() {
    static std::once_flag once;
    std::call_once(once, [] {
        const QStringList gothic{"NanumGothic", "NanumBarunGothic", "NanumSquare"};
        // Within a list the order is the order of preference: a serif face falls back to gothic
        // only when NanumMyeongjo is absent.
        const QStringList serif{"NanumMyeongjo", "NanumGothic"};
        const QStringList fixed{"NanumGothicCoding", "NanumGothic"};
        const struct {
            const char* face;
            const QStringList& families;
        } table[] = {
            {"굴림", gothic},  {"Gulim", gothic},    {"돋움", gothic},  {"Dotum", gothic},
            {"바탕", serif},   {"Batang", serif},    {"궁서", serif},   {"Gungsuh", serif},
            {"굴림체", fixed}, {"GulimChe", fixed},  {"돋움체", fixed}, {"DotumChe", fixed},
            {"바탕체", serif}, {"BatangChe", serif}, {"궁서체", serif}, {"GungsuhChe", serif},
        };
        for (const auto& entry : table)
            QFont::insertSubstitutions(QString::fromUtf8(entry.face), entry.families);
    });
}

QStringList KoreanFontFaces() {
    return {"굴림", "굴림체", "궁서", "궁서체", "돋움", "돋움체", "바탕", "바탕체"};
}

}  // namespace halvio
