/*
 * Drives a memo toolbar with clicks, keys and direct calls, and checks both its own state and the
 * text in the editor below it. Each test starts from a shown splitter that holds the toolbar and a
 * blank memo view, joined to each other. Control runs both ways: a button, a box choice or a
 * posted message makes the toolbar format the selection, and a caret move makes the view send the
 * format back. Dialogs and questions take their answers from a script, so an answer must be queued
 * before the action that asks for it.
 */
#include "player/memo/qv_memo_toolbar_view.h"

#include "platform/messages.h"
#include "platform/ui/ui.h"
#include "player/memo/color_combo_box.h"
#include "player/memo/hover_button.h"
#include "player/memo/qv_memo_rich_view.h"
#include "player/richtext/korean_fonts.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <memory>
#include <set>
#include <vector>

#include "test_support.h"

namespace halvio {
namespace {

using T = CQVMemoToolbarView;

// The toolbar and the view belong to the splitter as its Qt children, so the two raw pointers are
// never deleted here and dangle once splitter_ is gone.
class MemoToolbarTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallKoreanFontSubstitutions();
        splitter_ = std::make_unique<QSplitter>(Qt::Vertical);
        toolbar_ = new CQVMemoToolbarView(splitter_.get());
        view_ = new CQVMemoRichView(splitter_.get());
        splitter_->addWidget(toolbar_);
        splitter_->addWidget(view_);
        // The two are joined first, then the memo is emptied and the toolbar reset, so a test
        // begins with no text and the default values: 굴림, size 10, left aligned, no bold.
        toolbar_->SetMemoView(view_);
        view_->NewMemo();
        toolbar_->ResetToolbar();
        splitter_->resize(900, 300);
        splitter_->setSizes({24, 276});
        splitter_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(splitter_.get()));
    }

    CHoverButton* Button(int id) const { return toolbar_->button(id); }
    QTextEdit* Editor() const { return view_->editor(); }

    // The text "alpha beta gamma" with "beta" selected.
    void SelectMiddleWord() {
        Editor()->setPlainText("alpha beta gamma");
        QTextCursor c(Editor()->document());
        // "beta" fills characters 6 to 9, so the anchor goes at 6 and the caret at 10, just past
        // its last letter. The editor shows no selection until setTextCursor hands it this cursor.
        c.setPosition(6);
        c.setPosition(10, QTextCursor::KeepAnchor);
        Editor()->setTextCursor(c);
    }
    // A cursor without a selection reports the format of the character before it. FormatAt(8)
    // therefore reads index 7, the e of beta, and FormatAt(3) reads index 2, the p of alpha;
    // position 6 would read the space ahead of beta.
    QTextCharFormat FormatAt(int position) const {
        QTextCursor c(Editor()->document());
        c.setPosition(position);
        return c.charFormat();
    }

    // Declared first and so destroyed last: the script is still there while the splitter and its
    // children are torn down.
    UiScript ui_;
    std::unique_ptr<QSplitter> splitter_;
    CQVMemoToolbarView* toolbar_ = nullptr;
    CQVMemoRichView* view_ = nullptr;
};

TEST_F(MemoToolbarTest, ControlsFitTheWidthAndTheCloseButtonAlwaysShows) {
    // Which controls show at each width: the thresholds are the first widths that fit.
    struct Case {
        int width;
        std::set<int> shown;
    };
    const std::set<int> files{T::kNewId, T::kOpenId, T::kSaveId};
    const std::set<int> edits{T::kCutId, T::kCopyId, T::kPasteId, T::kUndoId, T::kPrintId};
    auto with = [](std::set<int> a, std::initializer_list<std::set<int>> more) {
        for (const auto& m : more) a.insert(m.begin(), m.end());
        return a;
    };
    const std::set<int> aligns{T::kLeftId, T::kCenterId, T::kRightId};
    // Pairs such as 121 and 122, 233 and 234, or 680 and 681 stand on either side of a threshold,
    // so a shift of one pixel fails. 580 and 680 expect the same set, since the colour box has to
    // wait for 681.
    const std::vector<Case> cases{
        {121, {}},
        {122, files},
        {233, files},
        {234, with(files, {edits})},
        {385, with(files, {edits, {T::kFontNameId}})},
        {435, with(files, {edits, {T::kFontNameId, T::kFontSizeId}})},
        {460, with(files, {edits, {T::kFontNameId, T::kFontSizeId, T::kBoldId}})},
        {508,
         with(files, {edits, {T::kFontNameId, T::kFontSizeId, T::kBoldId, T::kItalicId, T::kUnderlineId}})},
        {580,
         with(files,
              {edits, aligns, {T::kFontNameId, T::kFontSizeId, T::kBoldId, T::kItalicId, T::kUnderlineId}})},
        {680,
         with(files,
              {edits, aligns, {T::kFontNameId, T::kFontSizeId, T::kBoldId, T::kItalicId, T::kUnderlineId}})},
        {681, with(files, {edits,
                           aligns,
                           {T::kFontNameId, T::kFontSizeId, T::kBoldId, T::kItalicId, T::kUnderlineId,
                            T::kColorId}})},
    };
    const std::vector<int> all{T::kNewId,   T::kOpenId,   T::kSaveId,      T::kCutId,      T::kCopyId,
                               T::kPasteId, T::kUndoId,   T::kPrintId,     T::kFontNameId, T::kFontSizeId,
                               T::kBoldId,  T::kItalicId, T::kUnderlineId, T::kLeftId,     T::kCenterId,
                               T::kRightId, T::kColorId};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        toolbar_->LayOut(c.width);
        for (int id : all) {
            // Finds a control by its object name, which is its id as text, so buttons and combo
            // boxes go through one check. Looking at direct children alone keeps the inner widgets
            // of the boxes out.
            QWidget* w = toolbar_->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_EQ(!w->isHidden(), c.shown.count(id) == 1) << id;
        }
        EXPECT_FALSE(toolbar_->memoIcon()->isHidden());
        EXPECT_EQ(toolbar_->memoIcon()->geometry(), QRect(0, 0, 16, 16));
        EXPECT_FALSE(Button(T::kCloseId)->isHidden());
        EXPECT_EQ(Button(T::kCloseId)->geometry(), QRect(c.width - 16, 4, 16, 15));
    }
    toolbar_->LayOut(900);
    EXPECT_EQ(Button(T::kBoldId)->geometry(), QRect(419, 0, 24, 24));
    EXPECT_EQ(Button(T::kRightId)->geometry(), QRect(539, 0, 24, 24));
    EXPECT_EQ(toolbar_->colorBox()->geometry().topLeft(), QPoint(564, 0));
    EXPECT_EQ(toolbar_->fontNameBox()->geometry().topLeft(), QPoint(217, 2));
    EXPECT_EQ(toolbar_->fontNameBox()->width(), 150);
    // Too narrow to move it: the close button stays where it was.
    toolbar_->LayOut(30);
    // Relies on LayOut(900) having run just before: 884 is the position for that width, while 30 -
    // 16 = 14 would put the button over the memo icon, which covers x 0 to 15.
    EXPECT_EQ(Button(T::kCloseId)->geometry(), QRect(900 - 16, 4, 16, 15));
}

TEST_F(MemoToolbarTest, BoxesHoldTheSizesAndTheSortedFacesWithGulimChosen) {
    QComboBox* sizes = toolbar_->fontSizeBox();
    QStringList texts;
    for (int i = 0; i < sizes->count(); ++i) texts << sizes->itemText(i);
    EXPECT_EQ(texts, QStringList({"8", "10", "11", "12", "14", "18", "20", "22", "24", "26", "28", "36", "48",
                                  "72"}));
    QComboBox* faces = toolbar_->fontNameBox();
    ASSERT_GT(faces->count(), 8);
    for (int i = 1; i < faces->count(); ++i)
        EXPECT_LE(faces->itemText(i - 1).compare(faces->itemText(i), Qt::CaseInsensitive), 0) << i;
    EXPECT_GE(faces->findText("NanumGothic"), 0);
    EXPECT_EQ(faces->currentText(), "굴림");
    EXPECT_EQ(sizes->currentText(), "10");
    EXPECT_EQ(toolbar_->colorBox()->currentIndex(), 0);
    EXPECT_TRUE(Button(T::kLeftId)->IsPressed());
    EXPECT_FALSE(Button(T::kCenterId)->IsPressed());
    EXPECT_FALSE(Button(T::kBoldId)->IsPressed());
    EXPECT_EQ(Button(T::kBoldId)->toolTipText(), "굵게");
    EXPECT_EQ(Button(T::kPrintId)->toolTipText(), "메모장 프린트");
    EXPECT_EQ(Button(T::kBoldId)->size(), QSize(24, 24));
    EXPECT_EQ(Button(T::kCloseId)->size(), QSize(16, 15));
}

// The caret's format read back: sizes are twips / 19, and what matches nothing leaves the box.
TEST_F(MemoToolbarTest, CaretFormatShowsInTheBoxesAndButtons) {
    struct Case {
        int twips;
        COLORREF color;
        QString face;
        int alignment;
        QString size;       // expected size text
        int colorIndex;     // expected colour item
        QString faceShown;  // expected face text
        int alignShown;     // expected alignment 0, 1, 2
    };
    // The rows share one toolbar, so their order matters: the third matches no size, colour or
    // face and must keep what the second left, which is 12, item 8 and 굴림. A COLORREF has red in
    // its low byte, so 0x0000FF is red, item 3, and 0xFF0000 is blue.
    const std::vector<Case> cases{
        {228, 0x0000FF, "NanumGothic", PFA_CENTER, "12", 3, "NanumGothic", 1},  // our own 12
        {240, 0xFF0000, "굴림", PFA_RIGHT, "12", 8, "굴림", 2},                 // 240 / 19 = 12
        {300, 0x123456, "No Such Face", PFA_LEFT, "12", 8, "굴림", 0},          // 15: no item
        {152, 0xFFFFFF, "굴림", 7, "8", 1, "굴림", 0},                          // unknown alignment
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.twips);
        MemoCharFormat cf;
        cf.mask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR | CFM_FACE;
        cf.effects = c.twips == 240 ? CFE_BOLD | CFE_UNDERLINE : 0;
        cf.heightTwips = c.twips;
        cf.color = c.color;
        cf.face = c.face;
        MemoParaFormat pf;
        pf.mask = PFM_ALIGNMENT;
        pf.alignment = c.alignment;
        toolbar_->UpdateFromFormat(cf, pf);
        EXPECT_EQ(toolbar_->fontSizeBox()->currentText(), c.size);
        EXPECT_EQ(toolbar_->colorBox()->currentIndex(), c.colorIndex);
        EXPECT_EQ(toolbar_->fontNameBox()->currentText(), c.faceShown);
        EXPECT_EQ(toolbar_->alignment(), c.alignShown);
        EXPECT_EQ(Button(T::kBoldId)->IsPressed(), c.twips == 240);
        EXPECT_EQ(Button(T::kUnderlineId)->IsPressed(), c.twips == 240);
        EXPECT_FALSE(Button(T::kItalicId)->IsPressed());
        // Adding 0, 1 or 2 to kLeftId needs the left, centre and right ids to stay consecutive and
        // in that order.
        EXPECT_EQ(Button(T::kLeftId + c.alignShown)->IsPressed(), true);
    }
    // Without the bold bit in the mask the effect does not count.
    MemoCharFormat cf;
    cf.mask = CFM_SIZE;
    cf.effects = CFE_BOLD;
    cf.heightTwips = 190;
    toolbar_->UpdateFromFormat(cf, MemoParaFormat{});
    EXPECT_FALSE(toolbar_->bold());
    EXPECT_EQ(toolbar_->fontSizeBox()->currentText(), "10");
}

TEST_F(MemoToolbarTest, TheViewReportsTheCaretFormatToTheToolbar) {
    view_->ApplyFormat(CFM_SIZE | CFM_BOLD, CFE_BOLD, 24, 0, "굴림", PFA_CENTER);
    QTest::keyClicks(Editor(), "abc");
    // Nothing calls the toolbar here. The view must pass the format on by itself, through the link
    // made in SetUp, as the caret steps back to between b and c.
    QTest::keyClick(Editor(), Qt::Key_Left);
    EXPECT_EQ(toolbar_->fontSizeBox()->currentText(), "24");
    EXPECT_TRUE(Button(T::kBoldId)->IsPressed());
    EXPECT_EQ(toolbar_->alignment(), 1);
}

TEST_F(MemoToolbarTest, BoldOnASelectionSendsAllThreeEffectsWithOnlyTheBoldBit) {
    SelectMiddleWord();
    // The toolbar shows italic while the text is plain: the italic effect goes along but its mask
    // bit does not, so the text stays upright.
    toolbar_->UpdateFromFormat({CFM_ITALIC, CFE_ITALIC, 190, 0, "굴림", 129}, MemoParaFormat{});
    ASSERT_TRUE(toolbar_->italic());
    QTest::mouseClick(Button(T::kBoldId), Qt::LeftButton);
    EXPECT_TRUE(toolbar_->bold());
    EXPECT_TRUE(Button(T::kBoldId)->IsPressed());
    EXPECT_EQ(FormatAt(8).fontWeight(), QFont::Bold);
    EXPECT_FALSE(FormatAt(8).fontItalic());
    EXPECT_NE(FormatAt(3).fontWeight(), QFont::Bold);
    EXPECT_TRUE(view_->IsModified());
    // The click must leave the focus in the editor so that typing can go on. hasFocus needs an
    // active window, which some test platforms never give, so that case passes too.
    EXPECT_TRUE(Editor()->hasFocus() || !QApplication::activeWindow());
}

TEST_F(MemoToolbarTest, OnlyAChoiceFromTheListAppliesASizeOrAFace) {
    SelectMiddleWord();
    QLineEdit* edit = toolbar_->fontSizeBox()->lineEdit();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "36");
    EXPECT_FALSE(toolbar_->fontSizeTimer()->isActive());
    EXPECT_NE(FormatAt(8).fontPointSize(), 36 * 19 / 20.0);

    // A choice starts the 50 ms timer; the tick applies what the box then shows.
    const int item = toolbar_->fontSizeBox()->findText("18");
    toolbar_->fontSizeBox()->setCurrentIndex(item);
    // setCurrentIndex does not emit activated; Qt sends that signal for a user's choice, so the
    // test emits it itself. The index is set first because the tick reads the box.
    emit toolbar_->fontSizeBox()->activated(item);
    EXPECT_TRUE(toolbar_->fontSizeTimer()->isActive());
    EXPECT_EQ(toolbar_->fontSizeTimer()->interval(), 50);
    toolbar_->OnFontSizeTimer();
    EXPECT_FALSE(toolbar_->fontSizeTimer()->isActive());
    // Size 18 is stored as 18 * 19 / 20 = 17.1 points, or 342 twips, and 342 / 19 reads back as
    // 18.
    EXPECT_DOUBLE_EQ(FormatAt(8).fontPointSize(), 18 * 19 / 20.0);

    const int face = toolbar_->fontNameBox()->findText("NanumMyeongjo");
    ASSERT_GE(face, 0);
    toolbar_->fontNameBox()->setCurrentIndex(face);
    emit toolbar_->fontNameBox()->activated(face);
    EXPECT_TRUE(toolbar_->fontNameTimer()->isActive());
    toolbar_->OnFontNameTimer();
    EXPECT_EQ(view_->CaretCharFormat().face, "NanumMyeongjo");
    EXPECT_DOUBLE_EQ(FormatAt(8).fontPointSize(), 18 * 19 / 20.0);  // the face alone changed
}

// Return or Enter in a box's text applies nothing, whether the text is in the list or not; a choice
// made with the keys in the box's open list still applies.
TEST_F(MemoToolbarTest, ReturnInTheSizeOrFaceBoxAppliesNothing) {
    SelectMiddleWord();
    const double size = FormatAt(8).fontPointSize();
    const QString face = view_->CaretCharFormat().face;
    struct Case {
        QComboBox* box;
        QTimer* timer;
        const char* typed;
    };
    const Case cases[] = {{toolbar_->fontSizeBox(), toolbar_->fontSizeTimer(), "36"},
                          {toolbar_->fontSizeBox(), toolbar_->fontSizeTimer(), "18"},
                          {toolbar_->fontNameBox(), toolbar_->fontNameTimer(), "NanumMyeongjo"}};
    for (const Case& c : cases) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(std::string(c.typed) + (key == Qt::Key_Return ? " Return" : " Enter"));
            int activated = 0;
            const auto counting = QObject::connect(c.box, &QComboBox::activated, [&] { ++activated; });
            c.box->setFocus();
            c.box->lineEdit()->selectAll();
            QTest::keyClicks(c.box->lineEdit(), c.typed);
            QTest::keyClick(c.box->lineEdit(), key);
            // The lambda holds a reference to this pass's counter while the box lives on, so it is
            // cut off before the counter goes out of scope; a later choice would otherwise write
            // to a dead variable.
            QObject::disconnect(counting);
            EXPECT_EQ(activated, 0);
            EXPECT_FALSE(c.timer->isActive());
            // Lets queued events run first, so a change that was merely postponed would show in
            // the checks below.
            QCoreApplication::processEvents();
            EXPECT_DOUBLE_EQ(FormatAt(8).fontPointSize(), size);
            EXPECT_EQ(view_->CaretCharFormat().face, face);
        }
    }

    // Down and Return in the open list choose the next size.
    QComboBox* sizes = toolbar_->fontSizeBox();
    sizes->setCurrentIndex(sizes->findText("18"));
    sizes->setFocus();
    sizes->showPopup();
    QAbstractItemView* list = sizes->view();
    // The open list is a window of its own. The keys go to it and not to the line edit, so it has
    // to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(toolbar_->fontSizeTimer()->isActive());
    const QString chosen = sizes->currentText();
    EXPECT_NE(chosen, "18");
    toolbar_->OnFontSizeTimer();
    EXPECT_DOUBLE_EQ(FormatAt(8).fontPointSize(), chosen.toDouble() * 19 / 20.0);
}

TEST_F(MemoToolbarTest, AChosenColourColoursTheSelection) {
    SelectMiddleWord();
    CColorComboBox* box = toolbar_->colorBox();
    box->setCurrentIndex(3);  // 빨강
    // Setting the index alone tells the toolbar nothing. Posting merely queues the message and
    // sendPostedEvents delivers it at once; both parameters are 0, so the colour has to come from
    // the box's current item.
    PostWindowMessage(toolbar_, WM_COLOR_CHOSEN, 0, 0);
    QCoreApplication::sendPostedEvents(toolbar_);
    EXPECT_EQ(FormatAt(8).foreground().color(), QColor(255, 0, 0));
    // A custom colour from the dialog; moving the caret into it leaves the box as it is.
    UiAnswer answer;
    answer.color = QColor(0x12, 0x34, 0x56);
    // Item 10 asks for a colour while its choice is being handled, so the answer must be waiting
    // before activated is emitted.
    ui_.Queue(answer);
    box->setCurrentIndex(10);
    emit box->activated(10);
    QCoreApplication::sendPostedEvents(toolbar_);
    EXPECT_EQ(FormatAt(8).foreground().color(), QColor(0x12, 0x34, 0x56));
    QTextCursor c = Editor()->textCursor();
    c.setPosition(8);
    Editor()->setTextCursor(c);
    EXPECT_EQ(box->currentIndex(), 10);
}

TEST_F(MemoToolbarTest, AlignmentButtonsChooseOneAlignment) {
    SelectMiddleWord();
    QTest::mouseClick(Button(T::kRightId), Qt::LeftButton);
    EXPECT_EQ(toolbar_->alignment(), 2);
    EXPECT_TRUE(Button(T::kRightId)->IsPressed());
    EXPECT_FALSE(Button(T::kLeftId)->IsPressed());
    // Alignment belongs to the paragraph: with just beta selected, the format of the whole first
    // block changes. The value is a set of flags, so one bit is tested.
    EXPECT_TRUE(Editor()->document()->firstBlock().blockFormat().alignment() & Qt::AlignRight);
    QTest::mouseClick(Button(T::kCenterId), Qt::LeftButton);
    EXPECT_TRUE(Editor()->document()->firstBlock().blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_FALSE(Button(T::kRightId)->IsPressed());
}

TEST_F(MemoToolbarTest, NewResetsTheToolbarUnlessTheQuestionIsCancelled) {
    QTest::keyClicks(Editor(), "note");
    QTest::mouseClick(Button(T::kBoldId), Qt::LeftButton);
    QTest::mouseClick(Button(T::kRightId), Qt::LeftButton);
    // Item 5 is 18. No activated signal goes with it, so it changes the box and not the text, and
    // gives the reset a size to undo.
    toolbar_->fontSizeBox()->setCurrentIndex(5);
    ASSERT_TRUE(view_->IsModified());

    // The click asks its question before it returns, so the answer is queued first. Cancel must
    // leave the text and the toolbar's bold as they were.
    ui_.QueueMessage(MsgAnswer::Cancel);
    QTest::mouseClick(Button(T::kNewId), Qt::LeftButton);
    EXPECT_EQ(ui_.messageTexts(), QStringList{"변경 사항을 저장하시겠습니까?"});
    EXPECT_EQ(view_->editor()->toPlainText(), "note");
    EXPECT_TRUE(toolbar_->bold());

    // With No the note is discarded and both halves start over: the view is empty and unmodified,
    // and the toolbar is back at the values it had after SetUp.
    ui_.QueueMessage(MsgAnswer::No);
    QTest::mouseClick(Button(T::kNewId), Qt::LeftButton);
    EXPECT_TRUE(view_->editor()->toPlainText().isEmpty());
    EXPECT_FALSE(view_->IsModified());
    EXPECT_FALSE(toolbar_->bold());
    EXPECT_EQ(toolbar_->alignment(), 0);
    EXPECT_TRUE(Button(T::kLeftId)->IsPressed());
    EXPECT_EQ(toolbar_->fontSizeBox()->currentText(), "10");
    EXPECT_EQ(toolbar_->fontNameBox()->currentText(), "굴림");
}

TEST_F(MemoToolbarTest, CloseAndEditButtonsReachTheFrameAndTheView) {
    int closes = 0;
    toolbar_->SetCloseCommand([&closes] { ++closes; });
    QTest::mouseClick(Button(T::kCloseId), Qt::LeftButton);
    EXPECT_EQ(closes, 1);

    QTest::keyClicks(Editor(), "abc");
    QTest::mouseClick(Button(T::kUndoId), Qt::LeftButton);
    // Tests for a change and not for an empty text, because how many keys one undo step takes back
    // is up to the editor.
    EXPECT_NE(Editor()->toPlainText(), "abc");

    // Without a memo view nothing is called.
    toolbar_->SetMemoView(nullptr);
    QTest::mouseClick(Button(T::kCloseId), Qt::LeftButton);
    QTest::mouseClick(Button(T::kNewId), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    // Text was typed above, yet New asks nothing once the view is detached. The empty list also
    // shows that the first close went through without a question.
    EXPECT_TRUE(ui_.shown().empty());
}

}  // namespace
}  // namespace halvio
