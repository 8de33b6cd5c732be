#pragma once

#include <QString>
#include <QUndoStack>
#include <vector>

#include "page_write.h"

namespace grave {

// The page writes that can be undone and redone, each with the pages' bytes
// before and after. It only records: every write, undo and redo is made by
// the caller first, and the history moves only after it succeeded, so a
// refused or failed step leaves it where it was. The steps sit on a
// QUndoStack, whose commands do nothing of their own, for its texts,
// its limit and its signals.
class PageWriteHistory {
  public:
    PageWriteHistory();

    // A write that happened: the pages as they were and as they are now.
    void Record(std::vector<PageChange> before, std::vector<PageChange> after);
    void Clear() { stack_.clear(); }

    bool CanUndo() const { return stack_.canUndo(); }
    bool CanRedo() const { return stack_.canRedo(); }
    // What an undo or a redo writes.
    const std::vector<PageChange>& UndoChanges() const;
    const std::vector<PageChange>& RedoChanges() const;
    // The undo or redo has been written: the history steps over it.
    void Undone();
    void Redone();

    // One command per write; its text is "write to page N", N counted from 1.
    const QUndoStack& Stack() const { return stack_; }

  private:
    QUndoStack stack_;
};

// "write to page 3", "write to 5 pages"
QString pageWriteText(const std::vector<PageChange>& changes);

}  // namespace grave
