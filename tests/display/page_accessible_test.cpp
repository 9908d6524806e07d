/*
 * Checks what a screen reader is told about a lecture page: the view reads as a document and the
 * objects due at the playing time read as its children. A test writes a page file, opens it
 * through the document and moves the clock by hand in a fake frame, which the view reads its state
 * from. After each repaint the accessibility tree is queried again and flattened into plain values
 * to compare. The fixture ties view, document and frame together by raw pointers, so the order of
 * setup and teardown matters.
 */
#include "player/display/page_accessible.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "player/display/qv_display_form_view.h"
#include "player/display/web_profiles.h"
#include "player/document/halvio_player_doc.h"
#include "player/document/image_object.h"
#include "player/document/page_file_writer.h"
#include "player/document/page_object.h"
#include "player/document/rect_object.h"
#include "player/document/text_object.h"
#include "player/document/web_object.h"
#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;

// Stands in for both the state source and the action target, so a page selected through it shows
// up in the next state the view reads.
struct Frame : IViewState, IViewActions {
    ViewState state;
    ViewState CurrentViewState() const override { return state; }
    void ShowZoom(const QString&) override {}
    void SuspendForLink() override {}
    void ResumeAfterLink() override {}
    void SelectPage(int index) override { state.currentPage = index; }
};

struct Child {
    QAccessible::Role role;
    QString name;
    QString description;
    friend bool operator==(const Child&, const Child&) = default;
};

// GoogleTest finds this by argument lookup and prints readable fields when two child lists differ;
// the role appears as its enum number.
void PrintTo(const Child& c, std::ostream* os) {
    *os << "{" << int(c.role) << ", " << c.name.toStdString() << ", " << c.description.toStdString() << "}";
}

class PageAccessibleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        InstallPageAccessibility();
        QAccessible::setActive(true);  // as when a screen reader listens
        view_ = std::make_unique<CQVDisplayFormView>();
        doc_.SetChildWindowFactory(view_.get());
        view_->SetDocument(&doc_);
        view_->SetViewState(&frame_);
        view_->SetViewActions(&frame_);
        view_->resize(820, 620);
        view_->show();
        ASSERT_TRUE(
            test::WaitUntil([&] { return view_->windowHandle() && view_->windowHandle()->isExposed(); }, 5s));
    }
    // Pages go while the view that made their child windows still exists, and the factory pointer
    // is cleared before that view is destroyed. Deferred deletes are flushed by hand because no
    // event loop runs afterwards to do it.
    void TearDown() override {
        doc_.ClearPages();
        doc_.SetChildWindowFactory(nullptr);
        view_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QAccessible::setActive(false);
    }

    // The document does not fill in the frame, so the version and folder given to it are repeated
    // in the frame's state.
    void Open(PageFileWriter& page) {
        ASSERT_TRUE(page.WriteTo(dir_.filePath(CHalvioPlayerDoc::PageFileName(1))));
        LectureState lecture;
        lecture.version = 1.15;
        doc_.OpenPages(dir_.path(), 1, lecture);
        frame_.state.lectureOpen = true;
        frame_.state.lectureVersion = 1.15;
        frame_.state.lectureFolder = dir_.path();
        view_->RecalcZoom();
    }
    // A repaint, as the engine asks for one after the clock moved.
    void PlayAt(int ms) {
        frame_.state.playing = true;
        frame_.state.positionMs = ms;
        view_->RepaintNow();
        QCoreApplication::processEvents();
    }
    std::vector<Child> Children() const {
        std::vector<Child> children;
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(view_.get());
        for (int i = 0; i < page->childCount(); ++i) {
            QAccessibleInterface* child = page->child(i);
            // Page objects are told apart by having no QObject behind their interface.
            if (child->object() != nullptr) continue;  // the scroll area's own parts
            children.push_back(
                {child->role(), child->text(QAccessible::Name), child->text(QAccessible::Description)});
        }
        return children;
    }

    CWebProfiles web_;  // outlives the view and the web object's browser
    QTemporaryDir dir_;
    CHalvioPlayerDoc doc_;
    Frame frame_;
    std::unique_ptr<CQVDisplayFormView> view_;
};

TEST_F(PageAccessibleTest, APageReadsAsADocumentOfItsDueObjects) {
    PageFileWriter page;
    page.Add<CPageObject>();
    // The \v group is hidden text and must not be read: the expected name is the words on either
    // side of it, without the paragraph end.
    page.Add<CTextObject>("00:00:01.0")
        .SetRtf(Utf8ToCp949("{\\rtf1\\ansi\\ansicpg949 태양은 {\\v 숨은 }별입니다.\\par}"));
    // The name read out drops the folder, giving sun.png.
    page.Add<CImageObject>("00:00:02.0").record().fileName = "pics\\sun.png";
    page.Add<CRectObject>("00:00:03.0");  // a frame: decoration, not read
    page.Add<CRectObject>("00:00:04.0").record().link = "http://example.org/sun";
    page.Add<CWebObject>("00:00:05.0").record().fileName = "moon.html";
    page.Add<CImageObject>("00:00:09.0").record().fileName = "later.png";
    Open(page);

    // Kept for the whole test, so the later description checks also show that one interface
    // follows state changes.
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(view_.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->role(), QAccessible::Document);
    EXPECT_EQ(view->text(QAccessible::Name), "강의 화면");

    // 5.5 s lies between the web object at 5 s and the last picture at 9 s, so that picture must
    // be missing.
    PlayAt(5500);
    // Page index 0 reads as page 1, and 5500 ms is cut to whole seconds, not rounded up to 6.
    EXPECT_EQ(view->text(QAccessible::Description), "1쪽, 00:00:05");
    const std::vector<Child> expected = {
        {QAccessible::StaticText, "태양은 별입니다.", ""},
        {QAccessible::Graphic, "sun.png", ""},
        {QAccessible::Link, "http://example.org/sun", "http://example.org/sun"},
        {QAccessible::WebDocument, "moon.html", ""},
    };
    EXPECT_EQ(Children(), expected);

    // The next row falls due: a client reading again finds it.
    PlayAt(9000);
    std::vector<Child> later = expected;
    later.push_back({QAccessible::Graphic, "later.png", ""});
    EXPECT_EQ(Children(), later);

    // A closed lecture has no objects to read.
    frame_.state.lectureOpen = false;
    doc_.ClearPages();
    view_->RepaintNow();
    EXPECT_EQ(Children(), std::vector<Child>());
    EXPECT_EQ(view->text(QAccessible::Description), "강의가 열려 있지 않습니다");
}

}  // namespace
}  // namespace halvio
