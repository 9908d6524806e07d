#pragma once

// A question on the lecture's timeline: draws nothing, is never hit; when its row fires the
// lecture waits until the question is answered.

#include "player/document/draw_object.h"
#include "player/document/quiz_data.h"

namespace halvio {

class CQuizObject : public CDrawObject {
public:
    CQuizObject();

    const QuizData& quiz() const { return quiz_; }
    void SetQuiz(QuizData quiz) { quiz_ = std::move(quiz); }

    // Own data: 5 correct flags, the true/false answer, the choice count code, the question kind
    // (int32 each), then the explanation, the question, 4 answers and 5 choices, each an int32
    // length counting a terminating zero (at most kQuizTextMaxBytes) and the bytes.
    bool Load(ByteReader& in, const LoadContext& ctx) override;
    void Save(ByteWriter& out, double lectureVersion) const override;

private:
    QuizData quiz_;
};

}  // namespace halvio
