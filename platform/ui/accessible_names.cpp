#include "platform/ui/accessible_names.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

namespace halvio {

QString CommandName(const QString& menuText) {
    QString name = menuText.section(QLatin1Char('\t'), 0, 0);
    static const QRegularExpression mnemonic(QStringLiteral("\\(&?[^)]\\)"));
    name.remove(mnemonic);
    name.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    name.remove(QLatin1Char('&'));
    name.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    name = name.trimmed();
    if (name.endsWith(QStringLiteral("..."))) name.chop(3);
    if (name.endsWith(QChar(0x2026))) name.chop(1);
    return name.trimmed();
}

namespace {

void NameButton(QToolBar* bar, QAction* action) {
    if (action->isSeparator()) return;
    QWidget* button = bar->widgetForAction(action);
    if (button == nullptr || action->text().isEmpty()) return;  // a widget of its own names itself
    button->setAccessibleName(CommandName(action->text()));
    const QString tip = action->toolTip();
    if (!tip.isEmpty() && tip != action->text()) button->setAccessibleDescription(tip);
}

// Follows commands added to the bar after it was named.
class ToolBarNamer : public QObject {
public:
    explicit ToolBarNamer(QToolBar* bar) : QObject(bar), bar_(bar) { bar->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == bar_ &&
            (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionChanged)) {
            QAction* action = static_cast<QActionEvent*>(event)->action();
            // The button exists once the bar has handled the event.
            QMetaObject::invokeMethod(
                this,
                [this, action] {
                    if (bar_->actions().contains(action)) NameButton(bar_, action);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QToolBar* bar_;
};

}  // namespace

void NameToolButtons(QToolBar* bar) {
    for (QAction* action : bar->actions()) NameButton(bar, action);
    // The button that shows the commands a narrow bar has no room for.
    if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("나머지 단추 보기"));
    // One follower a bar, however often it is named.
    if (!bar->property("halvio.namesFollowed").toBool()) {
        bar->setProperty("halvio.namesFollowed", true);
        new ToolBarNamer(bar);
    }
}

namespace {

class ButtonFocusStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        // Only once the keys moved the focus, as the style does for every other control.
        const State keyboardFocus = State_HasFocus | State_KeyboardFocusChange;
        if (element != CE_PushButton || (option->state & keyboardFocus) != keyboardFocus) return;
        QStyleOptionFocusRect frame;
        frame.QStyleOption::operator=(*option);
        frame.rect = subElementRect(SE_PushButtonFocusRect, option, widget);
        frame.backgroundColor = option->palette.button().color();
        drawPrimitive(PE_FrameFocusRect, &frame, painter, widget);
    }
};

}  // namespace

void ShowButtonFocus() {
    if (dynamic_cast<const ButtonFocusStyle*>(QApplication::style())) return;
    // A base of its own: the proxy owns it, and the application deletes the style it replaces.
    QApplication::setStyle(new ButtonFocusStyle(QStyleFactory::create(QApplication::style()->name())));
}

}  // namespace halvio
