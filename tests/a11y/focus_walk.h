#pragma once

// A window gone through by Tab as a keyboard user does, and whether the focus can be seen where it
// is. Keys go to the focus widget as the window system delivers them (shortcuts first).

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <vector>

#include "test_support.h"

namespace halvio::test {

// Shows the window and gives it the input focus, as a window manager would.
inline bool ShowActive(QWidget* window) {
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) return false;
    window->raise();
    window->activateWindow();
    return WaitUntil([&] { return window->isActiveWindow(); }, std::chrono::seconds(20));
}

struct TabWalk {
    std::vector<QWidget*> order;  // the focus widgets met, from the one that had the focus
    bool closed = false;          // the focus came back to the first
};

// Presses Tab (forward) or Shift+Tab at the focus until the focus is back at the widget it started
// from. A focus that stays, or comes back to another widget than the first, is caught there: the
// walk ends without being closed.
inline TabWalk WalkByTab(bool forward, int limit = 100) {
    TabWalk walk;
    QWidget* first = QApplication::focusWidget();
    if (!first) return walk;
    walk.order.push_back(first);
    for (int i = 0; i < limit; ++i) {
        QWidget* at = QApplication::focusWidget();
        // A text editor takes Tab as a character: Ctrl+Tab leaves it.
        const Qt::KeyboardModifiers leave =
            qobject_cast<QTextEdit*>(at->parentWidget()) || qobject_cast<QTextEdit*>(at) ? Qt::ControlModifier
                                                                                         : Qt::NoModifier;
        if (forward)
            QTest::keyClick(at, Qt::Key_Tab, leave);
        else
            QTest::keyClick(at, Qt::Key_Backtab, Qt::ShiftModifier | leave);
        QWidget* now = QApplication::focusWidget();
        if (now == first) {
            walk.closed = true;
            break;
        }
        if (!now || std::find(walk.order.begin(), walk.order.end(), now) != walk.order.end()) break;
        walk.order.push_back(now);
    }
    return walk;
}

// The walk reversed, from the same first widget: what Shift+Tab should meet.
inline std::vector<QWidget*> Reversed(const TabWalk& walk) {
    std::vector<QWidget*> back(walk.order.begin(), walk.order.end());
    if (!back.empty()) std::reverse(back.begin() + 1, back.end());
    return back;
}

// A readable line for a failure: each widget by its accessible name, else its class and object name.
inline QStringList Describe(const std::vector<QWidget*>& widgets) {
    QStringList out;
    for (const QWidget* w : widgets) {
        QString name = w->accessibleName();
        if (name.isEmpty()) name = QString::fromLatin1(w->metaObject()->className()) + '#' + w->objectName();
        out << name;
    }
    return out;
}

// The window's pixels around a widget, its frame's margin included.
inline QImage Around(const QWidget* w) {
    QWidget* window = w->window();
    const QRect rect = QRect(w->mapTo(window, QPoint(0, 0)), w->size()).adjusted(-4, -4, 4, 4);
    return window->grab(rect.intersected(window->rect())).toImage();
}

// Whether the widget that has the focus is drawn otherwise than the same widget without it. The
// focus comes back to it.
inline bool ShowsFocus(QWidget* w) {
    if (!w->hasFocus()) return false;
    const QImage with = Around(w);
    w->clearFocus();
    const QImage without = Around(w);
    w->setFocus(Qt::TabFocusReason);
    return w->hasFocus() && !with.isNull() && with != without;
}

}  // namespace halvio::test
