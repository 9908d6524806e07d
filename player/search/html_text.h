#pragma once

// The text a web page shows: its body without markup, scripts, styles and comments, character
// references resolved. The page's bytes are read as the charset it declares (EUC-KR and its
// relatives as CP949), else as UTF-8 when they are valid UTF-8, else as CP949.

#include <QByteArrayView>
#include <QString>

namespace halvio {

QString VisibleTextOfHtml(QByteArrayView html);

}  // namespace halvio
