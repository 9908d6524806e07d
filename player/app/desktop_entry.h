#pragma once

// The per-user desktop integration written by `HalvioPlayer --register`: a desktop entry whose
// Exec names this very program (a build tree or an unpacked copy is then in the desktop's menu
// and opens lecture archives) and the lecture archive MIME type. An installed copy brings the same
// files in share/; the per-user entry has the same id, so it takes the place of the installed one
// for this user instead of adding a second menu item.

#include <QString>

namespace halvio {

inline const QString kDesktopEntryName = QStringLiteral("org.halvio.HalvioPlayer.desktop");
inline const QString kLectureMimeType = QStringLiteral("application/x-halvio-lecture");
inline const QString kLectureMimeFileName = QStringLiteral("halvio-lecture.xml");

// The per-user data folder of the desktop: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share.
QString XdgDataHome();

// programPath as one argument of an Exec line, quoted and escaped as desktop entries need it (the
// value is written as it stands in the file). Empty when the path cannot be written there
// (control characters).
QString DesktopExecArgument(const QString& programPath);

// The Exec value that starts programPath with one file (%f); empty as DesktopExecArgument.
QString DesktopExecLine(const QString& programPath);

// The desktop entry for programPath (an absolute path), and the MIME type definition.
QString DesktopEntryText(const QString& programPath);
QByteArray LectureMimeTypeXml();

// Writes <dataHome>/applications/org.halvio.HalvioPlayer.desktop and
// <dataHome>/mime/packages/halvio-lecture.xml, then refreshes the desktop's databases with
// update-desktop-database and update-mime-database where they are installed (a missing tool is no
// error; their output is not shown). On failure error says what could not be written.
bool InstallDesktopEntry(const QString& dataHome, const QString& programPath, QString* error);

}  // namespace halvio
