/*
 * Checks the conversion between a page of an archive and a TIM image, in both directions. Export
 * is compared with a hand-built header and with slices of the raw archive bytes; import is then
 * checked against export or against an expected archive patched by hand. The layout behind the
 * numbers is 20 header bytes, 32 palette bytes, 12 more header bytes, then 192 rows of 128 bytes.
 * The last test covers the wording used for files that do not have this form.
 */
#include "tim_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <ostream>
#include <random>

#include "error.h"
#include "file_io.h"
#include "page_archive.h"
#include "page_archive_fixture.h"
#include "test_support.h"

namespace {

using namespace grave;
using grave::test::inPagePalette;
using grave::test::inPageRows;
using grave::test::makeArchiveBytes;

// Fixes the byte order whatever the host's is, so the expected header is the same on every
// machine.
QByteArray littleEndian32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray littleEndian16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Spells the header out field by field. Both block lengths include their own 12 bytes: 44 is 12 +
// 32 for the palette, 24588 is 12 + 192 * 128 for the pixels. The width 64 counts 16-bit units,
// which gives 128 bytes or 256 four-bit pixels a row. The 32 zero bytes at offset 20 are the room
// that export fills.
TEST(TimHeaderTemplateTest, IsTheHeaderOfA4BitPageWithRoomForThePalette) {
    const QByteArray expected = littleEndian32(0x10) + littleEndian32(8) + littleEndian32(44) +
                                littleEndian16(0) + littleEndian16(480) + littleEndian16(16) +
                                littleEndian16(1) + QByteArray(32, '\0') + littleEndian32(24588) +
                                littleEndian16(0) + littleEndian16(0) + littleEndian16(64) +
                                littleEndian16(192);
    ASSERT_EQ(expected.size(), 64);
    EXPECT_TRUE(QByteArray(TimHeaderTemplate.data(), 64) == expected);
}

TEST(TimExportTest, HeaderPaletteAndRowsOfEveryPage) {
    const QByteArray bytes = makeArchiveBytes();
    const PageArchive archive = PageArchive::FromBytes(bytes);
    const QByteArray header(TimHeaderTemplate.data(), 64);
    for (int page = 0; page < kPageCount; ++page) {
        const QByteArray tim = encodeTim(archive, page);
        // 64 header bytes plus 192 rows of 128 bytes. The next checks split the header: bytes 0 to
        // 19 and 52 to 63 come from the template, 20 to 51 from the page's own palette.
        ASSERT_EQ(tim.size(), 24640);
        ASSERT_TRUE(tim.left(20) == header.left(20));
        ASSERT_TRUE(tim.mid(52, 12) == header.mid(52, 12));
        ASSERT_TRUE(tim.mid(20, 32) == bytes.mid(PagePaletteOffset(page), 32)) << page;
        for (int row = 0; row < 192; ++row)
            ASSERT_TRUE(tim.mid(64 + 128 * row, 128) == bytes.mid(PageRowOffset(page, row), 128))
                << page << " " << row;
    }
}

// Uses literal offsets where the test above uses the offset functions, so a mistake inside those
// functions cannot cancel itself out. Row 1 starts at 448, 256 bytes after row 0, although a row
// holds 128: a page's rows are not contiguous in the archive.
TEST(TimExportTest, Page1TakesItsColoursFromBytes32To63AndRow0From192) {
    const QByteArray bytes = makeArchiveBytes();
    const QByteArray tim = encodeTim(PageArchive::FromBytes(bytes), 1);
    EXPECT_TRUE(tim.mid(20, 32) == bytes.mid(32, 32));
    EXPECT_TRUE(tim.mid(64, 128) == bytes.mid(192, 128));
    EXPECT_TRUE(tim.mid(192, 128) == bytes.mid(448, 128));
}

TEST(TimExportTest, WritesTheFileAndOnlyReadsTheArchive) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.tim"));
    const QByteArray bytes = makeArchiveBytes();
    const PageArchive archive = PageArchive::FromBytes(bytes);
    exportTimFile(archive, 17, path);
    EXPECT_TRUE(grave::test::readBytes(path) == encodeTim(archive, 17));
    EXPECT_TRUE(archive.Bytes() == bytes);
}

TEST(TimImportTest, ExportThenImportLeavesEveryByteUnchanged) {
    // The 99 bytes past the archive's regular size must survive too. All pages are imported into
    // the same archive, so a stray write in any round shows in the final comparison.
    const QByteArray bytes = makeArchiveBytes(kPageArchiveSize + 99);
    PageArchive archive = PageArchive::FromBytes(bytes);
    for (int page = 0; page < kPageCount; ++page)
        grave::test::importTimInto(archive, page, encodeTim(archive, page), {});
    EXPECT_TRUE(archive.Bytes() == bytes);
}

// Palette and pixels move together to another page; nothing else changes,
// the other page of the target's block included.
TEST(TimImportTest, MovesAPageToAnyOtherPage) {
    const QByteArray bytes = makeArchiveBytes();
    // Covers neighbouring pages in both directions and pages far apart. Each pair starts from a
    // fresh archive, so one move cannot mask another.
    for (auto [from, to] : {std::pair{0, 1}, {1, 0}, {5, 4}, {4, 5}, {10, 91}, {91, 2}}) {
        PageArchive archive = PageArchive::FromBytes(bytes);
        const QByteArray tim = encodeTim(archive, from);
        grave::test::importTimInto(archive, to, tim, {});
        EXPECT_TRUE(encodeTim(archive, to) == tim) << from << " " << to;
        for (qint64 i = 0; i < bytes.size(); ++i) {
            if (!inPageRows(i, to) && !inPagePalette(i, to)) {
                ASSERT_EQ(archive.Bytes()[i], bytes[i]) << from << " " << to << " " << i;
            }
        }
    }
}

struct ImportCase {
    const char* name;
    qint64 timSize;
};
void PrintTo(const ImportCase& c, std::ostream* os) {
    *os << c.name;
}

class TimImportLengthTest : public testing::TestWithParam<ImportCase> {};

// A random file, header included: only offsets 20 and 64 matter. The palette
// is replaced, then as many pixel bytes as the file holds after offset 64, at
// most one page.
TEST_P(TimImportLengthTest, CopiesByFixedOffsetsAsMuchAsTheFileHolds) {
    const qint64 size = GetParam().timSize;
    // Seeding with the size makes the bytes repeatable from run to run.
    std::mt19937 random{unsigned(size)};
    QByteArray tim(size, Qt::Uninitialized);
    for (auto& c : tim) c = char(random());
    const QByteArray bytes = makeArchiveBytes();
    // An even and an odd page, so both positions within a block are covered.
    for (int page : {6, 7}) {
        PageArchive archive = PageArchive::FromBytes(bytes);
        grave::test::importTimInto(archive, page, tim, QStringLiteral("x.tim"));
        ASSERT_EQ(archive.Bytes().size(), bytes.size());
        QByteArray expected = bytes;
        expected.replace(PagePaletteOffset(page), 32, tim.mid(20, 32));
        // The clamp covers both ends: 52 bytes give -12 and so no pixels, 65 give one, and 100000
        // are cut to the 24576 of a whole page.
        const qint64 pixels = std::clamp<qint64>(size - 64, 0, 24576);
        // Goes byte by byte because the rows lie apart in the archive: j = 127 is the last byte of
        // row 0, j = 128 the first of row 1.
        for (qint64 j = 0; j < pixels; ++j)
            expected[PageRowOffset(page, int(j / 128)) + j % 128] = tim[64 + j];
        EXPECT_TRUE(archive.Bytes() == expected) << page;
    }
}

// The sizes sit on the edges: 52 is where the palette ends, 192 is 64 + 128 for one full row, 256
// adds half a row, and 24641 is one byte past a full page.
INSTANTIATE_TEST_SUITE_P(
    Lengths, TimImportLengthTest,
    testing::Values(ImportCase{"PaletteOnly52", 52}, ImportCase{"HeaderOnly64", 64},
                    ImportCase{"OnePixelByte", 65}, ImportCase{"Row0", 192},
                    ImportCase{"RowAndAHalf", 256}, ImportCase{"WholePage", 24640},
                    ImportCase{"OneByteMore", 24641}, ImportCase{"MuchLonger", 100000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimImportTest, RefusesAFileTooShortForAPaletteAndChangesNothing) {
    const QByteArray bytes = makeArchiveBytes();
    PageArchive archive = PageArchive::FromBytes(bytes);
    // 51 is one byte short of the smallest length accepted.
    for (int size : {0, 20, 51}) {
        try {
            grave::test::importTimInto(archive, 3, QByteArray(size, 'x'),
                                       QStringLiteral("short.tim"));
            ADD_FAILURE() << size;
        } catch (const grave::Error& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("The TIM file \"short.tim\" is too short: it holds %1 "
                                     "bytes, but its palette ends at byte 52")
                          .arg(size));
        }
    }
    // The same archive went through all three refusals, so the length has to be checked before the
    // palette is touched.
    EXPECT_TRUE(archive.Bytes() == bytes);
}

TEST(TimImportTest, ReadsTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.tim"));
    const QByteArray bytes = makeArchiveBytes();
    PageArchive source = PageArchive::FromBytes(makeArchiveBytes(kPageArchiveSize, 9));
    exportTimFile(source, 12, path);
    PageArchive archive = PageArchive::FromBytes(bytes);
    // Goes through a real file and lands on a different page of a different archive, so the
    // encoded pages are compared, not the archives.
    grave::test::importTimInto(archive, 13, readWholeFile(path), path);
    EXPECT_TRUE(encodeTim(archive, 13) == encodeTim(source, 12));
}

// What a person reads about a TIM that is not a page's: plain words, the
// file's own name, its length when it is cut short.
TEST(TimFormTest, FindingSaysInPlainWordsWhyAFileIsNoPageTim) {
    const QByteArray page = encodeTim(PageArchive::FromBytes(makeArchiveBytes()), 5);
    const QString header = QStringLiteral(
        "x.tim is not a page TIM: its header does not describe a picture of 256 x 192 pixels in "
        "16 colours.");
    QByteArray otherId = page;
    // Byte 0 is the low byte of the ID, so 0x10 becomes 0x11. The write detaches this copy and
    // leaves page as it was.
    otherId[0] = 0x11;
    QByteArray twoTables = page;
    // Byte 18 is the low byte of the colour table's height, so 16 x 1 becomes 16 x 2.
    twoTables[18] = 2;
    const struct {
        const char* name;
        QByteArray tim;
        QString finding;
        QString problems;
    } cases[] = {
        {"PageTim", page, {}, {}},
        {"Longer", page + "tail", {}, {}},
        {"CutShort",
         page.left(1000),
         QStringLiteral("x.tim is not a page TIM: it is 1,000 bytes long, a page TIM is 24,640."),
         {}},
        {"OneByte",
         QByteArray(1, 'x'),
         QStringLiteral("x.tim is not a page TIM: it is 1 byte long, a page TIM is 24,640."),
         {}},
        {"OtherId", otherId, header, QStringLiteral("its ID is 0x11, not 0x10")},
        {"TwoTables", twoTables, header, QStringLiteral("its colour table is 16 x 2, not 16 x 1")},
    };
    // The finding is the full sentence, the problems only the header details. Extra bytes at the
    // end are accepted, and a short file is reported by length alone, with no header problems. The
    // path is passed with its folders, yet only x.tim may appear in the text.
    for (const auto& c : cases) {
        EXPECT_EQ(timFormFinding(QStringLiteral("/some/folder/x.tim"), c.tim), c.finding) << c.name;
        EXPECT_EQ(timFormProblems(c.tim), c.problems) << c.name;
    }
}

}  // namespace
