#include "dialogs.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <exception>
#include <new>

#include "error.h"
#include "page_write_notice.h"

namespace grave::ui {
namespace {

class QtDialogs final : public DialogSeam {
  public:
    std::optional<QString> askFile(QWidget* owner, const FileDialogRequest& request) override {
        QFileDialog dialog(owner);
        configureFileDialog(dialog, request);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }

    bool showMessage(QWidget* owner, const MessageRequest& request) override {
        QMessageBox box(owner);
        box.setWindowTitle(request.caption);
        box.setText(request.text);
        box.setTextFormat(Qt::PlainText);
        switch (request.kind) {
            case MessageKind::Plain:
                box.setIcon(QMessageBox::NoIcon);
                box.setStandardButtons(QMessageBox::Ok);
                break;
            case MessageKind::Confirmation:
                box.setIcon(QMessageBox::Question);
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                box.setDefaultButton(QMessageBox::Yes);
                break;
            case MessageKind::ConfirmationNoDefault:
                box.setIcon(QMessageBox::Warning);
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                box.setDefaultButton(QMessageBox::No);
                break;
            case MessageKind::Error:
                box.setIcon(QMessageBox::Critical);
                box.setStandardButtons(QMessageBox::Ok);
                break;
        }
        const int answer = box.exec();
        return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
    }

    void showModal(QDialog& dialog) override { dialog.exec(); }

    std::optional<int> askInteger(QWidget* owner, const IntegerRequest& request) override {
        bool ok = false;
        const int value = QInputDialog::getInt(owner, request.caption, request.label, request.value,
                                               request.minimum, request.maximum, 1, &ok);
        if (!ok) return std::nullopt;
        return value;
    }
    std::optional<QString> askItem(QWidget* owner, const ItemRequest& request) override {
        bool ok = false;
        const QString item = QInputDialog::getItem(owner, request.caption, request.label,
                                                   request.items, 0, false, &ok);
        if (!ok) return std::nullopt;
        return item;
    }
};

QtDialogs& qtDialogs() {
    static QtDialogs dialogs;
    return dialogs;
}

DialogSeam* current = nullptr;
QString& title() {
    static QString text;
    return text;
}

}  // namespace

DialogSeam& dialogSeam() {
    return current ? *current : qtDialogs();
}

DialogSeam* installDialogSeam(DialogSeam* seam) {
    DialogSeam* before = current;
    current = seam;
    return before;
}

void setApplicationTitle(const QString& text) {
    title() = text;
}
QString applicationTitle() {
    return title();
}

void showMessage(QWidget* owner, const QString& text) {
    dialogSeam().showMessage(owner, {MessageKind::Plain, applicationTitle(), text});
}

bool confirm(QWidget* owner, const QString& question) {
    return dialogSeam().showMessage(
        owner, {MessageKind::Confirmation, QStringLiteral("Confirm"), question});
}

bool confirmDefaultNo(QWidget* owner, const QString& question) {
    return dialogSeam().showMessage(
        owner, {MessageKind::ConfirmationNoDefault, QStringLiteral("Confirm"), question});
}

void showError(QWidget* owner, const QString& message) {
    dialogSeam().showMessage(owner,
                             {MessageKind::Error, applicationTitle(), errorBoxText(message)});
}

void showNotice(QWidget* owner, const PageWriteNotice& notice) {
    switch (notice.kind) {
        case PageWriteNotice::Kind::None:
            return;
        case PageWriteNotice::Kind::Message:
            showMessage(owner, notice.text);
            return;
        case PageWriteNotice::Kind::Error:
            showError(owner, notice.text);
            return;
    }
}

QString errorBoxText(const QString& message) {
    if (message.isEmpty() || message.back() <= QLatin1Char('.')) return message;
    return message + QLatin1Char('.');
}

QStringList nameFiltersOf(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return result;
}

void configureFileDialog(QFileDialog& dialog, const FileDialogRequest& request) {
    const bool save = request.kind == FileDialogKind::Save;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setNameFilters(nameFiltersOf(request.filter));
    if (!request.defaultExt.isEmpty()) dialog.setDefaultSuffix(request.defaultExt);
    if (!request.directory.isEmpty()) dialog.setDirectory(request.directory);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
}

void runHandler(QWidget* owner, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Error& e) {
        showError(owner, e.message());
    } catch (const std::bad_alloc&) {
        showError(owner, QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        showError(owner, QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace grave::ui
