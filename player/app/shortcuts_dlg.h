#pragma once

// "단축키": every key of the player in a two-column table, keys and what they do, in the order the
// frame gives them.

#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

class QTableWidget;

namespace halvio {

class CShortcutsDlg : public QDialog {
    Q_OBJECT
public:
    CShortcutsDlg(const std::vector<std::pair<QString, QString>>& keys, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }

private:
    QTableWidget* table_;
};

}  // namespace halvio
