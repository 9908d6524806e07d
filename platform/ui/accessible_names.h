#pragma once

// Names for assistive technology: a screen reader says a command's words, not its mnemonic or
// its keys ("열기(O)\tCtrl+O" is read "열기").

#include <QString>

class QToolBar;

namespace halvio {

// A menu text without its mnemonic ("(&O)", "(O)", "&"), its keys (after a tab) and a trailing
// "...".
QString CommandName(const QString& menuText);

// Names each button of the bar by its command, now and whenever a command's text changes or a
// command is added.
void NameToolButtons(QToolBar* bar);

}  // namespace halvio
