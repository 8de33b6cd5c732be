#pragma once

#include <deque>
#include <vector>

#include "dialogs.h"

namespace grave::ui {

// A dialog seam that answers from a script instead of asking a person, and
// keeps a record of everything it was asked. Installed for its lifetime.
// A file dialog or confirmation with no answer left is cancelled (No) and
// counted in `unanswered`, so a test notices a question it did not expect.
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

    std::vector<FileDialogRequest> fileRequests;
    std::vector<MessageRequest> messages;
    std::vector<QDialog*> modals;
    int unanswered = 0;

    std::optional<QString> askFile(QWidget* owner, const FileDialogRequest& request) override;
    bool showMessage(QWidget* owner, const MessageRequest& request) override;
    // Records the dialog and leaves it hidden, as it would be once closed.
    void showModal(QDialog& dialog) override;

    // The texts of the messages of one kind, in order.
    QStringList texts(MessageKind kind) const;

  private:
    DialogSeam* previous_;
};

}  // namespace grave::ui
