/*
 * Runs the thumbnail strip on a document of 10,000 pages to check that it draws little more than
 * what is in view, keeps its cache within bounds and reports a clicked page. The fixture writes
 * one real page and opens the document; the test hands that document to the strip's model. Drawing
 * finishes later, through the event loop, so the checks on drawn pages first wait until nothing is
 * pending.
 */
#include "player/app/thumbnail_strip.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "platform/message_sink.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/rect_object.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;

// 10,000 pages, of which the first holds a red rectangle (the rest are missing: empty pages).
class ThumbnailStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        PageFileWriter page;
        page.Add<CPageObject>();
        auto& rect = page.Add<CRectObject>("00:00:01.0");
        rect.record().rect = {0, 0, 800, 600};
        // The low byte is red, so 0x0000FF must come out as Qt::red; the rectangle fills the whole
        // 800 by 600 page.
        rect.record().fillColor = 0x0000FF;
        ASSERT_TRUE(page.WriteTo(dir_.filePath("page1.qvo")));
        LectureState lecture;
        lecture.version = kLargestSupportedLectureVersion;
        CollectedMessages messages;
        doc_.OpenPages(dir_.path(), kPages, lecture, &messages);
        strip_.resize(200, 600);
        strip_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip_));
    }
    static constexpr int kPages = 10000;
    QTemporaryDir dir_;
    // Declared before the strip, so it outlives the model that is given its address.
    CHalvioPlayerDoc doc_;
    CThumbnailStrip strip_;
};

TEST_F(ThumbnailStripTest, DrawsOnlyThePagesInViewAndKeepsTheCacheBounded) {
    CThumbnailModel* model = strip_.thumbnails();
    model->SetDocument(&doc_, 800, 600);
    EXPECT_EQ(model->rowCount(), kPages);
    // Nothing is pending before the first paint either, hence the demand for a drawn page.
    ASSERT_TRUE(test::WaitUntil([&] { return model->pagesDrawn() > 0 && !model->hasPending(); }, 10s));
    // A strip 600 pixels high shows a handful of pages of 120.
    EXPECT_LE(model->pagesDrawn(), 8);
    const QPixmap first = model->data(model->index(0), Qt::DecorationRole).value<QPixmap>();
    ASSERT_EQ(first.size(), model->thumbnailSize());
    EXPECT_EQ(first.toImage().pixelColor(first.width() / 2, first.height() / 2), QColor(Qt::red));

    // Through the whole lecture: what is kept stays within the cache's bound.
    QScrollBar* bar = strip_.verticalScrollBar();
    // Steps of a fortieth make 41 stops; at 8 pages each, fewer than 328 may be drawn.
    for (int v = 0; v <= bar->maximum(); v += bar->maximum() / 40) {
        bar->setValue(v);
        ASSERT_TRUE(test::WaitUntil([&] { return !model->hasPending(); }, 10s));
    }
    EXPECT_LE(model->cachedBytes(), CThumbnailModel::kCacheBytes);
    EXPECT_LT(model->pagesDrawn(), 41 * 8);

    QSignalSpy chosen(&strip_, &CThumbnailStrip::pageChosen);
    bar->setValue(0);
    QTest::mouseClick(strip_.viewport(), Qt::LeftButton, {}, strip_.visualRect(model->index(1)).center());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 1);

    model->Clear();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->cachedPages(), 0);
}

}  // namespace
}  // namespace halvio
