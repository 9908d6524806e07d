/*
 * Checks how drawing objects are made from a kind code, written with Save and read back with Load
 * at different lecture versions. The version decides which optional fields a record holds, so
 * writer and reader must be given the same one. Some tests send filled objects through RoundTrip;
 * others build the bytes by hand, so that a mistake shared by Save and Load cannot hide. The rest
 * cover cut or impossible lengths, the linked page, and loading a GIF object with no window
 * factory.
 */
#include "player/document/draw_object.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "platform/codepage.h"
#include "player/document/byte_reader.h"
#include "player/document/byte_writer.h"
#include "player/document/gif_object.h"
#include "player/document/object_factory.h"
#include "player/document/polyline_object.h"
#include "player/document/quiz_object.h"
#include "player/document/text_object.h"

namespace halvio {
namespace {

// Different codes may share a display name, as 7 and 11 or 10 and 13 do, so the kind is compared
// as well as the name.
TEST(ObjectFactory, MakesTheClassOfEachKindWithItsDisplayName) {
    struct Case {
        int code;
        const char* name;
        int property;
    };
    const Case cases[] = {
        {1, "문장", 0},        {2, "선", 0},        {3, "원", 0},          {5, "사각형", 0},
        {6, "새 페이지", 0},   {7, "이미지", 0},    {8, "동영상", -1},     {9, "연속선", 0},
        {10, "플레쉬", -1},    {11, "이미지", 0},   {12, "하이퍼링크", 0}, {13, "플레쉬", -1},
        {15, "GIF 이미지", 0}, {16, "문제풀이", 0},
    };
    for (const Case& c : cases) {
        const auto object = CreateDrawObject(c.code);
        ASSERT_TRUE(object) << c.code;
        EXPECT_EQ(static_cast<int>(object->kind()), c.code);
        // The record holds its name as CP949 bytes while the table is UTF-8, hence the conversion
        // before comparing.
        EXPECT_EQ(Cp949ToUtf8(object->record().name), c.name) << c.code;
        EXPECT_EQ(DisplayName(object->kind()), QString::fromUtf8(c.name));
        EXPECT_EQ(object->Property(), c.property) << c.code;
        // Defaults before reading.
        const ObjectRecord& r = object->record();
        EXPECT_EQ(r.reservedA, 1);
        EXPECT_EQ(r.fillColor, -1);
        EXPECT_EQ(r.lineColor, 0);
        EXPECT_EQ(r.rect, PageRect{});
        EXPECT_EQ(object->HitTest(DrawContext{}, 0, 0), 0);
    }
    // 4 and 14 are gaps inside the range of codes, 0 and 17 lie just outside it. Each gives a null
    // object, which callers must test for.
    for (int code : {0, 4, 14, 17, -1, INT32_MIN, INT32_MAX}) EXPECT_FALSE(CreateDrawObject(code)) << code;
    // Subclasses are what the hierarchy says.
    EXPECT_TRUE(dynamic_cast<CRectObject*>(CreateDrawObject(1).get()));
}

// The bytes of a common record with its defaults (a page object has nothing else).
QByteArray CommonRecord(double version) {
    ByteWriter out;
    // With no data of its own, kind 6 leaves just the common fields, so a test can append another
    // kind's data to these bytes.
    CreateDrawObject(6)->Save(out, version);
    return out.take();
}

// Writes with Save at a lecture version, reads back with Load at the same version.
std::unique_ptr<CDrawObject> RoundTrip(const CDrawObject& object, double version,
                                       QByteArray* bytes = nullptr) {
    ByteWriter out;
    object.Save(out, version);
    // The record does not contain its kind, so the right class has to be made before Load can read
    // the bytes.
    auto back = CreateDrawObject(static_cast<int>(object.kind()));
    ByteReader in(out.bytes());
    // The ASSERT macros return without a value and cannot be used in a function that returns one,
    // so a failure here is recorded and the run goes on.
    EXPECT_TRUE(back->Load(in, LoadContext{version, {}, nullptr}));
    EXPECT_EQ(in.remaining(), 0u) << "Load read less than Save wrote";
    if (bytes) *bytes = out.bytes();
    return back;
}

TEST(DrawObject, EveryKindRoundTripsAtEveryRecordThreshold) {
    // Each threshold appears as itself and as a value just above it, because a field is present
    // strictly above its threshold. 0.5 lies below all of them.
    const double versions[] = {0.5, 0.7, 0.71, 0.85, 0.86, 1.08, 1.085, 1.09, 1.1, 1.15};
    for (int kind : test::kObjectKinds) {
        const auto original = test::MakeFilledObject(kind);
        for (double v : versions) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " version " << v);
            const auto back = RoundTrip(*original, v);
            // Load leaves a field that the version lacks at its default, so the expected record is
            // the original with those fields reset. At 0.86, for example, the link and its four
            // values survive while the line style and page link fall back.
            ObjectRecord expected = original->record();
            const ObjectRecord defaults;
            if (!(v > 0.7)) expected.link = defaults.link;
            if (!(v > 0.85)) {
                expected.linkReserved = defaults.linkReserved;
                expected.linkWidth = defaults.linkWidth;
                expected.linkHeight = defaults.linkHeight;
            }
            if (!(v > 1.08)) expected.lineStyle = defaults.lineStyle;
            if (!(v > 1.09)) expected.pageLink = defaults.pageLink;
            EXPECT_EQ(back->record(), expected);
            if (auto* text = dynamic_cast<const CTextObject*>(original.get())) {
                EXPECT_EQ(dynamic_cast<const CTextObject&>(*back).rtf(), text->rtf());
            }
            if (auto* line = dynamic_cast<const CPolylineObject*>(original.get())) {
                const auto& got = dynamic_cast<const CPolylineObject&>(*back);
                EXPECT_EQ(got.points(), line->points());
                // The two scales differ, so swapping them in either Save or Load would show.
                EXPECT_EQ(got.scaleA(), 10);
                EXPECT_EQ(got.scaleB(), 20);
            }
            if (auto* quiz = dynamic_cast<const CQuizObject*>(original.get())) {
                EXPECT_EQ(dynamic_cast<const CQuizObject&>(*back).quiz(), quiz->quiz());
            }
        }
    }
}

// Save adds each optional field exactly above its threshold: the link (a text) above 0.7, the four
// link values above 0.85, the line style above 1.08, the page link above 1.09.
TEST(DrawObject, SaveWritesEachOptionalFieldAboveItsThreshold) {
    const auto object = test::MakeFilledObject(5);
    // A text is stored as a 4-byte length followed by its bytes.
    const int link = 4 + static_cast<int>(object->record().link.size());
    // The extra sizes are cumulative: four 4-byte link values add 16, the line style 4 and the
    // page link 4. A 10-byte link would give 14 at 0.705 and 38 at 1.15.
    const std::pair<double, int> steps[] = {{0.7, 0},           {0.705, link},      {0.85, link},
                                            {0.855, link + 16}, {1.08, link + 16},  {1.085, link + 20},
                                            {1.09, link + 20},  {1.095, link + 24}, {1.15, link + 24}};
    // 0.5 is below every threshold, so the difference in size is made up of optional fields alone.
    ByteWriter base;
    object->Save(base, 0.5);
    for (const auto& [version, extra] : steps) {
        ByteWriter out;
        object->Save(out, version);
        EXPECT_EQ(out.bytes().size() - base.bytes().size(), extra) << version;
    }
}

// The page a click shows: only in lectures that carry page links, and only for a link above 0.
TEST(DrawObject, LinkedPageNeedsAVersionAboveOnePointZeroNineAndAPositiveLink) {
    struct Case {
        double version;
        int pageLink;
        int linked;
    };
    // At exactly 1.09 a page link of 3 is ignored, and at 1.095 it counts. Zero and negative links
    // give 0 even at 1.15.
    const Case cases[] = {{1.09, 3, 0}, {1.095, 3, 3}, {1.15, 1, 1}, {1.15, 0, 0}, {1.15, -2, 0}};
    const auto object = test::MakeFilledObject(5);
    for (const Case& c : cases) {
        object->record().pageLink = c.pageLink;
        EXPECT_EQ(object->LinkedPage(c.version), c.linked) << c.version << " " << c.pageLink;
    }
}

// The common record and each kind's own data written out by hand.
TEST(DrawObject, ReadsTheRecordLayoutByHand) {
    ByteWriter b;
    // In order: reservedA, fill colour, line colour, line width, one value this test does not
    // check, then the four numbers of the rectangle.
    for (int v : {2, 0x0000FF, -1, 4, 0, 1, 2, 3, 4}) b.WriteInt32(v);
    // The explicit size is needed because a string built from the literal alone would stop at the
    // first zero. Here it is 4 length bytes plus 5 characters.
    b.WriteBytes(
        std::string("\x05\0\0\0"
                    "a.jpg",
                    9));
    // All 6 counted bytes are consumed although the name keeps only two; otherwise the fields
    // after it would be read out of step.
    b.WriteBytes(
        std::string("\x06\0\0\0"
                    "ab\0cde",
                    10));                        // the name ends at its zero
    b.WriteBytes(std::string("\x00\0\0\0", 4));  // empty link
    // Two reserved link values, the link width and height, the line style and the page link, all
    // present because the load version is 1.15.
    for (int v : {8, 9, 300, 200, 3, 7}) b.WriteInt32(v);
    // Polyline own data: count, scales, points.
    for (int v : {2, 10, 10, 10, 10, 50, 50}) b.WriteInt32(v);
    CPolylineObject line;
    ByteReader in(b.bytes());
    ASSERT_TRUE(line.Load(in, LoadContext{1.15, {}, nullptr}));
    const ObjectRecord& r = line.record();
    EXPECT_EQ(r.reservedA, 2);
    EXPECT_EQ(r.fillColor, 0xFF);
    EXPECT_EQ(r.lineColor, -1);
    EXPECT_EQ(r.lineWidth, 4);
    EXPECT_EQ(r.rect, (PageRect{1, 2, 3, 4}));
    EXPECT_EQ(r.fileName, "a.jpg");
    EXPECT_EQ(r.name, "ab");
    EXPECT_EQ(r.link, "");
    EXPECT_EQ(r.linkReserved[1], 9);
    EXPECT_EQ(r.linkWidth, 300);
    EXPECT_EQ(r.linkHeight, 200);
    EXPECT_EQ(r.lineStyle, 3);
    EXPECT_EQ(r.pageLink, 7);
    EXPECT_EQ(line.points(), (std::vector<QPoint>{{10, 10}, {50, 50}}));
    EXPECT_EQ(in.remaining(), 0u);

    // Quiz texts count their terminating zero.
    QByteArray quizBytes = CommonRecord(0.5);
    ByteWriter own;
    // Five flags for the correct answers, then trueFalse, choiceCode and one value that is not
    // checked here.
    for (int v : {1, 0, 0, 0, 1, 1, 2, 0}) own.WriteInt32(v);
    // The length 3 covers both letters and the zero, and the loaded text drops the zero. The
    // explanation comes before the question.
    own.WriteBytes(
        std::string("\x03\0\0\0"
                    "ok\0",
                    7));
    own.WriteBytes(
        std::string("\x02\0\0\0"
                    "Q\0",
                    6));
    // The remaining nine texts are empty, which still takes a length of 1 and the zero itself.
    for (int i = 0; i < 9; ++i) own.WriteBytes(std::string("\x01\0\0\0\0", 5));
    quizBytes += own.bytes();
    CQuizObject quiz;
    ByteReader qin(quizBytes);
    ASSERT_TRUE(quiz.Load(qin, LoadContext{0.5, {}, nullptr}));
    EXPECT_EQ(quiz.quiz().correct, (std::array<std::int32_t, 5>{1, 0, 0, 0, 1}));
    EXPECT_EQ(quiz.quiz().trueFalse, 1);
    EXPECT_EQ(quiz.quiz().choiceCode, 2);
    EXPECT_EQ(quiz.quiz().explanation, "ok");
    EXPECT_EQ(quiz.quiz().question, "Q");
    EXPECT_EQ(qin.remaining(), 0u);
}

TEST(DrawObject, LengthsAndCountsTheBytesCannotHoldAreMalformed) {
    // The record of each kind cut at every byte fails to load, never reads past its bytes.
    for (int kind : test::kObjectKinds) {
        ByteWriter out;
        test::MakeFilledObject(kind)->Save(out, 1.15);
        const QByteArray full = out.bytes();
        // The loop stops one short of the full size, so even a record missing just its last byte
        // must be refused.
        for (qsizetype n = 0; n < full.size(); ++n) {
            const QByteArray cut = full.left(n);
            ByteReader in(cut.constData(), static_cast<std::size_t>(cut.size()));
            auto object = CreateDrawObject(kind);
            EXPECT_FALSE(object->Load(in, LoadContext{1.15, {}, nullptr})) << kind << " at " << n;
        }
    }

    // A common record followed by the given own data.
    auto ownData = [](std::initializer_list<std::int32_t> values) {
        ByteWriter tail;
        for (std::int32_t v : values) tail.WriteInt32(v);
        // The common part is written at 1.15, the version the cases load with, so the own data
        // starts where Load expects it.
        return CommonRecord(1.15) + tail.bytes();
    };
    struct Case {
        int kind;
        std::initializer_list<std::int32_t> own;
        bool ok;
    };
    // For kind 9 the numbers are a count, two scales and then x and y of each point; for kind 1
    // the single number is the text length. A count of 2 needs 16 bytes of points and finds 8. A
    // negative text length fails, unlike a negative point count.
    const Case cases[] = {
        {9, {0, 1, 1}, true},
        {9, {-4, 1, 1}, true},  // a negative point count reads no points
        {9, {1, 1, 1, 5, 6}, true},
        {9, {2, 1, 1, 5, 6}, false},  // two points, bytes for one
        {9, {INT32_MAX, 1, 1}, false},
        {1, {0}, true},
        {1, {-1}, false},
        {1, {INT32_MAX}, false},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = ownData(c.own);
        ByteReader in(bytes);
        auto object = CreateDrawObject(c.kind);
        EXPECT_EQ(object->Load(in, LoadContext{1.15, {}, nullptr}), c.ok) << c.kind << " " << *c.own.begin();
    }

    // Quiz texts longer than 2048 bytes with their zero are malformed.
    for (const auto& [length, ok] : {std::pair{2047, true}, std::pair{2048, false}}) {
        // Save would cut the text; it is written by hand.
        const std::string question(static_cast<std::size_t>(length), 'q');
        ByteWriter out;
        const QByteArray common = CommonRecord(1.15);
        out.WriteBytes(std::string_view(common.constData(), static_cast<std::size_t>(common.size())));
        // Eight zero numbers and an empty explanation lead up to the question, the text under
        // test.
        for (int i = 0; i < 8; ++i) out.WriteInt32(0);
        out.WriteBytes(std::string("\x01\0\0\0\0", 5));
        // The stored length includes the zero: 2047 characters give 2048, which is still accepted,
        // and 2048 give 2049, which is not.
        out.WriteInt32(length + 1);
        out.WriteBytes(question);
        out.WriteZeros(1);
        for (int i = 0; i < 9; ++i) out.WriteBytes(std::string("\x01\0\0\0\0", 5));
        CQuizObject quiz;
        ByteReader in(out.bytes());
        EXPECT_EQ(quiz.Load(in, LoadContext{1.15, {}, nullptr}), ok) << length;
        if (ok) {
            EXPECT_EQ(quiz.quiz().question.size(), 2047u);
        }
    }
}

TEST(DrawObject, TheNameReadReplacesTheDisplayName) {
    auto object = CreateDrawObject(5);
    // A new object already carries its kind's display name, so the empty name read back shows that
    // Load overwrites it even with nothing.
    object->record().name.clear();
    const auto back = RoundTrip(*object, 1.15);
    EXPECT_EQ(back->record().name, "");
    object->SetFillColor(0x123456);
    object->SetLineColor(-1);
    EXPECT_EQ(object->record().fillColor, 0x123456);
    EXPECT_EQ(object->record().lineColor, -1);
}

// Without a child window factory in the load context (tools, benchmarks) GIF objects load without
// a host.
TEST(GifObjectTest, LoadsWithoutAHostWhenNoViewExists) {
    CGifObject gif;
    // A rectangle other than the default makes the comparison below prove that the record was
    // really read.
    gif.record().rect = {1, 2, 3, 4};
    ByteWriter out;
    gif.Save(out, 1.15);
    const QByteArray record = out.take();
    ByteReader in(record);
    CGifObject loaded;
    // The null last member is the missing factory. Load still has to succeed, leaving host() null,
    // so code using a loaded GIF object must allow for that.
    ASSERT_TRUE(loaded.Load(in, LoadContext{1.15, QString(), nullptr}));
    EXPECT_EQ(loaded.record(), gif.record());
    EXPECT_EQ(loaded.host(), nullptr);
}

}  // namespace
}  // namespace halvio
