/*
 * Drives the hover button with mouse events and reads back which frame it drew. Strip gives each
 * of the four frames a flat colour of its own, so GrabbedColor can be compared with kFrameColors
 * at the expected Frame value. The hot state comes only after a delay: MakeHot moves the mouse and
 * waits for it, and Leave ends it. Tests that depend on the window system, clicks or visible tips
 * first show a window and wait until it is exposed.
 */
#include "player/memo/hover_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <array>

#include "test_support.h"

namespace halvio {
namespace {

constexpr std::chrono::seconds kWait(10);

// One flat colour per frame, so a grab tells which frame was drawn.
const std::array<QColor, 4> kFrameColors = {QColor(200, 0, 0), QColor(0, 160, 0), QColor(0, 0, 220),
                                            QColor(230, 200, 0)};
// Differs from all frame colours, so a grab that includes spare columns cannot pass for a frame.
const QColor kSpareColumns(255, 0, 255);

// Four frames of frameWidth x height; any columns beyond 4 frames are magenta.
QPixmap Strip(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kSpareColumns);
    QPainter p(&image);
    // Integer division, as the button is expected to do: a width of 98 gives frames of 24, and
    // columns 96 and 97 stay magenta.
    const int frameWidth = width / 4;
    for (int i = 0; i < 4; ++i) p.fillRect(i * frameWidth, 0, frameWidth, height, kFrameColors[i]);
    p.end();
    return QPixmap::fromImage(image);
}

// The colour covering the whole grabbed button, or an invalid colour when it is not one colour.
QColor GrabbedColor(CHoverButton& b) {
    const QImage image = b.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The first pixel sets the colour the others must match. A mixture of frames gives an invalid
    // QColor, which equals no frame colour, so the caller's comparison fails.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != first) return QColor();
    return QColor(first);
}

void Move(CHoverButton& b, QPoint at = QPoint(5, 5)) {
    // Sent straight to the button, so it arrives even when the button is hidden or has no mouse
    // tracking, and it is handled before Move returns.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(b.mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&b, &move);
}

void Leave(CHoverButton& b) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&b, &leave);
}

// A move over the button; it turns hot once the hover time has passed.
void MakeHot(CHoverButton& b) {
    Move(b);
    // A failed ASSERT leaves only this helper; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(test::WaitUntil([&] { return b.IsHot(); }, kWait));
}

TEST(HoverButtonTest, DrawsTheFrameOfItsState) {
    struct Case {
        bool enabled, pressed, down, hot;
        CHoverButton::Frame frame;
    };
    // Disabled wins over everything, pressed wins over hot, and either SetPressed or Qt's own
    // setDown is enough for pressed.
    const Case cases[] = {
        {true, false, false, false, CHoverButton::kNormal},
        {true, false, false, true, CHoverButton::kHot},
        {true, true, false, false, CHoverButton::kPressed},
        {true, true, false, true, CHoverButton::kPressed},
        {true, false, true, false, CHoverButton::kPressed},
        {true, false, true, true, CHoverButton::kPressed},
        {false, false, false, false, CHoverButton::kDisabled},
        {false, true, false, false, CHoverButton::kDisabled},
        {false, false, false, true, CHoverButton::kDisabled},
        {false, false, true, false, CHoverButton::kDisabled},
        {false, true, true, true, CHoverButton::kDisabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " pressed " << c.pressed << " down "
                                        << c.down << " hot " << c.hot);
        CHoverButton b;
        b.LoadStripBitmap(Strip(96, 24));
        // The button turns hot while it is still enabled and unpressed; the other states are then
        // laid over it.
        if (c.hot) MakeHot(b);
        b.SetButtonEnabled(c.enabled);
        b.SetPressed(c.pressed);
        b.setDown(c.down);
        EXPECT_EQ(b.CurrentFrame(), c.frame);
        // Works only while the Frame values follow the order of the frames in the strip, as they
        // index the colours.
        EXPECT_EQ(GrabbedColor(b), kFrameColors[c.frame]);
    }
}

TEST(HoverButtonTest, LeavingEndsHotAndTheNextMoveTracksAgain) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held pressed" : "not held");
        CHoverButton b;
        b.LoadStripBitmap(Strip(96, 24));
        b.SetPressed(held);
        MakeHot(b);
        EXPECT_TRUE(b.IsTracking());

        Leave(b);
        EXPECT_FALSE(b.IsHot());
        EXPECT_FALSE(b.IsTracking());
        // A held button stays pressed after the mouse has gone, because SetPressed does not depend
        // on the pointer.
        EXPECT_EQ(GrabbedColor(b), kFrameColors[held ? CHoverButton::kPressed : CHoverButton::kNormal]);

        MakeHot(b);
        EXPECT_TRUE(b.IsTracking());
        // Hot was set all along beneath the pressed frame, so letting go reveals it without
        // another move.
        b.SetPressed(false);
        EXPECT_EQ(GrabbedColor(b), kFrameColors[CHoverButton::kHot]);
    }
}

TEST(HoverButtonTest, LeavingBeforeTheHoverTimeNeverTurnsHot) {
    CHoverButton b;
    b.LoadStripBitmap(Strip(96, 24));
    Move(b);
    Leave(b);
    // Gives a hover timer that was wrongly left running time to fire before the state is checked.
    QTest::qWait(50);
    EXPECT_FALSE(b.IsHot());
    EXPECT_EQ(b.CurrentFrame(), CHoverButton::kNormal);
}

// Moves from the window system reach the button only with mouse tracking on, since no mouse
// button is held.
TEST(HoverButtonTest, TurnsHotUnderARealMouseMove) {
    QWidget window;
    window.resize(100, 60);
    auto* b = new CHoverButton(&window);
    b->move(10, 10);
    b->LoadStripBitmap(Strip(96, 24));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Starts outside the button, which covers 10 to 33 in both directions, so that the next move
    // enters it.
    QTest::mouseMove(&window, QPoint(80, 50));
    QTest::mouseMove(b, QPoint(12, 12));
    EXPECT_TRUE(test::WaitUntil([&] { return b->IsHot(); }, kWait));
}

TEST(HoverButtonTest, StripWidthNotAMultipleOfFourTruncatesTheFrames) {
    CHoverButton b;
    EXPECT_TRUE(b.LoadStripBitmap(Strip(98, 24)));
    EXPECT_EQ(b.frameWidth(), 24);
    EXPECT_EQ(b.frameHeight(), 24);
    EXPECT_EQ(b.size(), QSize(24, 24));
    // The last frame ends at column 95; the two spare columns never show.
    b.SetButtonEnabled(false);
    // The disabled frame is the last one, columns 72 to 95, so a frame width rounded up would let
    // magenta into the grab.
    EXPECT_EQ(GrabbedColor(b), kFrameColors[CHoverButton::kDisabled]);
}

TEST(HoverButtonTest, LoadingAStripResizesWithoutMoving) {
    QWidget parent;
    CHoverButton b(&parent);
    b.setGeometry(30, 40, 50, 50);
    b.LoadStripBitmap(Strip(64, 15));
    // 64 / 4 gives a width of 16; the position 30, 40 set earlier must survive this load and the
    // next.
    EXPECT_EQ(b.geometry(), QRect(30, 40, 16, 15));
    EXPECT_EQ(b.sizeHint(), QSize(16, 15));
    b.LoadStripBitmap(Strip(96, 24));
    EXPECT_EQ(b.geometry(), QRect(30, 40, 24, 24));
}

TEST(HoverButtonTest, ToolTipKeepsOneTextAndIgnoresAnEmptyOne) {
    CHoverButton b;
    EXPECT_TRUE(b.toolTipText().isEmpty());
    EXPECT_FALSE(b.toolTipActive());

    // Empty text makes the whole call a no-op: the tip is not activated although the flag is true.
    b.SetToolTipText("", true);
    EXPECT_TRUE(b.toolTipText().isEmpty());
    EXPECT_FALSE(b.toolTipActive());

    b.SetToolTipText("굵게", true);
    b.SetToolTipText("기울임", true);
    EXPECT_EQ(b.toolTipText(), "기울임");
    EXPECT_TRUE(b.toolTipActive());

    // The flag is ignored here as well, so an empty text cannot be used to switch the tip off.
    // That takes a real text with false, as below.
    b.SetToolTipText("", false);
    EXPECT_EQ(b.toolTipText(), "기울임");
    EXPECT_TRUE(b.toolTipActive());

    b.SetToolTipText("밑줄", false);
    EXPECT_EQ(b.toolTipText(), "밑줄");
    EXPECT_FALSE(b.toolTipActive());
}

TEST(HoverButtonTest, ToolTipShowsWhileTheMouseRestsAndHidesOnLeave) {
    QWidget window;
    // Qt passes a tool tip request that a widget does not handle on to its parent, so this text
    // would appear if the button let the request through.
    window.setToolTip("parent tip");
    window.resize(100, 60);
    auto* b = new CHoverButton(&window);
    b->move(10, 10);
    b->LoadStripBitmap(Strip(96, 24));
    b->SetToolTipText("닫기");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The desktop's own tip request must not bring up the parent's tip over the button.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), b->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(b, &help);
    EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == "parent tip");

    // Other programs on a shared display may take the focus, which hides any tip: rest again then.
    bool shown = false;
    // Up to five rests of two seconds each, ending at the first one that brings up the button's
    // own text.
    for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
        Move(*b);
        shown = test::WaitUntil([] { return QToolTip::isVisible() && QToolTip::text() == "닫기"; },
                                std::chrono::seconds(2));
    }
    // Fatal, because without a visible tip the check after Leave would pass without testing
    // anything.
    ASSERT_TRUE(shown);

    Leave(*b);
    EXPECT_TRUE(test::WaitUntil([] { return !QToolTip::isVisible(); }, kWait));
}

TEST(HoverButtonTest, ADisabledButtonStillReportsClicks) {
    QWidget window;
    auto* b = new CHoverButton(&window);
    b->LoadStripBitmap(Strip(96, 24));
    b->SetButtonEnabled(false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The spy has to exist before the click, as it records only later signals.
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Qt withholds mouse clicks from a widget disabled with setEnabled(false). One click arriving
    // shows that SetButtonEnabled changes the frame but leaves the widget open to input.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(b->CurrentFrame(), CHoverButton::kDisabled);
}

TEST(HoverButtonTest, MouseHeldOnAHotButtonShowsPressedUntilReleased) {
    QWidget window;
    auto* b = new CHoverButton(&window);
    b->LoadStripBitmap(Strip(96, 24));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    MakeHot(*b);
    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // SetPressed is never called here; the pressed frame comes from the button's own down state
    // while the mouse is held.
    EXPECT_EQ(GrabbedColor(*b), kFrameColors[CHoverButton::kPressed]);
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The pointer has not left, so release returns to hot and not to normal.
    EXPECT_EQ(GrabbedColor(*b), kFrameColors[CHoverButton::kHot]);
}

}  // namespace
}  // namespace halvio
