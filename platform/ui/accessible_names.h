#pragma once

// Names for assistive technology: a screen reader says a command's words, not its mnemonic or
// its keys ("열기(O)\tCtrl+O" is read "열기").

#include <QAccessible>
#include <QObject>
#include <QString>

class QToolBar;

namespace halvio {

// A menu text without its mnemonic ("(&O)", "(O)", "&"), its keys (after a tab) and a trailing
// "...".
QString CommandName(const QString& menuText);

// Names each button of the bar by its command, now and whenever a command's text changes or a
// command is added.
void NameToolButtons(QToolBar* bar);

// Makes the application's style draw a focus frame on the push button that has the keyboard focus:
// the desktop's own style draws a focused button as it draws the default one, so a dialog's default
// button looked the same with the focus and without it. Call once, after the application exists.
void ShowButtonFocus();

// Gives every widget of class Widget (not its subclasses) the accessible interface Interface, made
// from the widget when assistive technology first asks for it. Once per process.
template <class Widget, class Interface>
void InstallAccessibleInterface() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (object == nullptr || object->metaObject() != &Widget::staticMetaObject) return nullptr;
            return new Interface(static_cast<Widget*>(object));
        });
        return true;
    }();
    (void)installed;
}

}  // namespace halvio
