#include "scripted_dialogs.h"

#include <QDialog>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace grave::ui {

ScriptedDialogs::ScriptedDialogs() : previous_(installDialogSeam(this)) {}

ScriptedDialogs::~ScriptedDialogs() {
    installDialogSeam(previous_);
}

std::optional<QString> ScriptedDialogs::askFile(QWidget*, const FileDialogRequest& request) {
    for (;;) {
        fileRequests.push_back(request);
        if (fileAnswers.empty()) {
            ++unanswered;
            return std::nullopt;
        }
        std::optional<QString> answer;
        answer.swap(fileAnswers.front());
        fileAnswers.pop_front();
        if (!answer || request.kind != FileDialogKind::Save || !QFileInfo::exists(*answer))
            return answer;
        replaceQuestions << *answer;
        if (replaceAnswers.empty()) {
            ++unanswered;
            continue;
        }
        const bool replace = replaceAnswers.front();
        replaceAnswers.pop_front();
        if (replace) return answer;
    }
}

bool ScriptedDialogs::showMessage(QWidget*, const MessageRequest& request) {
    messages.push_back(request);
    if (request.kind != MessageKind::Confirmation &&
        request.kind != MessageKind::ConfirmationNoDefault)
        return true;
    if (confirmAnswers.empty()) {
        ++unanswered;
        return false;
    }
    const bool yes = confirmAnswers.front();
    confirmAnswers.pop_front();
    return yes;
}

void ScriptedDialogs::showModal(QDialog& dialog) {
    modals.push_back(&dialog);
}

std::optional<int> ScriptedDialogs::askInteger(QWidget*, const IntegerRequest& request) {
    integerRequests.push_back(request);
    if (integerAnswers.empty()) {
        ++unanswered;
        return std::nullopt;
    }
    const std::optional<int> answer = integerAnswers.front();
    integerAnswers.pop_front();
    if (!answer) return std::nullopt;
    return std::clamp(*answer, request.minimum, request.maximum);
}

std::optional<QString> ScriptedDialogs::askItem(QWidget*, const ItemRequest& request) {
    itemRequests.push_back(request);
    if (itemAnswers.empty()) {
        ++unanswered;
        return std::nullopt;
    }
    const std::optional<QString> answer = itemAnswers.front();
    itemAnswers.pop_front();
    return answer;
}

QStringList ScriptedDialogs::texts(MessageKind kind) const {
    QStringList result;
    for (const MessageRequest& m : messages)
        if (m.kind == kind) result << m.text;
    return result;
}

}  // namespace grave::ui
