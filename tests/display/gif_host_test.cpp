#include "player/display/gif_host.h"

#include "player/display/ani_gif.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>

#include <set>
#include <vector>

#include "test_support.h"

namespace halvio {
namespace {

using namespace std::chrono_literals;
using test::WaitUntil;

// Writes a GIF89a by hand (QImageWriter cannot): a global table of four colours, index 3 clear,
// each frame a full-size image with a 20 ms delay, looping forever. Pixel codes are written with
// 3 bits and a clear code after every two, so the code table never grows past 3 bits.
QByteArray MakeGif(int width, int height, const std::vector<std::vector<int>>& frames) {
    QByteArray gif("GIF89a");
    auto u16 = [&gif](int v) {
        gif.append(char(v & 0xFF));
        gif.append(char((v >> 8) & 0xFF));
    };
    u16(width);
    u16(height);
    gif.append(char(0x81));  // global colour table of 2^(1+1) = 4 entries
    gif.append(char(0));
    gif.append(char(0));
    const unsigned char palette[] = {255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0};  // red, blue, green, clear
    gif.append(reinterpret_cast<const char*>(palette), sizeof palette);
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const std::vector<int>& pixels : frames) {
        gif.append("\x21\xF9\x04", 3);
        gif.append(char(0x09));  // restore to background, transparent colour given
        u16(2);                  // 20 ms
        gif.append(char(3));
        gif.append(char(0));
        gif.append(char(0x2C));
        u16(0);
        u16(0);
        u16(width);
        u16(height);
        gif.append(char(0));

        std::vector<int> codes{4};
        for (size_t i = 0; i < pixels.size(); ++i) {
            codes.push_back(pixels[i]);
            if (i % 2 == 1) codes.push_back(4);
        }
        codes.push_back(5);
        QByteArray data;
        unsigned bits = 0, count = 0;
        for (int code : codes) {
            bits |= unsigned(code) << count;
            count += 3;
            while (count >= 8) {
                data.append(char(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        }
        if (count > 0) data.append(char(bits & 0xFF));
        gif.append(char(2));  // minimum code size
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            gif.append(char(block.size()));
            gif.append(block);
        }
        gif.append(char(0));
    }
    gif.append(char(0x3B));
    return gif;
}

// A 2 x 2 animation: the top-left pixel is clear, the rest red in frame 0 and blue in frame 1.
QByteArray TwoFrameGif() { return MakeGif(2, 2, {{3, 0, 0, 0}, {3, 1, 1, 1}}); }

// Stands for the display view: paints itself green and counts the presses it gets.
class ViewStandIn : public QWidget {
public:
    explicit ViewStandIn(QWidget* parent = nullptr) : QWidget(parent) {}
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::green); }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class GifHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.filePath("anim.gif");
        test::WriteFile(path_, TwoFrameGif());
    }
    // A press and release as the window system delivers them, so that the widget under the point is
    // found the way it is for a real click.
    static void ClickWindowAt(QWidget* window, const QPoint& pos) {
        QWindow* handle = window->windowHandle();
        ASSERT_NE(handle, nullptr);
        const QPointF global = window->mapToGlobal(pos);
        QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        QApplication::sendEvent(handle, &release);
    }
    QTemporaryDir dir_;
    QString path_;
};

TEST_F(GifHostTest, ControlLoadsAndAnimatesTheFrames) {
    CAniGIF control;
    ASSERT_EQ(control.LoadFile(path_), 1);
    EXPECT_EQ(control.movie()->frameCount(), 2);
    control.SetAnimate(true);
    std::set<int> seen;
    QObject::connect(control.movie(), &QMovie::frameChanged, [&seen](int n) { seen.insert(n); });
    EXPECT_TRUE(WaitUntil([&] { return seen.size() == 2; }, 5s));
    control.SetAnimate(false);
    EXPECT_EQ(control.movie()->state(), QMovie::Paused);
}

TEST_F(GifHostTest, UnreadableFilesLeaveTheControlEmpty) {
    test::WriteFile(dir_.filePath("text.gif"), "not a picture");
    test::WriteFile(dir_.filePath("cut.gif"), TwoFrameGif().left(10));
    for (const QString& name : {QString("missing.gif"), QString("text.gif"), QString("cut.gif")}) {
        CAniGIF control;
        EXPECT_EQ(control.LoadFile(dir_.filePath(name)), 0) << name.toStdString();
        EXPECT_FALSE(control.IsLoaded());
        control.SetAnimate(true);  // harmless on an empty control
        control.resize(20, 20);
        EXPECT_FALSE(control.grab().isNull());
    }
}

TEST_F(GifHostTest, HostStartsHiddenAndKeepsThatStateWhenReparented) {
    ViewStandIn view;
    view.resize(200, 150);
    view.show();
    CGifHost host(&view);
    EXPECT_TRUE(host.isHidden());
    host.Load(path_);
    EXPECT_EQ(host.fileName(), path_);
    EXPECT_FALSE(host.hasParentWindow());

    ViewStandIn other;
    other.resize(200, 150);
    other.show();
    host.SetParentWindow(&other);
    EXPECT_TRUE(host.hasParentWindow());
    EXPECT_EQ(host.parentWidget(), &other);
    EXPECT_TRUE(host.isHidden());
    host.show();
    host.SetParentWindow(&view);
    EXPECT_FALSE(host.isHidden());
    EXPECT_FALSE(host.isWindow());
}

// The control fills the host at every size and paints only the picture: the view shows through
// the clear pixel.
TEST_F(GifHostTest, ControlFillsTheHostAndPaintsNoBackground) {
    ViewStandIn view;
    view.resize(200, 150);
    CGifHost host(&view);
    host.Load(path_);
    host.Disable();
    host.setGeometry(20, 30, 40, 40);
    host.show();
    view.show();

    for (const QSize size : {QSize(40, 40), QSize(100, 60)}) {
        host.resize(size);
        EXPECT_EQ(host.control()->geometry(), QRect(QPoint(0, 0), size));
        const QImage image = view.grab().toImage();
        const int cellW = size.width() / 2, cellH = size.height() / 2;
        // The clear pixel (top left) shows the view's green.
        EXPECT_EQ(QColor(image.pixel(20 + cellW / 2, 30 + cellH / 2)), QColor(Qt::green));
        // The others show the frame, red or blue, up to the host's bottom-right corner.
        const QColor far(image.pixel(20 + size.width() - 3, 30 + size.height() - 3));
        EXPECT_TRUE(far == QColor(Qt::red) || far == QColor(Qt::blue)) << far.name().toStdString();
        // Outside the host the view is untouched.
        EXPECT_EQ(QColor(image.pixel(20 + size.width() + 3, 30 + 3)), QColor(Qt::green));
    }
}

// Whatever lies below a disabled host gets the click: the view itself, or another child of the view
// under the picture (a web page, another GIF).
TEST_F(GifHostTest, DisabledHostLetsClicksThroughToWhatLiesBelow) {
    ViewStandIn view;
    view.resize(200, 150);
    ViewStandIn below(&view);
    below.setGeometry(70, 50, 30, 30);
    CGifHost host(&view);
    host.Load(path_);
    host.setGeometry(50, 40, 60, 50);
    host.show();
    view.show();
    ASSERT_TRUE(WaitUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }, 5s));

    host.Disable();
    ClickWindowAt(&view, QPoint(80, 60));  // over the child below
    EXPECT_EQ(below.presses, 1);
    ClickWindowAt(&view, QPoint(55, 45));  // over the view only
    EXPECT_EQ(view.presses, 1);

    // Enabled, the host takes the clicks itself.
    host.Enable();
    ClickWindowAt(&view, QPoint(80, 60));
    ClickWindowAt(&view, QPoint(55, 45));
    EXPECT_EQ(below.presses, 1);
    EXPECT_EQ(view.presses, 1);

    host.Disable();
    ClickWindowAt(&view, QPoint(80, 60));
    EXPECT_EQ(below.presses, 2);
}

}  // namespace
}  // namespace halvio
