/*
 * Opens lectures made on disk and checks what the document then holds: event tables, page sizes,
 * picture paths, observer events and messages. PageFileWriter writes the pages into a temporary
 * lecture folder, and OpenPages reads page1.qvo up to the given count, with the format version and
 * the starting page size taken from the LectureState. The fixture owns folder, state and message
 * sink, while each test makes its own document. Row 0 of a table is the page record, so the
 * objects a test adds start at row 1.
 */
#include "player/document/halvio_player_doc.h"
#include "platform/message_sink.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "fixtures.h"
#include "platform/codepage.h"
#include "player/document/back_image_object.h"
#include "player/document/image_object.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/rect_object.h"

namespace halvio {
namespace {

// Keeps both notifications as text in one list, so that a test can compare their order as well as
// their number.
class RecordingObserver : public DocumentObserver {
public:
    void PageCountChanged(int pageCount) override { events.push_back("pages " + std::to_string(pageCount)); }
    void DocumentCleared() override { events.push_back("cleared"); }
    std::vector<std::string> events;
};

// Gives each test a fresh lecture folder inside a temporary directory, which leaves room beside
// the folder for files a lecture must not reach. A failed ASSERT in SetUp keeps the test body from
// running.
class HalvioPlayerDocTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.filePath("강의1");
        ASSERT_TRUE(QDir().mkpath(folder_));
        lecture_.version = 1.15;
    }
    // A page with its page record and `rects` rectangles.
    void WritePage(const QString& name, int rects) {
        PageFileWriter page;
        page.Add<CPageObject>();
        // The index fills a single seconds digit (00:00:00.0, 00:00:01.0 and so on), so rects has
        // to stay at 10 or below for the time to keep its form.
        for (int i = 0; i < rects; ++i) page.Add<CRectObject>("00:00:0" + std::to_string(i) + ".0");
        ASSERT_TRUE(page.WriteTo(folder_ + "/" + name));
    }

    QTemporaryDir dir_;
    QString folder_;
    LectureState lecture_;
    CollectedMessages messages_;
};

TEST_F(HalvioPlayerDocTest, OpensEveryPageAndGoesOnPastAMissingOne) {
    WritePage("page1.qvo", 2);
    WritePage("PAGE3.QVO", 1);   // made on a file system that ignores case
    WritePage("page01.qvo", 5);  // never looked for
    WritePage("page4.qvo", 7);   // beyond the page count
    CHalvioPlayerDoc doc;
    RecordingObserver observer;
    doc.SetObserver(&observer);
    EXPECT_EQ(doc.title(), "제목없음");
    doc.OpenPages(folder_, 3, lecture_, &messages_);

    // One event covers the whole opening and carries the requested count, although the second page
    // is missing.
    EXPECT_EQ(observer.events, std::vector<std::string>{"pages 3"});
    EXPECT_EQ(doc.pageCount(), 3);
    EXPECT_EQ(doc.lectureFolder(), folder_);
    EXPECT_EQ(doc.title(), "강의1");
    ASSERT_EQ(doc.eventListCount(), 3);
    // The page record and two rectangles make three rows. The missing page 2 still gets a table,
    // an empty one, so that index n goes on meaning page n + 1.
    EXPECT_EQ(doc.eventList(0)->rowCount(), 3);
    EXPECT_EQ(doc.eventList(1)->rowCount(), 0);
    EXPECT_EQ(doc.eventList(2)->rowCount(), 2);
    EXPECT_EQ(doc.eventList(3), nullptr);
    EXPECT_EQ(doc.eventList(-1), nullptr);
    EXPECT_EQ(doc.pageSize(3), nullptr);
    EXPECT_EQ(messages_.texts(),
              QStringList{QString("화일 %1/page2.qvo을(를) 열지 못하였습니다.").arg(folder_)});
    // Nothing is deleted; the player deletes what pageFiles() lists.
    EXPECT_EQ(doc.pageFiles(), (std::vector<QString>{folder_ + "/page1.qvo", folder_ + "/PAGE3.QVO"}));
    for (const char* name : {"page1.qvo", "PAGE3.QVO", "page01.qvo", "page4.qvo"})
        EXPECT_TRUE(QFileInfo::exists(folder_ + "/" + name)) << name;

    // Clearing must bring back what a new document shows, including the placeholder title checked
    // before the opening.
    doc.ClearPages();
    EXPECT_EQ(observer.events, (std::vector<std::string>{"pages 3", "cleared"}));
    EXPECT_EQ(doc.pageCount(), 0);
    EXPECT_EQ(doc.eventListCount(), 0);
    EXPECT_EQ(doc.pageSize(0), nullptr);
    EXPECT_EQ(doc.lectureFolder(), "");
    EXPECT_EQ(doc.title(), "제목없음");
}

TEST_F(HalvioPlayerDocTest, ZeroPagesMakeNoTables) {
    WritePage("page1.qvo", 1);
    CHalvioPlayerDoc doc;
    RecordingObserver observer;
    doc.SetObserver(&observer);
    // A negative count is taken as 0 and is still reported to the observer. page1.qvo exists, so
    // it is the count alone that keeps it from getting a table.
    for (int count : {0, -3}) {
        doc.OpenPages(folder_, count, lecture_, &messages_);
        EXPECT_EQ(doc.pageCount(), 0);
        EXPECT_EQ(doc.eventListCount(), 0);
        EXPECT_EQ(doc.pageSize(0), nullptr);
    }
    EXPECT_EQ(observer.events, (std::vector<std::string>{"pages 0", "pages 0"}));
    EXPECT_TRUE(messages_.texts().isEmpty());
}

TEST_F(HalvioPlayerDocTest, TheFirstBackgroundPictureCanEnlargeItsPage) {
    test::WritePicture(folder_ + "/Big.PNG", 1024, 768);
    test::WritePicture(folder_ + "/huge.png", 1300, 1000);
    test::WritePicture(folder_ + "/tall.png", 100, 900);
    // Writes a page whose objects are given as kind and picture name. In these cases kind 11 is
    // the one whose picture counts for the page size; 7 and 12 are the pictures that must not.
    auto pageWith = [&](const QString& name, std::initializer_list<std::pair<int, const char*>> objects) {
        PageFileWriter page;
        page.Add<CPageObject>();
        for (const auto& [kind, file] : objects) {
            auto object = test::MakeFilledObject(kind);
            object->record().fileName = Utf8ToCp949(file);
            page.Add(std::move(object), "00:00:01.0");
        }
        ASSERT_TRUE(page.WriteTo(folder_ + "/" + name));
    };
    // The name is matched without regard to case; a later background picture does not count.
    pageWith("page1.qvo", {{11, "big.png"}, {11, "huge.png"}});
    // A plain picture is no background picture.
    pageWith("page2.qvo", {{7, "huge.png"}, {12, "huge.png"}});
    // Only the larger side grows.
    pageWith("page3.qvo", {{11, "tall.png"}});
    // The first background picture counts even when its file is missing.
    pageWith("page4.qvo", {{11, "missing.png"}, {11, "huge.png"}});
    // A name that would leave the lecture folder is not followed.
    pageWith("page5.qvo", {{11, "..\\outside.png"}});
    // The picture exists and is larger than the page, so an unchanged 800 by 600 shows that the
    // name was refused rather than not found.
    test::WritePicture(dir_.filePath("outside.png"), 1500, 1500);

    CHalvioPlayerDoc doc;
    doc.OpenPages(folder_, 5, lecture_, &messages_);
    using Size = CHalvioPlayerDoc::PageSizeRecord;
    ASSERT_EQ(doc.eventListCount(), 5);
    EXPECT_EQ(*doc.pageSize(0), (Size{1024, 768}));
    EXPECT_EQ(*doc.pageSize(1), (Size{800, 600}));
    // Each side takes the larger value on its own: a page of 800 by 600 with a picture of 100 by
    // 900 becomes 800 by 900.
    EXPECT_EQ(*doc.pageSize(2), (Size{800, 900}));
    EXPECT_EQ(*doc.pageSize(3), (Size{800, 600}));
    EXPECT_EQ(*doc.pageSize(4), (Size{800, 600}));

    // The lecture's own page size is the start.
    lecture_.pageWidth = 1200;
    lecture_.pageHeight = 500;
    doc.OpenPages(folder_, 1, lecture_, &messages_);
    // The width stays 1200 because the picture has only 1024, while the height grows from 500 to
    // the picture's 768.
    EXPECT_EQ(*doc.pageSize(0), (Size{1200, 768}));
    EXPECT_TRUE(messages_.texts().isEmpty());
}

// Reading a page only keeps the names; opening finds every kind of picture, in nested folders and
// without regard to case, and a picture that is not there is simply not drawn.
TEST_F(HalvioPlayerDocTest, OpeningFindsThePicturesThePagesName) {
    ASSERT_TRUE(QDir().mkpath(folder_ + "/Images"));
    test::WritePicture(folder_ + "/Images/Back.PNG", 30, 20);
    test::WritePicture(folder_ + "/Images/그림.png", 10, 10);
    PageFileWriter first;
    first.Add<CPageObject>();
    const std::pair<int, const char*> pictures[] = {
        {11, "images\\back.png"}, {7, "IMAGES\\그림.PNG"}, {12, "Images/Back.PNG"}, {7, "images\\gone.png"}};
    for (const auto& [kind, file] : pictures) {
        auto object = test::MakeFilledObject(kind);
        // The record holds the name as CP949 bytes, so the Korean name has to be decoded before it
        // can match the file on disk.
        object->record().fileName = Utf8ToCp949(file);
        first.Add(std::move(object), "00:00:01.0");
    }
    ASSERT_TRUE(first.WriteTo(folder_ + "/page1.qvo"));
    PageFileWriter second;  // the same picture again, from another page
    second.Add<CPageObject>();
    second.Add<CImageObject>("00:00:02.0").record().fileName = "IMAGES\\BACK.PNG";
    ASSERT_TRUE(second.WriteTo(folder_ + "/page2.qvo"));

    CHalvioPlayerDoc doc;
    doc.OpenPages(folder_, 2, lecture_, &messages_);
    // The cast has to succeed for kinds 7, 11 and 12 alike, since all three keep their picture
    // through CImageObject.
    auto pictureOf = [&](int page, int row) {
        const auto* picture = dynamic_cast<const CImageObject*>(doc.eventList(page)->object(row));
        EXPECT_NE(picture, nullptr) << page << " " << row;
        return picture;
    };
    const QString back = folder_ + "/Images/Back.PNG";
    EXPECT_EQ(pictureOf(0, 1)->picturePath(), back);
    EXPECT_EQ(pictureOf(0, 2)->picturePath(), folder_ + "/Images/그림.png");
    EXPECT_EQ(pictureOf(0, 3)->picturePath(), back);
    EXPECT_EQ(pictureOf(0, 4)->picturePath(), "");
    EXPECT_EQ(pictureOf(1, 1)->picturePath(), back);
    EXPECT_EQ(pictureOf(0, 1)->image().Width(), 30);
    EXPECT_FALSE(pictureOf(0, 4)->image().IsLoaded());
    EXPECT_TRUE(messages_.texts().isEmpty());
}

TEST_F(HalvioPlayerDocTest, ObjectRecordsFollowTheLectureVersion) {
    PageFileWriter page(1.09);
    page.Add<CPageObject>();
    auto& rect = page.Add<CRectObject>("00:00:01.0");
    rect.record().lineStyle = 3;
    rect.record().pageLink = 4;  // not written at 1.09
    ASSERT_TRUE(page.WriteTo(folder_ + "/page1.qvo"));
    CHalvioPlayerDoc doc;
    lecture_.version = 1.09;
    // The reader learns the record layout from the lecture's version, so this must be the version
    // the page was written with; otherwise the two sides would disagree on which fields are
    // present.
    doc.OpenPages(folder_, 1, lecture_, &messages_);
    ASSERT_EQ(doc.eventList(0)->rowCount(), 2);
    EXPECT_EQ(doc.eventList(0)->object(1)->record().lineStyle, 3);
    // The 4 set above did not reach the file, so the field shows 0, while lineStyle, which 1.09
    // does carry, comes back.
    EXPECT_EQ(doc.eventList(0)->object(1)->record().pageLink, 0);
    EXPECT_TRUE(messages_.texts().isEmpty());
}

}  // namespace
}  // namespace halvio
