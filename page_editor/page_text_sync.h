#pragma once

#include <QString>

#include "editor_session.h"

class TMainForm;

// The window's side of keeping text.txt in step: the saves and merges it
// runs, the questions they ask and what the window shows of them.
class PageTextSync {
  public:
    explicit PageTextSync(TMainForm& form) : form_(form) {}

    // Stores the text box and writes text.txt when the typed text is due;
    // while a save or merge runs, the save waits its turn.
    void SaveWhenDue();
    // Stores the text box, writes text.txt and shows what the merge says;
    // a failure is told once, then on StatusLine until a save works again.
    void SaveNow();
    // Writes text.txt before a page change. The first failure goes on, to
    // stop the change with its box; later ones leave the texts held here.
    grave::TextFileMerge SaveBeforePageChange();
    // Merges what another program changed in text.txt into the window.
    void MergeFileChanges();
    // Replaces every page text by `load`'s and shows the page on show anew.
    // Returns the copy of text.txt as it was, or empty.
    QString Load(grave::TextsToLoad load);
    // Replace all: every page text by `texts`'s, text.txt kept in its
    // backup folder first. Returns that copy, or empty.
    QString ReplaceTexts(grave::PageTexts texts);
    // Takes a replace all back: merges what another program changed in
    // text.txt, then each page in `pages` that still holds its `after`
    // text gets its `before` text again, and text.txt is written. Returns
    // how many pages got their text back.
    int RestoreTexts(const grave::PageTexts& before, const grave::PageTexts& after,
                     const std::vector<int>& pages);
    // The save's status on StatusLine, the whole text as its tip.
    void ShowStatus(const QString& text);

  private:
    // Saves (`save`) or merges text.txt, asking first when the file would
    // empty pages that hold text here (not while a signal closes the window).
    grave::TextFileMerge sync(bool save);
    // Shows a merge: the page on show as it now is when it took the file's
    // text, and the merge's message unless a signal is closing the window.
    void showMerge(const grave::TextFileMerge& merge);

    TMainForm& form_;
    // Set while text.txt is saved or merged: a question asked then runs an
    // event loop, where a due save or a settled change waits its turn.
    bool syncing_ = false;
};
