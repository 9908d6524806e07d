#pragma once

// Objects and folders for the document tests, made with the project's own writers.

#include <QString>

#include <memory>

#include "player/document/draw_object.h"

namespace halvio::test {

// Every kind code that makes an object.
inline constexpr int kObjectKinds[] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16};

// An object of the kind with every field of its record and own data set to a value unlike its
// default (texts in Korean where they are texts for people), distinct per kind.
std::unique_ptr<CDrawObject> MakeFilledObject(int kind);

// Writes a PNG of that pixel size.
void WritePicture(const QString& path, int width, int height);

}  // namespace halvio::test
