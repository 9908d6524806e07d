#pragma once

// What the scripted editor (memo_typist) types: letters in lines of 37.

#include <QString>

namespace halvio::test {

inline QChar TypistKey(int i) { return i % 38 == 37 ? QChar('\n') : QChar('a' + (i * 7) % 26); }

inline QString TypistText(int n) {
    QString text;
    for (int i = 0; i < n; ++i) text += TypistKey(i);
    return text;
}

}  // namespace halvio::test
