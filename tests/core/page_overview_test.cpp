#include "page_overview.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <set>

#include "bitmap_font.h"
#include "page_document.h"
#include "page_findings.h"
#include "page_renderer.h"
#include "qxPrefs.h"
#include "spell_checker.h"
#include "test_support.h"
#include "tiny_dictionaries.h"

namespace {

using grave::PageFilter;
using grave::PageOverview;
using grave::PageState;
using grave::test::grey;
using grave::test::paletteGlyph;

// The page whose palette lacks grey 3, a colour of both glyphs.
constexpr int kPageWithoutGrey3 = 5;

// Every page's palette the 16 greys (but one page's), every page's rows a
// pattern of its own.
QByteArray archiveBytes() {
    QByteArray bytes(grave::kPageArchiveSize, Qt::Uninitialized);
    for (qint64 i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7 + i / 5000) & 0xFF);
    for (int page = 0; page < grave::kPageCount; ++page)
        for (int i = 0; i < 16; ++i) {
            int value = i | (i << 5) | (i << 10);
            if (page == kPageWithoutGrey3 && i == 3) value = 31;
            bytes[grave::PagePaletteOffset(page) + 2 * i] = char(value & 0xFF);
            bytes[grave::PagePaletteOffset(page) + 2 * i + 1] = char(value >> 8);
        }
    return bytes;
}

grave::BitmapFont font() {
    return grave::BitmapFont(
        TQXPrefs(QStringList{QStringLiteral("A = a.bmp"), QStringLiteral("B = b.bmp")}),
        {paletteGlyph(5, 0), paletteGlyph(3, 1)});
}

TBitmap32 rendered(const QStringList& lines) {
    TBitmap32 image(grave::kPageWidth, grave::kPageHeight);
    image.Clear(clBlack32);
    renderPageText(lines, font(), image);
    return image;
}

class PageOverviewTest : public ::testing::Test {
  protected:
    PageOverviewTest() {
        archivePath = dir.filePath(QStringLiteral("ZERAD.PIX"));
        grave::test::writeBytes(archivePath, archiveBytes());
        document.OpenArchive(archivePath);
        document.SetFont(font());
        document.Texts().Store(1, {QStringLiteral("AB"), QStringLiteral("*BA")});
        document.Texts().Store(2, tooMany);
        document.Texts().Store(kPageWithoutGrey3, {QStringLiteral("AB")});
    }

    // Writes page 1's text into the archive as ">" does.
    void writePageOne() {
        ASSERT_TRUE(document.ImportImage(rendered(document.PageText(1)), 1).written());
    }

    const QStringList tooMany = [] {
        QStringList lines;
        for (int i = 0; i < 13; ++i) lines << QStringLiteral("A");
        lines[0] = QString(50, u'A');  // 250 pixels: wider than the text area
        return lines;
    }();
    QTemporaryDir dir;
    QString archivePath;
    grave::PageDocument document;
};

TEST_F(PageOverviewTest, StatesFollowTheTextAndTheArchive) {
    PageOverview overview(document);
    EXPECT_EQ(overview.State(0), PageState::NoText);
    EXPECT_EQ(overview.State(1), PageState::NotInArchive);
    EXPECT_EQ(overview.State(kPageWithoutGrey3), PageState::NotInArchive);

    writePageOne();
    overview.ArchiveRead();
    EXPECT_EQ(overview.State(1), PageState::InArchive);
    EXPECT_EQ(overview.State(2), PageState::NotInArchive);

    // One letter more in the box: the archive no longer holds what it would write.
    overview.ShowLines(1, {QStringLiteral("ABA"), QStringLiteral("*BA")});
    EXPECT_EQ(overview.State(1), PageState::NotInArchive);
    // The box emptied: the page has no text.
    overview.ShowLines(1, {});
    EXPECT_EQ(overview.State(1), PageState::NoText);

    EXPECT_EQ(grave::pageStateText(PageState::NoText), QStringLiteral("no text"));
    EXPECT_EQ(grave::pageStateText(PageState::NotInArchive),
              QStringLiteral("text not yet in the archive"));
    EXPECT_EQ(grave::pageStateText(PageState::InArchive), QStringLiteral("in the archive"));
}

// Another program gives a written page another palette: once the palettes
// are read again, the page's state, count and picture are what ">" would
// write with the palette the file now holds. Nothing is read before.
TEST_F(PageOverviewTest, StateGoesByThePaletteTheFileHolds) {
    PageOverview overview(document);
    writePageOne();
    overview.ArchiveRead();
    ASSERT_EQ(overview.State(1), PageState::InArchive);
    EXPECT_EQ(overview.FindingCount(1), 0);

    QByteArray file = grave::test::readBytes(archivePath);
    const QByteArray withoutGrey3 =
        file.mid(grave::PagePaletteOffset(kPageWithoutGrey3), grave::kPagePaletteBytes);
    file.replace(grave::PagePaletteOffset(1), grave::kPagePaletteBytes, withoutGrey3);
    grave::test::writeBytes(archivePath, file);
    overview.ArchiveRead();
    EXPECT_EQ(overview.State(1), PageState::InArchive);

    EXPECT_TRUE(document.ReadPalettesOnDisk());
    EXPECT_FALSE(document.ReadPalettesOnDisk());
    EXPECT_EQ(document.ArchiveFile().PaletteOnDisk(1), withoutGrey3);
    overview.ArchiveRead();
    const grave::PageChange written = document.EncodePicture(rendered(document.PageText(1)), 1);
    EXPECT_GT(written.misses, 0);
    EXPECT_FALSE(written.bytes == grave::PageArchive::FromBytes(file).PageBytes(1));
    EXPECT_EQ(overview.State(1), PageState::NotInArchive);
    EXPECT_EQ(overview.FindingCount(1), 1);
    TBitmap32 decoded;
    grave::DecodePageBytes(written.bytes, decoded);
    EXPECT_EQ(overview.Picture(1), decoded.ImageView().convertToFormat(QImage::Format_RGB32));

    // Written with that palette, the page is in the archive; it still lacks grey 3.
    grave::PageWriteAnswers overwrite;
    overwrite.overwriteChanged = true;
    ASSERT_TRUE(document.WritePages({written}, overwrite).written());
    overview.ArchiveRead();
    EXPECT_EQ(overview.State(1), PageState::InArchive);
    EXPECT_EQ(overview.FindingCount(1), 1);

    // A file that is no longer the archive: the palettes in memory stand.
    QByteArray changed = grave::test::readBytes(archivePath);
    changed.replace(grave::PagePaletteOffset(2), grave::kPagePaletteBytes, withoutGrey3);
    grave::test::writeBytes(archivePath, changed);
    EXPECT_TRUE(document.ReadPalettesOnDisk());
    EXPECT_EQ(document.ArchiveFile().PaletteOnDisk(2), withoutGrey3);
    grave::test::writeBytes(archivePath, changed.left(1000));
    EXPECT_TRUE(document.ReadPalettesOnDisk());
    EXPECT_EQ(document.ArchiveFile().PaletteOnDisk(2), document.PixStream().PaletteBytes(2));
    EXPECT_NE(document.ArchiveFile().PaletteOnDisk(2), withoutGrey3);
}

TEST_F(PageOverviewTest, PicturesShowThePageAsTheGameWill) {
    PageOverview overview(document);
    // Without text: the archive's page.
    grave::PagePalette palette;
    TBitmap32 archived;
    document.PixStream().DecodePage(0, palette, archived);
    EXPECT_EQ(overview.Picture(0), archived.ImageView().convertToFormat(QImage::Format_RGB32));

    // With text: the rendered page, every colour in the palette.
    const TBitmap32 page1 = rendered(document.PageText(1));
    EXPECT_EQ(overview.Picture(1), page1.ImageView().convertToFormat(QImage::Format_RGB32));

    // Colours the palette lacks come out as colour 0, as written.
    const QImage lossy = overview.Picture(kPageWithoutGrey3);
    const TBitmap32 page5 = rendered(document.PageText(kPageWithoutGrey3));
    ASSERT_EQ(lossy.size(), QSize(grave::kPageWidth, grave::kPageHeight));
    int zeroed = 0;
    for (int y = 0; y < grave::kPageHeight; ++y)
        for (int x = 0; x < grave::kPageWidth; ++x) {
            const TColor32 want = page5.Pixel(x, y) & 0xFFFFFF;
            const TColor32 got = lossy.pixel(x, y) & 0xFFFFFF;
            if (want == (grey(3) & 0xFFFFFF)) {
                EXPECT_EQ(got, 0u) << x << "," << y;
                ++zeroed;
            } else {
                ASSERT_EQ(got, want) << x << "," << y;
            }
        }
    EXPECT_GT(zeroed, 0);
}

TEST_F(PageOverviewTest, FindingCountsAreTheFindingsListsCounts) {
    PageOverview overview(document);
    for (int page : {1, 2, kPageWithoutGrey3}) {
        const QStringList& lines = document.PageText(page);
        const grave::PageFindings list =
            grave::boxFindings(page, lines, font(), rendered(lines),
                               grave::PageBytesPalette(document.ArchiveFile().PaletteOnDisk(page)));
        EXPECT_EQ(overview.FindingCount(page), int(list.losses.size())) << page;
    }
    EXPECT_EQ(overview.FindingCount(0), 0);
    EXPECT_EQ(overview.FindingCount(1), 0);
    // The cut first line and the 13th line.
    EXPECT_EQ(overview.FindingCount(2), 2);
    // The palette's miss.
    EXPECT_EQ(overview.FindingCount(kPageWithoutGrey3), 1);
    // Fixed in the box: the count follows.
    overview.ShowLines(2, tooMany.mid(1, 12));
    EXPECT_EQ(overview.FindingCount(2), 0);
}

// With spelling, a page whose only findings are unknown words is a page
// with findings, as check and report count it: each page's count is the
// rows its findings list holds, losses and unknown words.
TEST_F(PageOverviewTest, UnknownWordsAreFindingsWithSpelling) {
    PageOverview overview(document);
    int countsChanged = 0;
    QObject::connect(&overview, &PageOverview::CountsChanged, [&] { ++countsChanged; });
    ASSERT_EQ(overview.Counts().withFindings, 2);
    ASSERT_EQ(overview.FindingCount(1), 0);

    const grave::SpellChecker spelling(grave::test::writeDictionary(
        dir.filePath(QStringLiteral("dicts")), grave::test::tinyEnglish()));
    overview.SpellingChanged(&spelling);
    EXPECT_EQ(countsChanged, 1);
    // "AB" and "BA": no loss, two unknown words.
    EXPECT_EQ(overview.FindingCount(1), 2);
    // The cut first line and the 13th, and the first line's word (a lone
    // letter is no word).
    EXPECT_EQ(overview.FindingCount(2), 2 + 1);
    EXPECT_EQ(overview.FindingCount(kPageWithoutGrey3), 1 + 1);
    EXPECT_EQ(grave::pageCountsText(overview.Counts()),
              QStringLiteral("3 of 92 pages have text; 0 in the archive; 3 with findings"));

    // A known word is no finding.
    document.Texts().Store(1, {QStringLiteral("*BA")});
    overview.ShowLines(0, {});
    EXPECT_EQ(overview.FindingCount(1), 1);

    overview.SpellingChanged(nullptr);
    EXPECT_EQ(overview.FindingCount(1), 0);
    EXPECT_EQ(overview.Counts().withFindings, 2);
}

// One rule for a page with findings, wherever pages are counted.
TEST(PageCounts, APageWithAnyFindingIsAPageWithFindings) {
    grave::PageCounts counts;
    counts.add(PageState::NoText, 0);
    counts.add(PageState::NotInArchive, 0);
    counts.add(PageState::NotInArchive, 3);
    counts.add(PageState::InArchive, 1);
    EXPECT_EQ(counts.pages, 4);
    EXPECT_EQ(counts.withText, 3);
    EXPECT_EQ(counts.inArchive, 1);
    EXPECT_EQ(counts.withFindings, 2);
}

TEST_F(PageOverviewTest, CountsEachState) {
    PageOverview overview(document);
    EXPECT_EQ(grave::pageCountsText(overview.Counts()),
              QStringLiteral("3 of 92 pages have text; 0 in the archive; 2 with findings"));
    writePageOne();
    overview.ArchiveRead();
    const grave::PageCounts counts = overview.Counts();
    EXPECT_EQ(counts.pages, 92);
    EXPECT_EQ(counts.withText, 3);
    EXPECT_EQ(counts.inArchive, 1);
    EXPECT_EQ(counts.withFindings, 2);
    EXPECT_EQ(grave::pageCountsText({1, 1, 0, 1}),
              QStringLiteral("1 of 1 page has text; 0 in the archive; 1 with findings"));
}

TEST_F(PageOverviewTest, ComputesEachPageOnceUntilItChanges) {
    PageOverview overview(document);
    EXPECT_EQ(overview.Computations(), 0);
    overview.Counts();
    EXPECT_EQ(overview.Computations(), grave::kPageCount);
    EXPECT_EQ(overview.PicturesMade(), 0);  // no view has asked for one
    overview.Counts();
    overview.Picture(1);
    overview.Picture(1);
    EXPECT_EQ(overview.Computations(), grave::kPageCount);
    EXPECT_EQ(overview.PicturesMade(), 1);

    std::vector<int> changedRows;
    int countsChanged = 0;
    QObject::connect(&overview, &PageOverview::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         for (int row = from.row(); row <= to.row(); ++row)
                             changedRows.push_back(row);
                     });
    QObject::connect(&overview, &PageOverview::CountsChanged, [&] { ++countsChanged; });

    // The box shows page 1 as stored: nothing to do.
    overview.ShowLines(1, QStringList(document.PageText(1)));
    EXPECT_TRUE(changedRows.empty());
    // A keystroke on page 1: only its row.
    overview.ShowLines(1, {QStringLiteral("ABB"), QStringLiteral("*BA")});
    EXPECT_EQ(changedRows, std::vector<int>{1});
    EXPECT_EQ(countsChanged, 1);
    overview.Counts();
    overview.Picture(1);
    EXPECT_EQ(overview.Computations(), grave::kPageCount + 1);
    EXPECT_EQ(overview.PicturesMade(), 2);

    // A page change after storing the box: the page left keeps its row, since
    // its stored text is what the box held.
    document.Texts().Store(1, {QStringLiteral("ABB"), QStringLiteral("*BA")});
    changedRows.clear();
    overview.ShowLines(2, document.PageText(2));
    EXPECT_TRUE(changedRows.empty());

    // All texts replaced (Load Text): the rows whose text changed.
    document.Texts().Store(7, {QStringLiteral("A")});
    document.Texts().Store(kPageWithoutGrey3, {});
    overview.ShowLines(2, document.PageText(2));
    EXPECT_EQ(std::set<int>(changedRows.begin(), changedRows.end()),
              (std::set<int>{7, kPageWithoutGrey3}));
    EXPECT_EQ(grave::pageCountsText(overview.Counts()),
              QStringLiteral("3 of 92 pages have text; 0 in the archive; 1 with findings"));
    EXPECT_EQ(overview.Computations(), grave::kPageCount + 3);
}

TEST_F(PageOverviewTest, AnotherProgramsChangeShowsAtTheNextRead) {
    PageOverview overview(document);
    overview.Counts();
    EXPECT_EQ(overview.State(7), PageState::NoText);
    const QImage before = overview.Picture(7);

    // Another program changes page 7's rows in the file.
    QByteArray file = grave::test::readBytes(archivePath);
    for (int row = 0; row < grave::kPageHeight; ++row)
        file[grave::PageRowOffset(7, row)] = char(file[grave::PageRowOffset(7, row)] ^ 0x11);
    grave::test::writeBytes(archivePath, file);
    // Unseen until the archive is read again.
    overview.ArchiveRead();
    EXPECT_EQ(overview.Computations(), grave::kPageCount);

    std::vector<int> changedRows;
    QObject::connect(
        &overview, &PageOverview::dataChanged,
        [&](const QModelIndex& from, const QModelIndex&) { changedRows.push_back(from.row()); });
    // A write of page 1 reads the whole file again.
    writePageOne();
    overview.ArchiveRead();
    EXPECT_EQ(std::set<int>(changedRows.begin(), changedRows.end()), (std::set<int>{1, 7}));
    EXPECT_NE(overview.Picture(7), before);
    EXPECT_EQ(overview.State(1), PageState::InArchive);
    overview.Counts();
    EXPECT_EQ(overview.Computations(), grave::kPageCount + 2);
}

TEST_F(PageOverviewTest, FilterLetsThroughThePagesAsked) {
    PageOverview overview(document);
    grave::PageOverviewFilter filter;
    filter.setSourceModel(&overview);
    const auto pages = [&] {
        std::vector<int> list;
        for (int row = 0; row < filter.rowCount(); ++row)
            list.push_back(filter.index(row, 0).data(PageOverview::PageRole).toInt());
        return list;
    };
    EXPECT_EQ(filter.rowCount(), grave::kPageCount);
    // All pages without computing any.
    EXPECT_EQ(overview.Computations(), 0);

    filter.SetFilter(PageFilter::WithFindings);
    EXPECT_EQ(pages(), (std::vector<int>{2, kPageWithoutGrey3}));
    filter.SetFilter(PageFilter::NotInArchive);
    EXPECT_EQ(pages(), (std::vector<int>{1, 2, kPageWithoutGrey3}));

    // Live: the written page leaves, a page fixed in the box leaves the
    // findings, a page given text comes in.
    writePageOne();
    overview.ArchiveRead();
    EXPECT_EQ(pages(), (std::vector<int>{2, kPageWithoutGrey3}));
    overview.ShowLines(9, {QStringLiteral("B")});
    EXPECT_EQ(pages(), (std::vector<int>{2, kPageWithoutGrey3, 9}));
    filter.SetFilter(PageFilter::WithFindings);
    overview.ShowLines(2, tooMany.mid(1, 12));
    EXPECT_EQ(pages(), (std::vector<int>{kPageWithoutGrey3}));
    filter.SetFilter(PageFilter::All);
    EXPECT_EQ(filter.rowCount(), grave::kPageCount);
}

TEST(PageOverviewWithoutArchive, HasNoRows) {
    grave::PageDocument document;
    PageOverview overview(document);
    EXPECT_EQ(overview.rowCount(), 0);
    overview.ArchiveRead();  // nothing to compare, nothing thrown
}

TEST(FindingKindText, NamesEveryKind) {
    using grave::FindingKind;
    std::set<QString> texts;
    for (FindingKind kind :
         {FindingKind::FileFault, FindingKind::MissingGlyph, FindingKind::LineCut,
          FindingKind::LastColumnLost, FindingKind::LinePastLast, FindingKind::PaletteMiss,
          FindingKind::UnknownWord})
        texts.insert(grave::findingKindText(kind));
    EXPECT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts.count(QString()), 0u);
}

}  // namespace

namespace {

TEST_F(PageOverviewTest, ThePageOnShowIsTakenAsTheEditorRenderedIt) {
    PageOverview overview(document);
    const QStringList lines{QStringLiteral("AB")};
    const TBitmap32 page = rendered(lines);
    overview.ShowLines(1, lines, &page);
    EXPECT_EQ(overview.Picture(1), page.ImageView().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(overview.State(1), PageState::NotInArchive);

    // What the editor rendered is what the tile shows: no render of its own.
    TBitmap32 marked = page;
    marked.SetPixel(0, 0, grey(7));
    overview.ShowLines(1, {QStringLiteral("ABA")}, &marked);
    EXPECT_EQ(overview.Picture(1).pixel(0, 0), grey(7) | 0xFF000000u);
    // Without one, the overview renders the lines itself.
    overview.ShowLines(1, {QStringLiteral("AB")});
    EXPECT_EQ(overview.Picture(1), page.ImageView().convertToFormat(QImage::Format_RGB32));

    // The findings list's count, when given, is the tile's; a new count for
    // the same lines (the palette changed) is taken too.
    EXPECT_EQ(overview.FindingCount(2), 2);
    overview.ShowLines(2, tooMany, nullptr, 2);
    EXPECT_EQ(overview.FindingCount(2), 2);
    const int computed = overview.Computations();
    overview.ShowLines(2, tooMany, nullptr, 3);
    EXPECT_EQ(overview.FindingCount(2), 3);
    EXPECT_EQ(overview.Computations(), computed + 1);
}

}  // namespace
