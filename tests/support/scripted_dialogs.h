#pragma once

#include <deque>
#include <vector>

#include "dialogs.h"

namespace grave::ui {

// A dialog seam that answers from a script instead of asking a person, and
// keeps a record of everything it was asked. Installed for its lifetime.
// A file dialog, confirmation or number question with no answer left is cancelled (No) and
// counted in `unanswered`, so a test notices a question it did not expect.
// A save dialog whose answer names an existing file asks to replace it, as
// Qt's dialog does: No shows the dialog again, which takes the next file
// answer; only Yes returns the file.
class ScriptedDialogs final : public DialogSeam {
  public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Answers for the next file dialogs, in order: a path, or nullopt to cancel.
    std::deque<std::optional<QString>> fileAnswers;
    // Answers for the next confirmation boxes, in order: true is Yes.
    std::deque<bool> confirmAnswers;
    // Answers for the next questions whether to replace an existing file,
    // in order: true replaces it.
    std::deque<bool> replaceAnswers;

    // Answers for the next number questions, in order: a number, or nullopt
    // to cancel. A number outside the request's range is clamped into it,
    // as the spin box would.
    std::deque<std::optional<int>> integerAnswers;
    // The names askItem answers, in order; nullopt cancels.
    std::deque<std::optional<QString>> itemAnswers;

    // Every time a file dialog was shown, again after a No to replacing.
    std::vector<FileDialogRequest> fileRequests;
    // The files a save dialog asked to replace, in order.
    QStringList replaceQuestions;
    std::vector<MessageRequest> messages;
    std::vector<QDialog*> modals;
    std::vector<IntegerRequest> integerRequests;
    std::vector<ItemRequest> itemRequests;
    int unanswered = 0;

    std::optional<QString> askFile(QWidget* owner, const FileDialogRequest& request) override;
    bool showMessage(QWidget* owner, const MessageRequest& request) override;
    // Records the dialog and leaves it hidden, as it would be once closed.
    void showModal(QDialog& dialog) override;
    std::optional<int> askInteger(QWidget* owner, const IntegerRequest& request) override;
    std::optional<QString> askItem(QWidget* owner, const ItemRequest& request) override;

    // The texts of the messages of one kind, in order.
    QStringList texts(MessageKind kind) const;

  private:
    DialogSeam* previous_;
};

}  // namespace grave::ui
