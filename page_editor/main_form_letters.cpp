#include <QAction>
#include <QListView>
#include <QMenu>

#include "MainUnit.h"
#include "bitmap_font.h"
#include "dialogs.h"
#include "glyph_draft.h"
#include "missing_letters_dialog.h"
#include "page_findings_model.h"
#include "page_text_box.h"

// Letters the font lacks, drawn from an outline font from the findings.

void TMainForm::showFindingMenu(const QPoint& at) {
    const grave::Finding* finding = Findings->findingAt(FindingsList->indexAt(at).row());
    if (!finding || finding->kind != grave::FindingKind::MissingGlyph) return;
    QMenu menu(this);
    menu.addAction(DrawLettersAction);
    menu.exec(FindingsList->viewport()->mapToGlobal(at));
}

void TMainForm::DrawMissingLetters() {
    const std::vector<char16_t> letters = grave::missingLetters(Memo1->lines(), Document.Font());
    QString text;
    for (char16_t c : letters) text += QChar(c);
    auto draft = std::make_unique<grave::GlyphDraft>(grave::fontFolder(AppDir), Document.Font());
    delete LettersDialog;
    LettersDialog = new MissingLettersDialog(std::move(draft), text, this);
    connect(LettersDialog, &MissingLettersDialog::glyphsAdded, this, [this] {
        // The glyph files the font already lacked were said at start-up.
        Session.LoadFont();
        MakeFileImage(Memo1->lines());
    });
    grave::ui::dialogSeam().showModal(*LettersDialog);
}
