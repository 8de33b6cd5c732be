#include "file_dialog.h"

bool TFileDialog::Execute(QWidget* owner) {
    const std::optional<QString> chosen =
        grave::ui::dialogSeam().askFile(owner, {Kind, Filter, DefaultExt, FileName, InitialDir});
    if (!chosen) return false;
    FileName = *chosen;
    chosen_ = true;
    return true;
}
