#pragma once

// Announcements: short texts that a screen reader speaks without the focus moving (a page turn, a
// hold, the end of a lecture). They go through an invisible notification object of the window,
// whose name is the text; nothing is done while no assistive technology listens.

#include <QString>

class QWidget;

namespace halvio {

void Announce(QWidget* window, const QString& text);

// The window's notification object, made at its first announcement; null before.
QWidget* AnnouncementObject(QWidget* window);

}  // namespace halvio
