#include <QAction>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include "MainUnit.h"
#include "dialogs.h"
#include "main_form_layout.h"
#include "page_findings.h"
#include "page_findings_model.h"
#include "page_overview_window.h"
#include "page_spelling.h"
#include "page_text_box.h"
#include "page_text_marks.h"
#include "spell_checker.h"

// The findings list, the text box's marks and the Pages overview kept in
// step with the page as rendered.

namespace {

namespace layout = glyphane_layout;

}  // namespace

void TMainForm::palettesChanged() {
    // The findings count against this page's palette.
    refreshFindings(renderedLines_);
    followInOverview();
    if (Overview) Overview->ArchiveRead();
}

void TMainForm::setUpFindings() {
    Findings = new PageFindingsModel(this);
    FindingsList = new QListView(this);
    FindingsList->setGeometry(layout::FindingsList);
    FindingsList->setModel(Findings);
    FindingsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FindingsList->setWordWrap(true);
    FindingsList->setFocusPolicy(Qt::StrongFocus);
    setTabOrder(Button9, FindingsList);
    const auto click = [this](const QModelIndex& index) {
        grave::ui::runHandler(this, [&] { FindingsListClick(index); });
    };
    connect(FindingsList, &QListView::clicked, this, click);
    connect(FindingsList, &QListView::activated, this, click);
    DrawLettersAction = new QAction(QStringLiteral("Draw missing letters from a font\u2026"), this);
    connect(DrawLettersAction, &QAction::triggered, this,
            grave::ui::handlerSlot(this, &TMainForm::DrawMissingLetters));
    FindingsList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FindingsList, &QListView::customContextMenuRequested, this,
            [this](const QPoint& at) { showFindingMenu(at); });
    TextMarks = new PageTextMarks(Memo1);
    Spelling = new PageSpelling(Memo1, TextMarks, grave::ownWordsPath(TextFileName()));
    connect(Spelling, &PageSpelling::spellingChanged, this, [this] {
        refreshFindings(renderedLines_);
        // The page on show with its new count first: every page is then
        // counted again, and the counts said once.
        followInOverview();
        if (Overview) Overview->SpellingChanged(Spelling->checker());
    });
    StatusLine = new QLabel(this);
    StatusLine->setGeometry(layout::StatusLine);
}

void TMainForm::refreshFindings(const QStringList& lines) {
    if (!Document.HasArchive()) return;
    const int page = Document.CurrentPage();
    // Against the palette a write of the page uses, as the overview counts.
    const grave::PageFindings findings =
        grave::boxFindings(page, lines, Document.Font(), Document.PageImage(),
                           grave::PageBytesPalette(Document.ArchiveFile().PaletteOnDisk(page)),
                           Spelling->findings(page));
    // Every caller renders the box's own lines; where they stand in its
    // blocks is needed only when there is something to mark or unmark.
    // Marked line by line, listed a run at a time; unknown words are marked
    // by the spelling.
    const std::vector<grave::TextMark> marks = grave::textMarks(findings.lossesByLine, lines);
    if (!marks.empty() || TextMarks->hasMarks()) {
        std::vector<PageTextBox::LinePlace> places;
        const QStringList shown = Memo1->lines(&places);
        TextMarks->setMarks(shown == lines ? marks : grave::textMarks(findings.lossesByLine, shown),
                            places);
    }
    Findings->setFindings(findings);
}

void TMainForm::followInOverview() {
    // The page as just rendered and checked, so that the overview does
    // neither again.
    if (Overview)
        Overview->FollowLines(Document.CurrentPage(), renderedLines_, &Document.PageImage(),
                              int(Findings->findings().size()));
}
