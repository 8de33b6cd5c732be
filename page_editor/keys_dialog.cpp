#include "keys_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "window_keys.h"

KeysDialog::KeysDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Keys"));
    const std::vector<WindowKey>& keys = windowKeys();
    Table = new QTableWidget(int(keys.size()), 3, this);
    Table->setHorizontalHeaderLabels(
        {QStringLiteral("Keys"), QStringLiteral("Where"), QStringLiteral("What it does")});
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int row = 0; row < int(keys.size()); ++row) {
        const WindowKey& key = keys[std::size_t(row)];
        Table->setItem(row, 0, new QTableWidgetItem(keysText(key)));
        Table->setItem(row, 1, new QTableWidgetItem(scopeText(key.scope)));
        Table->setItem(row, 2, new QTableWidgetItem(key.what));
    }
    Table->resizeColumnsToContents();
    Table->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Table);
    layout->addWidget(buttons);
    resize(560, 520);
}
