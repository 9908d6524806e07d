#pragma once

// Qt's own texts (file, print and colour dialogs, standard buttons, context menus) in Korean, as
// the rest of the interface is, whatever the system locale says.

class QCoreApplication;

namespace halvio {

// Loads Qt's Korean catalogues (Debian's qt6-translations-l10n) into the application. Returns
// false when they are not installed; the interface then falls back to Qt's English texts.
bool InstallQtKoreanTexts(QCoreApplication& app);

}  // namespace halvio
