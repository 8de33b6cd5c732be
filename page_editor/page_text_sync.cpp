#include "page_text_sync.h"

#include <QDateTime>
#include <QLabel>
#include <QScopeGuard>

#include "MainUnit.h"
#include "close_on_signals.h"
#include "dialogs.h"
#include "error.h"
#include "page_text_box.h"

void PageTextSync::SaveWhenDue() {
    grave::PageTextFile& texts = form_.Document.Texts();
    if (!texts.SavePending()) return;
    if (syncing_) {
        form_.TextSync->Postpone();
        return;
    }
    if (!texts.SaveDue(QDateTime::currentMSecsSinceEpoch())) {
        form_.TextSync->Schedule();
        return;
    }
    SaveNow();
}

void PageTextSync::MergeFileChanges() {
    if (syncing_) {
        form_.TextSync->FileTouched();
        return;
    }
    // The box counts as the page's text: unchanged, it takes the file's.
    form_.StoreMemo();
    grave::TextFileMerge merge;
    try {
        merge = sync(false);
    } catch (const grave::Error& e) {
        // A merge that cannot write its result is a failed save like any.
        if (form_.TextSync->SaveFailed(e.message()) && !grave::ui::terminationRequested())
            grave::ui::showError(&form_, e.message());
        return;
    }
    showMerge(merge);
}

grave::TextFileMerge PageTextSync::SaveBeforePageChange() {
    grave::TextFileMerge merge;
    try {
        merge = sync(true);
        form_.TextSync->SaveWorked();
    } catch (const grave::Error& e) {
        // The first failure stops the page change with its box. Once the
        // status line says the texts are not saved, pages change with the
        // texts held here, and saving is tried again quietly.
        if (form_.TextSync->SaveFailed(e.message())) throw;
    }
    return merge;
}

void PageTextSync::ShowStatus(const QString& text) {
    QLabel* line = form_.StatusLine;
    // The reason names the file and may not fit: the whole text is the tip.
    line->setToolTip(text);
    line->setText(line->fontMetrics().elidedText(text, Qt::ElideMiddle, line->width()));
}

QString PageTextSync::Load(grave::TextsToLoad load) {
    // Undo replace all would take the loaded texts back, not the replaced ones.
    form_.endReplaceAllUndo();
    return ReplaceTexts(std::move(load.texts));
}

int PageTextSync::RestoreTexts(const grave::PageTexts& before, const grave::PageTexts& after,
                               const std::vector<int>& pages) {
    MergeFileChanges();
    grave::PageTextFile& texts = form_.Document.Texts();
    int restored = 0;
    for (const int page : pages) {
        if (texts.Text(page) != after[std::size_t(page)]) continue;
        texts.Store(page, before[std::size_t(page)]);
        ++restored;
    }
    const int page = form_.Document.CurrentPage();
    form_.showMemoLines(texts.Text(page));
    form_.MakeFileImage(form_.Memo1->lines());
    SaveNow();
    return restored;
}

QString PageTextSync::ReplaceTexts(grave::PageTexts replaced) {
    grave::PageDocument& document = form_.Document;
    // The copy kept of the texts as they were holds the last typing too.
    form_.StoreMemo();
    const QString backup = document.Texts().Replace(std::move(replaced));
    form_.showMemoLines(document.PageText(document.CurrentPage()));
    form_.MakeFileImage(form_.Memo1->lines());
    form_.recountMatches();
    return backup;
}

void PageTextSync::SaveNow() {
    form_.StoreMemo();
    grave::TextFileMerge merge;
    try {
        merge = sync(true);
    } catch (const grave::Error& e) {
        if (form_.TextSync->SaveFailed(e.message()) && !grave::ui::terminationRequested())
            grave::ui::showError(&form_, e.message());
        return;
    }
    form_.TextSync->SaveWorked();
    showMerge(merge);
}

grave::TextFileMerge PageTextSync::sync(bool save) {
    using grave::EmptiedPages;
    const auto run = [this, save](EmptiedPages emptied) {
        const QDateTime now = QDateTime::currentDateTime();
        return save ? form_.Session.WriteTextFile(now, emptied)
                    : form_.Document.Texts().Merge(now, emptied);
    };
    syncing_ = true;
    const auto done = qScopeGuard([this] { syncing_ = false; });
    if (grave::ui::terminationRequested()) return run(EmptiedPages::Keep);
    grave::TextFileMerge merge = run(EmptiedPages::Ask);
    if (merge.question.isEmpty()) return merge;
    // Keeping the texts of here is the answer that cannot lose anything.
    const bool take = grave::ui::confirmDefaultNo(&form_, merge.question);
    return run(take ? EmptiedPages::Take : EmptiedPages::Keep);
}

void PageTextSync::showMerge(const grave::TextFileMerge& merge) {
    grave::PageDocument& document = form_.Document;
    const int page = document.CurrentPage();
    if (merge.took(page)) {
        form_.showMemoLines(document.PageText(page));
        form_.MakeFileImage(form_.Memo1->lines());
    }
    if (!merge.taken.empty()) form_.recountMatches();
    if (!merge.message.isEmpty() && !grave::ui::terminationRequested())
        grave::ui::showMessage(&form_, merge.message);
}
