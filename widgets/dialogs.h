#pragma once

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDialog;
class QFileDialog;
class QWidget;

namespace grave {
struct PageWriteNotice;
}

namespace grave::ui {

// Every file dialog, message box and modal form of both programs passes
// through one DialogSeam, so that tests can answer them without a person.

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    // Pairs of description and pattern, all separated by "|":
    // "Bitmap|*.bmp", "GM ZERAD|ZERAD.PIX|Other name|*.PIX".
    QString filter;
    // Given to a name typed without an extension; empty for none.
    QString defaultExt;
    // The name the dialog starts with.
    QString fileName;
    // The folder the dialog opens in; empty for the one it would choose
    // itself (the folder last browsed). An absolute fileName names its own.
    QString directory;
};

enum class MessageKind {
    Plain,                  // text and OK
    Confirmation,           // Yes and No, Yes the default
    ConfirmationNoDefault,  // Yes and No, No the default: for a Yes that loses work
    Error,                  // error icon and OK
};

struct MessageRequest {
    MessageKind kind = MessageKind::Plain;
    QString caption;
    QString text;
};

// A whole number to ask for, from `minimum` to `maximum`.
struct IntegerRequest {
    QString caption;
    QString label;
    int value = 0;  // what the box starts with
    int minimum = 0;
    int maximum = 0;
};

// A choice of one of a few names (the strips of a CD image).
struct ItemRequest {
    QString caption;
    QString label;
    QStringList items;
};

class DialogSeam {
  public:
    virtual ~DialogSeam() = default;
    // The chosen file's full path, or nullopt when cancelled. A save dialog
    // asks before it replaces an existing file; No there returns to the
    // dialog, so only a cancel ends it without a file.
    virtual std::optional<QString> askFile(QWidget* owner, const FileDialogRequest& request) = 0;
    // True for Yes (or OK); any other answer is false.
    virtual bool showMessage(QWidget* owner, const MessageRequest& request) = 0;
    // Shows `dialog` modally; its result is not used.
    virtual void showModal(QDialog& dialog) = 0;
    // The number chosen, within the request's range, or nullopt when
    // cancelled.
    virtual std::optional<int> askInteger(QWidget* owner, const IntegerRequest& request) = 0;
    // One of the request's items, or nullopt when cancelled.
    virtual std::optional<QString> askItem(QWidget* owner, const ItemRequest& request) = 0;
};

// The seam in use: Qt's dialogs unless another one is installed.
DialogSeam& dialogSeam();
// Installs `seam` (nullptr: Qt's dialogs again) and returns the one before.
DialogSeam* installDialogSeam(DialogSeam* seam);

// Caption of plain messages and of the error box; each program sets it at
// start-up to its window caption.
void setApplicationTitle(const QString& title);
QString applicationTitle();

// A plain message box with OK, captioned with the application title.
void showMessage(QWidget* owner, const QString& text);
// "Confirm" with Yes and No; true only for Yes.
bool confirm(QWidget* owner, const QString& question);
// The same with No as the default, for a question whose Yes loses work.
bool confirmDefaultNo(QWidget* owner, const QString& question);
// The default error box: the application title, `message` with a full stop
// added (see errorBoxText), an error icon and OK.
void showError(QWidget* owner, const QString& message);
// What a page write came to, in the box the notice calls for (none,
// showMessage or showError).
void showNotice(QWidget* owner, const PageWriteNotice& notice);
// `message` with a full stop added unless its last character is a full stop
// or sorts below one ("Done!" stays, "Done?" becomes "Done?.").
QString errorBoxText(const QString& message);

// The filter as Qt's file dialog takes it: "Bitmap|*.bmp" -> {"Bitmap (*.bmp)"}.
QStringList nameFiltersOf(const QString& filter);

// Sets up Qt's file dialog for `request`. Qt's own dialog is used, never the
// desktop's: its patterns match names whatever their case, so "ZERAD.PIX"
// also finds the zerad.pix that a disc copied onto Linux often holds.
void configureFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

// Runs one command handler. A failure leaves the handler at once and is
// shown in the default error box; the program then waits for the next
// command. Every handler of both programs runs through here.
void runHandler(QWidget* owner, const std::function<void()>& handler);

// A slot for connect() that runs the window's handler through runHandler.
template <typename Window>
auto handlerSlot(Window* window, void (Window::*handler)()) {
    return [window, handler] { runHandler(window, [&] { (window->*handler)(); }); };
}

// Runs the window's handler through runHandler at each click of `button`.
template <typename Window>
void connectClick(QAbstractButton* button, Window* window, void (Window::*handler)()) {
    QObject::connect(button, &QAbstractButton::clicked, window, handlerSlot(window, handler));
}

}  // namespace grave::ui
