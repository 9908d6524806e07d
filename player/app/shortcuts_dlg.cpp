/*
 * Fills a read-only table with one row for each pair and puts a Close button below it; the texts
 * are copied in the constructor, so later changes to keys do not show.
 */
#include "player/app/shortcuts_dlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace halvio {

CShortcutsDlg::CShortcutsDlg(const std::vector<std::pair<QString, QString>>& keys, QWidget* parent)
    : QDialog(parent), table_(new QTableWidget(int(keys.size()), 2, this)) {
    setWindowTitle("단축키");
    table_->setHorizontalHeaderLabels({"키", "기능"});
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    for (int row = 0; row < int(keys.size()); ++row) {
        // The table takes ownership of its items and deletes them with itself.
        table_->setItem(row, 0, new QTableWidgetItem(keys[size_t(row)].first));
        table_->setItem(row, 1, new QTableWidgetItem(keys[size_t(row)].second));
    }
    // This measures the cells, so it has to follow the loop that fills them.
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the box emits rejected for it, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(420, 480);
}

}  // namespace halvio
