/*
 * Reads and writes a question behind the common record, with Load and Save going through the same
 * fields in the same order. Nothing in the record names a field, so a change to one order must be
 * made in the other.
 */
#include "player/document/quiz_object.h"

#include "player/document/byte_reader.h"
#include "player/document/byte_writer.h"

namespace halvio {

CQuizObject::CQuizObject() : CDrawObject(ObjectKind::Quiz) {}

bool CQuizObject::Load(ByteReader& in, const LoadContext& ctx) {
    if (!CDrawObject::Load(in, ctx)) return false;
    // Filled aside and moved in only when complete: a failed load leaves the previous question as
    // it was.
    QuizData q;
    for (std::int32_t& flag : q.correct) flag = in.ReadInt32();
    q.trueFalse = in.ReadInt32();
    q.choiceCode = in.ReadInt32();
    q.questionKind = in.ReadInt32();
    bool ok = in.ReadCountedText(&q.explanation, kQuizTextMaxBytes) &&
              in.ReadCountedText(&q.question, kQuizTextMaxBytes);
    // Once ok is false the remaining turns of both loops read nothing.
    for (std::string& answer : q.answers) ok = ok && in.ReadCountedText(&answer, kQuizTextMaxBytes);
    for (std::string& choice : q.choices) ok = ok && in.ReadCountedText(&choice, kQuizTextMaxBytes);
    if (!ok) return false;
    quiz_ = std::move(q);
    return true;
}

void CQuizObject::Save(ByteWriter& out, double lectureVersion) const {
    CDrawObject::Save(out, lectureVersion);
    for (std::int32_t flag : quiz_.correct) out.WriteInt32(flag);
    out.WriteInt32(quiz_.trueFalse);
    out.WriteInt32(quiz_.choiceCode);
    out.WriteInt32(quiz_.questionKind);
    out.WriteCountedTextWithZero(quiz_.explanation, kQuizTextMaxBytes);
    out.WriteCountedTextWithZero(quiz_.question, kQuizTextMaxBytes);
    // All four answers and five choices are written whatever the question kind or choice code,
    // because Load expects them all.
    for (const std::string& answer : quiz_.answers) out.WriteCountedTextWithZero(answer, kQuizTextMaxBytes);
    for (const std::string& choice : quiz_.choices) out.WriteCountedTextWithZero(choice, kQuizTextMaxBytes);
}

}  // namespace halvio
