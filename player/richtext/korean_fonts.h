#pragma once

// Lectures name the Korean faces of their authoring machines ("굴림", "돋움", "바탕", "궁서" and
// their Latin and fixed-pitch forms). They map to the Nanum families installed here through font
// substitutions, so text keeps its Korean glyphs and roughly its look: gothic faces to NanumGothic,
// serif and brush faces to NanumMyeongjo, fixed-pitch faces to NanumGothicCoding.

#include <QStringList>

namespace halvio {

// Call once, after the Qt application object exists and before text is laid out. Repeated calls
// change nothing.
void InstallKoreanFontSubstitutions();
// The Korean names of those faces ("굴림", "돋움", ...): font boxes offer them beside the installed
// families, so that a note keeps the face a Korean word processor knows.
QStringList KoreanFontFaces();

}  // namespace halvio
