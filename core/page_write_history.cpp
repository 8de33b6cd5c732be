#include "page_write_history.h"

#include <QUndoCommand>
#include <memory>

#include "error.h"

namespace grave {

namespace {

// Each step holds two copies of a page (49 KB); every state is kept on disk
// as a backup TIM anyway, so only the recent ones stay in memory.
constexpr int kUndoLimit = 256;

// A write as recorded. QUndoStack calls redo() on push and undo() or redo()
// as it moves; the write has been made by then, so both do nothing.
class RecordedWrite : public QUndoCommand {
  public:
    RecordedWrite(std::vector<PageChange> before, std::vector<PageChange> after)
        : before_(std::move(before)), after_(std::move(after)) {
        setText(pageWriteText(after_));
    }
    void redo() override {}
    void undo() override {}
    const std::vector<PageChange>& before() const { return before_; }
    const std::vector<PageChange>& after() const { return after_; }

  private:
    std::vector<PageChange> before_;
    std::vector<PageChange> after_;
};

const RecordedWrite& recorded(const QUndoStack& stack, int index) {
    const auto* command = dynamic_cast<const RecordedWrite*>(stack.command(index));
    if (!command) throw Error(QStringLiteral("There is no page write to step over"));
    return *command;
}

}  // namespace

PageWriteHistory::PageWriteHistory() {
    stack_.setUndoLimit(kUndoLimit);
}

void PageWriteHistory::Record(std::vector<PageChange> before, std::vector<PageChange> after) {
    stack_.push(new RecordedWrite(std::move(before), std::move(after)));
}

const std::vector<PageChange>& PageWriteHistory::UndoChanges() const {
    return recorded(stack_, stack_.index() - 1).before();
}

const std::vector<PageChange>& PageWriteHistory::RedoChanges() const {
    return recorded(stack_, stack_.index()).after();
}

void PageWriteHistory::Undone() {
    if (CanUndo()) stack_.setIndex(stack_.index() - 1);
}

void PageWriteHistory::Redone() {
    if (CanRedo()) stack_.setIndex(stack_.index() + 1);
}

QString pageWriteText(const std::vector<PageChange>& changes) {
    if (changes.size() == 1)
        return QStringLiteral("write to page %1").arg(changes.front().page + 1);
    return QStringLiteral("write to %1 pages").arg(changes.size());
}

}  // namespace grave
