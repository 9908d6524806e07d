#pragma once

// upkeeper's About box: the program's icon, its name and version, and OK.

#include <QDialog>

namespace halvio {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 100;
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace halvio
