#pragma once

#include <QString>

#include "dialogs.h"

class QWidget;

// An open or save file dialog as the windows declare them: its filter,
// default extension and the file name last chosen, which it opens with again.
// A save dialog asks before it replaces an existing file.
class TFileDialog {
  public:
    explicit TFileDialog(grave::ui::FileDialogKind kind, QString filter = {},
                         QString defaultExt = {})
        : Kind(kind), Filter(std::move(filter)), DefaultExt(std::move(defaultExt)) {}

    // Shows the dialog through the dialog seam. On a choice FileName is its
    // full path and the result is true; a cancel leaves FileName alone.
    bool Execute(QWidget* owner);
    // Until a file has been chosen in this dialog, it starts with `path`;
    // after that with the file last chosen.
    void Suggest(const QString& path) {
        if (!chosen_) FileName = path;
    }

    grave::ui::FileDialogKind Kind;
    QString Filter;
    QString DefaultExt;
    QString FileName;
    // The folder the dialog opens in; empty for the folder last browsed.
    QString InitialDir;

  private:
    bool chosen_ = false;
};
