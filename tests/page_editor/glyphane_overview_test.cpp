// The Pages overview as a translator drives it: F2 and the "Pages" button,
// the counts and the filter, tiles that follow typing, writes and other
// programs, and Enter or a double click that goes to a page.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSettings>
#include <QTest>

#include "glyphane_fixture.h"
#include "page_findings.h"
#include "page_findings_model.h"
#include "page_overview.h"
#include "page_overview_window.h"
#include "page_spelling.h"
#include "tiny_dictionaries.h"

namespace {

using namespace glyphane_test;

class GlyphaneOverviewTest : public GlyphaneTest {
  protected:
    void openWithF2() {
        QTest::keyClick(form->Memo1, Qt::Key_F2);
        ASSERT_NE(form->Overview, nullptr);
        ASSERT_TRUE(form->Overview->isVisible());
        QApplication::processEvents();
    }
    PageOverviewWindow& overview() { return *form->Overview; }
    QString counts() {
        QApplication::processEvents();
        return overview().CountsLabel->text();
    }
    // The pages of the tiles on show, in order.
    std::vector<int> tiles() {
        std::vector<int> pages;
        QAbstractItemModel* model = overview().PagesView->model();
        for (int row = 0; row < model->rowCount(); ++row)
            pages.push_back(model->index(row, 0).data(PageOverview::PageRole).toInt());
        return pages;
    }
    QModelIndex tileOf(int page) {
        return overview().Filter->mapFromSource(overview().Model->index(page));
    }
    QImage picture(const TBitmap32& page) {
        return page.ImageView().convertToFormat(QImage::Format_RGB32);
    }
    // What the view draws of the tile's picture.
    QImage drawnPicture(int page) {
        QListView* view = overview().PagesView;
        view->scrollTo(tileOf(page));
        const QRect tile = view->visualRect(tileOf(page));
        const QImage shot = view->viewport()->grab().toImage();
        return shot.copy(tile.left() + 6, tile.top() + 6, kPageWidth, kPageHeight)
            .convertToFormat(QImage::Format_RGB32);
    }
    // Gives `page` the text `lines` as a translator would: goes there and types.
    void typeOnPage(int page, const QString& text) {
        goTo(page);
        type(text);
    }
};

TEST_F(GlyphaneOverviewTest, F2AndThePagesButtonOpenOneOverview) {
    startActive();
    EXPECT_EQ(form->Overview, nullptr);  // nothing is computed before it is asked for
    openWithF2();
    PageOverviewWindow* first = form->Overview;
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(first->PagesView->model()->rowCount(), kPageCount);
    EXPECT_EQ(first->TileScale(), 1);
    EXPECT_EQ(counts(),
              QStringLiteral("0 of 92 pages have text; 0 in the archive; 0 with findings"));
    // The current tile is the page on show.
    EXPECT_EQ(first->CurrentPage(), 0);

    first->close();
    EXPECT_FALSE(first->isVisible());
    form->PagesButton->click();
    EXPECT_EQ(form->Overview, first);
    EXPECT_TRUE(first->isVisible());

    // The main window keeps its layout: the button sits in free room.
    EXPECT_EQ(form->size(), QSize(1081, 656));
    EXPECT_EQ(form->PagesButton->text(), QStringLiteral("Pages"));
    EXPECT_TRUE(form->rect().contains(form->PagesButton->geometry()));
    for (QWidget* other : form->findChildren<QWidget*>()) {
        if (other == form->PagesButton || other->parentWidget() != form.get() ||
            !other->isVisible())
            continue;
        EXPECT_FALSE(other->geometry().intersects(form->PagesButton->geometry()))
            << other->metaObject()->className();
    }
    EXPECT_TRUE(form->PagesButton->toolTip().contains(QStringLiteral("F2")));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(GlyphaneOverviewTest, CountsAndFilterFollowTheTexts) {
    startActive();
    typeOnPage(1, QStringLiteral("AB"));
    typeOnPage(kPageWithoutGrey3, QStringLiteral("A"));
    typeOnPage(2, QStringLiteral("B"));
    openWithF2();
    EXPECT_EQ(counts(),
              QStringLiteral("3 of 92 pages have text; 0 in the archive; 1 with findings"));

    overview().FilterBox->setCurrentIndex(1);
    EXPECT_EQ(overview().FilterBox->currentText(), QStringLiteral("Pages with findings"));
    EXPECT_EQ(tiles(), std::vector<int>{kPageWithoutGrey3});
    overview().FilterBox->setCurrentIndex(2);
    EXPECT_EQ(overview().FilterBox->currentText(), QStringLiteral("Pages not yet in the archive"));
    EXPECT_EQ(tiles(), (std::vector<int>{1, 2, kPageWithoutGrey3}));
    // The page on show stays the current tile where it is let through.
    EXPECT_EQ(overview().CurrentPage(), 2);

    // Writing page 2 takes it out of "not yet in the archive".
    click(form->Button3, true);
    EXPECT_EQ(tiles(), (std::vector<int>{1, kPageWithoutGrey3}));
    EXPECT_EQ(counts(),
              QStringLiteral("3 of 92 pages have text; 1 in the archive; 1 with findings"));
    overview().FilterBox->setCurrentIndex(0);
    EXPECT_EQ(tiles().size(), std::size_t(kPageCount));

    // A tile counts what the findings list shows for its page.
    goTo(kPageWithoutGrey3);
    EXPECT_EQ(overview().Model->FindingCount(kPageWithoutGrey3),
              int(form->Findings->findings().size()));
    EXPECT_EQ(overview().Model->FindingCount(kPageWithoutGrey3), 1);
}

TEST_F(GlyphaneOverviewTest, SearchShowsOnlyThePagesWhoseTextMatches) {
    startActive();
    typeOnPage(1, QStringLiteral("AB"));
    typeOnPage(2, QStringLiteral("B"));
    typeOnPage(5, QStringLiteral("AA"));
    openWithF2();
    QLineEdit* search = overview().SearchEdit;
    EXPECT_EQ(overview().SearchCountLabel->text(), QString());

    // Case folded, as typed.
    QTest::keyClicks(search, QStringLiteral("b"));
    EXPECT_EQ(tiles(), (std::vector<int>{1, 2}));
    EXPECT_EQ(overview().SearchCountLabel->text(), QStringLiteral("2 pages match"));
    QTest::keyClicks(search, QStringLiteral("x"));
    EXPECT_TRUE(tiles().empty());
    EXPECT_EQ(overview().SearchCountLabel->text(), QStringLiteral("No page matches"));
    search->setText(QStringLiteral("ab"));
    EXPECT_EQ(tiles(), std::vector<int>{1});
    EXPECT_EQ(overview().SearchCountLabel->text(), QStringLiteral("1 page matches"));

    // Typing on a page lets it in as soon as its text matches, and the
    // count follows.
    goTo(5);
    type(QStringLiteral("B"));
    QApplication::processEvents();
    EXPECT_EQ(tiles(), (std::vector<int>{1, 5}));
    EXPECT_EQ(overview().SearchCountLabel->text(), QStringLiteral("2 pages match"));
    EXPECT_EQ(overview().CurrentPage(), 5);

    // With the state filter, the pages both let through.
    click(form->Button3, true);
    overview().FilterBox->setCurrentIndex(2);
    EXPECT_EQ(tiles(), std::vector<int>{1});
    EXPECT_EQ(overview().SearchCountLabel->text(), QStringLiteral("1 page matches"));
    overview().FilterBox->setCurrentIndex(0);

    search->clear();
    EXPECT_EQ(tiles().size(), std::size_t(kPageCount));
    EXPECT_EQ(overview().SearchCountLabel->text(), QString());
}

// With spelling, a page whose only findings are unknown words is a page
// with findings, on show or not, as its findings list and gravetool's
// report count it.
TEST_F(GlyphaneOverviewTest, UnknownWordsAreFindingsWithSpelling) {
    grave::test::writeDictionary(path(QStringLiteral("dicts")), grave::test::tinyEnglish());
    QSettings(PageSpelling::settingsFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("spelling/dictionary"), QStringLiteral("tiny_en"));
    startActive();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Spelling->loading(); }, 10000));
    ASSERT_EQ(form->Spelling->dictionary(), QStringLiteral("tiny_en"));
    // Letters the font has, words the dictionary lacks: no loss.
    typeOnPage(1, QStringLiteral("AB"));
    typeOnPage(2, QStringLiteral("BA BA"));
    openWithF2();
    EXPECT_EQ(counts(),
              QStringLiteral("2 of 92 pages have text; 0 in the archive; 2 with findings"));
    EXPECT_EQ(overview().Model->FindingCount(1), 1);
    EXPECT_EQ(overview().Model->FindingCount(2), int(form->Findings->findings().size()));
    EXPECT_EQ(overview().Model->FindingCount(2), 2);
    overview().FilterBox->setCurrentIndex(1);
    EXPECT_EQ(tiles(), (std::vector<int>{1, 2}));

    // Spelling off: no unknown words, no findings.
    form->Spelling->choose(QString());
    EXPECT_EQ(counts(),
              QStringLiteral("2 of 92 pages have text; 0 in the archive; 0 with findings"));
    EXPECT_TRUE(tiles().empty());
}

TEST_F(GlyphaneOverviewTest, TypingRedrawsOnlyTheTileOfThePageOnShow) {
    startActive();
    goTo(3);
    openWithF2();
    EXPECT_EQ(overview().Model->State(3), PageState::NoText);
    EXPECT_EQ(drawnPicture(3), picture(decoded(original, 3)));
    const int computed = overview().Model->Computations();
    EXPECT_EQ(computed, kPageCount);  // the counts look at every page once

    // Each keystroke computes page 3 again, and no other page.
    type(QStringLiteral("A"));
    QApplication::processEvents();
    EXPECT_EQ(overview().Model->Computations(), computed + 1);
    EXPECT_EQ(drawnPicture(3), picture(rendered({QStringLiteral("A")})));
    type(QStringLiteral("B"));
    QApplication::processEvents();
    EXPECT_EQ(overview().Model->State(3), PageState::NotInArchive);
    EXPECT_EQ(drawnPicture(3), picture(rendered({QStringLiteral("AB")})));
    EXPECT_EQ(counts(),
              QStringLiteral("1 of 92 pages have text; 0 in the archive; 0 with findings"));
    EXPECT_EQ(overview().Model->Computations(), computed + 2);

    // ">" puts it into the archive.
    click(form->Button3, true);
    QApplication::processEvents();
    EXPECT_EQ(overview().Model->State(3), PageState::InArchive);
    EXPECT_EQ(counts(),
              QStringLiteral("1 of 92 pages have text; 1 in the archive; 0 with findings"));
    EXPECT_EQ(overview().Model->Computations(), computed + 3);
}

TEST_F(GlyphaneOverviewTest, AnotherProgramsChangeShowsAtTheNextRead) {
    startActive();
    goTo(3);
    type(QStringLiteral("A"));
    openWithF2();
    const QImage before = overview().Model->Picture(40);
    EXPECT_EQ(before, picture(decoded(original, 40)));

    QByteArray file = readBytes(archivePath);
    for (int row = 0; row < kPageHeight; ++row)
        file[PageRowOffset(40, row)] = char(file[PageRowOffset(40, row)] ^ 0x22);
    writeBytes(archivePath, file);
    // The page write reads the file again, with page 40 as the other program left it.
    click(form->Button3, true);
    QApplication::processEvents();
    EXPECT_EQ(overview().Model->Picture(40), picture(decoded(file, 40)));
    EXPECT_EQ(drawnPicture(40), picture(decoded(file, 40)));
    EXPECT_TRUE(errors().isEmpty());
}

// Another program gives pages other palettes: the overview's state and
// count, the findings list and the question of ">" all go by the palette
// the file now holds, once the window has read it (at ">", at a page change).
TEST_F(GlyphaneOverviewTest, StateListAndQuestionUseThePaletteTheFileHolds) {
    startActive();
    typeOnPage(kPageWithoutGrey3, QStringLiteral("A"));
    typeOnPage(3, QStringLiteral("AB"));
    click(form->Button3, true);
    openWithF2();
    ASSERT_EQ(overview().Model->State(3), PageState::InArchive);
    EXPECT_EQ(overview().Model->FindingCount(3), 0);
    EXPECT_EQ(overview().Model->FindingCount(kPageWithoutGrey3), 1);

    // Page 3 gets the palette without grey 3; page 5 one with it.
    QByteArray file = readBytes(archivePath);
    const QByteArray withoutGrey3 = file.mid(PagePaletteOffset(kPageWithoutGrey3), 32);
    const QByteArray greys = file.mid(PagePaletteOffset(3), 32);
    file.replace(PagePaletteOffset(3), 32, withoutGrey3);
    file.replace(PagePaletteOffset(kPageWithoutGrey3), 32, greys);
    writeBytes(archivePath, file);

    // ">" counts against the file's palette; answered No, nothing is written.
    const std::size_t asked = dialogs.messages.size();
    click(form->Button3, false);
    QApplication::processEvents();
    ASSERT_EQ(dialogs.messages.size(), asked + 1);
    const QString question = dialogs.messages.back().text;
    const PagePalette onDisk = PageBytesPalette(withoutGrey3);
    const qint64 misses = countPaletteMisses(form->Document.PageImage(), onDisk);
    ASSERT_GT(misses, 0);
    EXPECT_EQ(question, pageWriteQuestion(misses));
    EXPECT_EQ(readBytes(archivePath), file);
    // The overview agrees: ">" would change the page, and its one finding
    // is the palette's, as the list shows it.
    EXPECT_EQ(overview().Model->State(3), PageState::NotInArchive);
    EXPECT_EQ(overview().Model->FindingCount(3), 1);
    ASSERT_EQ(form->Findings->findings().size(), 1u);
    EXPECT_EQ(form->Findings->findings()[0].message, paletteMissFinding(3, 0, misses).message);

    // Page 5 with its new palette loses nothing, once a page change has
    // read the palettes again: the overview and the list say so.
    goTo(kPageWithoutGrey3);
    QApplication::processEvents();
    EXPECT_EQ(overview().Model->FindingCount(kPageWithoutGrey3), 0);
    EXPECT_TRUE(form->Findings->findings().empty());
    EXPECT_EQ(overview().Model->FindingCount(3), 1);
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(GlyphaneOverviewTest, ArrowsAndEnterGoToThePage) {
    startActive();
    typeOnPage(1, QStringLiteral("AB"));
    goTo(0);
    openWithF2();
    QListView* view = overview().PagesView;
    view->setFocus();
    EXPECT_EQ(overview().CurrentPage(), 0);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(overview().CurrentPage(), 2);
    QTest::keyClick(view, Qt::Key_Down);
    const int below = overview().CurrentPage();
    EXPECT_GT(below, 2);  // the next row
    QTest::keyClick(view, Qt::Key_Return);
    // A full page change: the bar, the label, the box, and text.txt written.
    EXPECT_EQ(form->ScrollBar1->value(), below);
    EXPECT_EQ(form->Document.CurrentPage(), below);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Page: %1").arg(below + 1));
    EXPECT_TRUE(QFileInfo::exists(textTxt()));
    EXPECT_EQ(decodeTextFile(readBytes(textTxt()))[1], QStringList{QStringLiteral("AB")});

    // Back to page 2 (index 1) with a double click on its tile.
    view->scrollTo(tileOf(1));
    const QPoint centre = view->visualRect(tileOf(1)).center();
    // A double click, as the window system delivers it: a click, then the second press.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(form->Document.CurrentPage(), below);  // one click only chooses the tile
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(form->Document.CurrentPage(), 1);
    EXPECT_EQ(form->Memo1->lines(), QStringList{QStringLiteral("AB")});
    EXPECT_EQ(overview().CurrentPage(), 1);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(GlyphaneOverviewTest, TilesGrowWithTheWindow) {
    startActive();
    openWithF2();
    EXPECT_EQ(overview().TileScale(), 1);
    overview().resize(1900, 900);
    QApplication::processEvents();
    EXPECT_EQ(overview().TileScale(), 2);
    EXPECT_EQ(overview().PagesView->visualRect(tileOf(0)).width(), 2 * kPageWidth + 12);
    overview().resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(overview().TileScale(), 1);
}

}  // namespace
