#pragma once

// A quiz object's question, as stored after its common record. Texts are CP949 bytes.

#include <array>
#include <cstdint>
#include <string>

namespace halvio {

// Quiz texts count their terminating zero and are at most this long with it.
inline constexpr std::size_t kQuizTextMaxBytes = 2048;

struct QuizData {
    std::array<std::int32_t, 5> correct{0, 0, 0, 0, 0};  // per choice: 1 = must be checked
    std::int32_t trueFalse = 0;                          // 1: O is correct, 0: X is correct
    std::int32_t choiceCode = 0;                         // 0: five choices, 1: four, 2: three
    std::int32_t questionKind = 0;                       // 0: multiple choice, 1: short answer, 2: true/false
    std::string explanation;                             // shown after a correct answer
    std::string question;
    std::array<std::string, 4> answers;  // accepted short answers; empty ones are ignored
    std::array<std::string, 5> choices;

    friend bool operator==(const QuizData&, const QuizData&) = default;
};

}  // namespace halvio
