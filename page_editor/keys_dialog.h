#pragma once

#include <QDialog>

class QTableWidget;

// F1 and the text box's "Keys": every key of the window with what it does,
// one row for each row of the window's key table.
class KeysDialog : public QDialog {
    Q_OBJECT
  public:
    explicit KeysDialog(QWidget* parent = nullptr);

    // Keys, where they work, what they do.
    QTableWidget* Table;
};
