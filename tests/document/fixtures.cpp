/*
 * Builds draw objects and PNG files for the document tests. MakeFilledObject asks the factory for
 * an object, fills the record that all kinds share, then probes for three derived types and fills
 * their own data. The kind number is mixed into several fields, so records of two kinds differ.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/codepage.h"
#include "player/document/object_factory.h"
#include "player/document/polyline_object.h"
#include "player/document/quiz_object.h"
#include "player/document/text_object.h"

namespace halvio::test {

std::unique_ptr<CDrawObject> MakeFilledObject(int kind) {
    std::unique_ptr<CDrawObject> object = CreateDrawObject(kind);
    // A kind the factory does not know comes back as null, so callers that pass such a kind must
    // check the result.
    if (!object) return nullptr;
    ObjectRecord& r = object->record();
    r.reservedA = 7 + kind;
    r.fillColor = 0x00112233 + kind;
    r.lineColor = -1;
    r.lineWidth = 3;
    r.reservedB = -9;
    r.rect = {10 + kind, -20, 300, 400 + kind};
    r.fileName = Utf8ToCp949("그림\\사진" + std::to_string(kind) + ".jpg");
    r.name = Utf8ToCp949("개체 " + std::to_string(kind));
    r.link = "http://example.com/" + std::to_string(kind);
    r.linkReserved = {11, 12};
    r.linkWidth = 640;
    r.linkHeight = 480;
    r.lineStyle = 2;
    r.pageLink = 5;
    // The tail is built with an explicit length of 5, which keeps its leading null: the RTF text
    // therefore holds a null in its middle.
    if (auto* text = dynamic_cast<CTextObject*>(object.get()))
        text->SetRtf(Utf8ToCp949("{\\rtf1\\ansi 한글 텍스트}") + std::string("\0tail", 5));
    if (auto* line = dynamic_cast<CPolylineObject*>(object.get())) {
        line->SetScales(10, 20);
        line->SetPoints({{1, 2}, {-3, 4}, {50, 60}});
    }
    if (auto* quiz = dynamic_cast<CQuizObject*>(object.get())) {
        QuizData q;
        q.correct = {0, 1, 0, 1, 0};
        q.trueFalse = 1;
        q.choiceCode = 1;
        q.questionKind = 2;
        q.explanation = Utf8ToCp949("해설입니다");
        q.question = Utf8ToCp949("질문은?");
        q.answers = {"a", "", Utf8ToCp949("답"), "d"};
        q.choices = {"1", "2", Utf8ToCp949("셋"), "4", ""};
        quiz->SetQuiz(q);
    }
    return object;
}

void WritePicture(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

}  // namespace halvio::test
