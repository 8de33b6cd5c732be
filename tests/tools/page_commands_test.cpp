#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <ostream>

#include "bitmap32.h"
#include "bmp_file.h"
#include "gravetool_commands.h"
#include "page_archive.h"
#include "page_archive_fixture.h"
#include "png_file.h"
#include "test_fixtures.h"
#include "test_support.h"
#include "tim_file.h"
#include "tool_runner.h"

namespace {

using namespace grave;
using grave::test::makeArchiveBytes;
using grave::test::readBytes;
using grave::test::writeBytes;

using grave::test::RunResult;
using grave::test::runTool;

TBitmap32 rolled(const TBitmap32& image, int by);

class PageCommandsTest : public grave::test::ArchiveFolderTest {
  protected:
    void SetUp() override { writeArchive(makeArchiveBytes(kPageArchiveSize + 123, 11)); }
    TBitmap32 decoded(int page) const {
        PagePalette palette;
        TBitmap32 image;
        PageArchive::FromBytes(original).DecodePage(page, palette, image);
        return image;
    }

    // Two gravetool processes importing into the archive at the same moment,
    // round after round: page 9 through the name `first`, page 21 through
    // `second`, each round with pictures of its own.
    QString racePicturePath(int page, int round) const {
        return path(QStringLiteral("p%1-%2.bmp").arg(page).arg(round));
    }
    TBitmap32 racePicture(int page, int round) const { return rolled(decoded(page), round + 1); }
    void writeRacePictures(int rounds) const {
        for (int round = 0; round < rounds; ++round)
            for (int page : {9, 21})
                writeBytes(racePicturePath(page, round), encodeBmp(racePicture(page, round)));
    }
    // Runs round `round`; both imports must succeed. `bothStayed`: the
    // archive then holds both rounds' pictures.
    void importTwoAtOnce(const QString& first, const QString& second, int round,
                         bool& bothStayed) const {
        QProcess one, two;
        one.start(QStringLiteral(GRAVETOOL_PATH),
                  {"page", "import", first, "9", racePicturePath(9, round)});
        two.start(QStringLiteral(GRAVETOOL_PATH),
                  {"page", "import", second, "21", racePicturePath(21, round)});
        ASSERT_TRUE(one.waitForFinished(30000));
        ASSERT_TRUE(two.waitForFinished(30000));
        ASSERT_EQ(one.exitCode(), 0) << one.readAllStandardError().toStdString();
        ASSERT_EQ(two.exitCode(), 0) << two.readAllStandardError().toStdString();
        PageArchive expected = PageArchive::FromBytes(original);
        for (int page : {9, 21})
            expected.EncodePage(racePicture(page, round), page, expected.Palette(page));
        bothStayed = readBytes(archivePath) == expected.Bytes();
    }
};

TEST_F(PageCommandsTest, ExportsOnePageByTheSuffixOfOut) {
    const PageArchive archive = PageArchive::FromBytes(original);
    ASSERT_EQ(runTool({"page", "export", archivePath, "7", path("p.tim")}).code, 0);
    EXPECT_TRUE(readBytes(path("p.tim")) == encodeTim(archive, 7));

    const RunResult bmp = runTool({"page", "export", archivePath, "91", path("p.BMP")});
    ASSERT_EQ(bmp.code, 0) << bmp.err.toStdString();
    EXPECT_TRUE(readBytes(path("p.BMP")) == encodeBmp(decoded(91)));

    ASSERT_EQ(runTool({"page", "export", archivePath, "0", path("p.png")}).code, 0);
    TBitmap32 back;
    back.Assign(QImage(path("p.png")));
    EXPECT_EQ(back, decoded(0));
    EXPECT_TRUE(readBytes(archivePath) == original);

    // "#7" is the text file header's way of naming page 7: the same page,
    // which the page editor shows as its page 8.
    const RunResult header = runTool({"page", "export", archivePath, "#7", path("h.tim")});
    ASSERT_EQ(header.code, 0) << header.err.toStdString();
    EXPECT_TRUE(readBytes(path("h.tim")) == encodeTim(archive, 7));
    EXPECT_EQ(header.out, "Wrote page 8 (#7) to " + path("h.tim") + " (TIM)\n");
}

struct AllCase {
    const char* name;
    QStringList options;
    const char* suffix;
};
void PrintTo(const AllCase& c, std::ostream* os) {
    *os << c.name;
}

class PageExportAllTest : public PageCommandsTest, public testing::WithParamInterface<AllCase> {};

TEST_P(PageExportAllTest, WritesAllPagesNumberedFromZero) {
    const QString out = path(QStringLiteral("pages/new"));
    const RunResult r =
        runTool(QStringList{"page", "export", archivePath, "--all", out} + GetParam().options);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString suffix = QString::fromLatin1(GetParam().suffix);
    const QStringList files = QDir(out).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 92);
    EXPECT_EQ(files.first(), "page-00." + suffix);
    EXPECT_EQ(files.last(), "page-91." + suffix);
    const PageArchive archive = PageArchive::FromBytes(original);
    for (int page : {0, 1, 9, 10, 90, 91}) {
        const QString file = QDir(out).filePath(
            QStringLiteral("page-%1.").arg(page, 2, 10, QLatin1Char('0')) + suffix);
        if (suffix == QLatin1String("tim")) {
            EXPECT_TRUE(readBytes(file) == encodeTim(archive, page)) << page;
        } else if (suffix == QLatin1String("bmp")) {
            EXPECT_TRUE(readBytes(file) == encodeBmp(decoded(page))) << page;
        } else {
            TBitmap32 back;
            back.Assign(QImage(file));
            EXPECT_EQ(back, decoded(page)) << page;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PageExportAllTest,
                         testing::Values(AllCase{"DefaultTim", {}, "tim"},
                                         AllCase{"Tim", {"--format", "tim"}, "tim"},
                                         AllCase{"Bmp", {"--format", "bmp"}, "bmp"},
                                         AllCase{"PngJoined", {"--format=png"}, "png"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Export then import of the TIM gives back the very same archive file.
// OUT is compared with the archive as a file: a link to it, or a name that
// reaches it through a linked folder, is refused and the archive stays.
TEST_F(PageCommandsTest, ExportNeverReplacesTheArchiveByAnyName) {
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a/b")));
    ASSERT_TRUE(QFile::link(archivePath, path(QStringLiteral("page.tim"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("a/b")), path(QStringLiteral("lnk"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("../ZERAD.PIX"), path(QStringLiteral("a/p.bmp"))));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("all")));
    ASSERT_TRUE(QFile::link(archivePath, path(QStringLiteral("all/page-05.tim"))));
    for (const QStringList& args : {
             QStringList{"page", "export", archivePath, "5", path(QStringLiteral("page.tim"))},
             QStringList{"page", "export", archivePath, "5", path(QStringLiteral("lnk/../p.bmp"))},
             QStringList{"page", "export", archivePath, "--all", path(QStringLiteral("all"))},
         }) {
        const RunResult r = runTool(args);
        EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("open here; nothing was written")))
            << r.err.toStdString();
        EXPECT_TRUE(readBytes(archivePath) == original) << args.join(' ').toStdString();
    }
}

TEST_F(PageCommandsTest, TimExportThenImportLeavesTheArchiveByteIdentical) {
    for (int page : {0, 1, 46, 91}) {
        const QString tim = path(QStringLiteral("page-%1.tim").arg(page));
        ASSERT_EQ(runTool({"page", "export", archivePath, QString::number(page), tim}).code, 0);
        const RunResult r = runTool({"page", "import", archivePath, QString::number(page), tim});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("into page %1 (#%2)").arg(page + 1).arg(page)));
    }
    EXPECT_TRUE(readBytes(archivePath) == original);
}

TEST_F(PageCommandsTest, TimImportReplacesPaletteAndPixels) {
    const QString tim = path(QStringLiteral("from-3.tim"));
    ASSERT_EQ(runTool({"page", "export", archivePath, "3", tim}).code, 0);
    ASSERT_EQ(runTool({"page", "import", archivePath, "60", tim}).code, 0);
    const PageArchive after = PageArchive::Load(archivePath);
    EXPECT_TRUE(encodeTim(after, 60) == readBytes(tim));
    EXPECT_TRUE(encodeTim(after, 61) == encodeTim(PageArchive::FromBytes(original), 61));
}

// gravetool writes through the page editor's path: what the page held is
// kept as a TIM beside the archive first, and importing that TIM brings the
// page back byte for byte.
TEST_F(PageCommandsTest, ImportKeepsWhatThePageHeldAndThatBringsItBack) {
    const QString tim = path(QStringLiteral("from-3.tim"));
    ASSERT_EQ(runTool({"page", "export", archivePath, "3", tim}).code, 0);
    const RunResult r = runTool({"page", "import", archivePath, "60", tim});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QDir backups(archivePath + QStringLiteral(".backup"));
    const QStringList kept = backups.entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    // Named by the archive's number, as the command's PAGE.
    EXPECT_TRUE(kept[0].startsWith(QStringLiteral("page-60-"))) << kept[0].toStdString();
    EXPECT_TRUE(r.out.contains(kept[0])) << r.out.toStdString();
    EXPECT_TRUE(readBytes(backups.filePath(kept[0])) ==
                encodeTim(PageArchive::FromBytes(original), 60));

    ASSERT_EQ(runTool({"page", "import", archivePath, "60", backups.filePath(kept[0])}).code, 0);
    EXPECT_TRUE(readBytes(archivePath) == original);
}

TEST_F(PageCommandsTest, PictureImportOfTheDecodedPageChangesNoByte) {
    for (const char* name : {"page.png", "page.bmp"}) {
        ASSERT_EQ(runTool({"page", "export", archivePath, "12", path(name)}).code, 0);
        const RunResult r = runTool({"page", "import", archivePath, "12", path(name)});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("(written as index 0): 0\n")))
            << r.out.toStdString();
    }
    EXPECT_TRUE(readBytes(archivePath) == original);
}

TEST_F(PageCommandsTest, PictureImportEncodesWithThePagesPaletteAndCountsStrangers) {
    const PageArchive before = PageArchive::FromBytes(original);
    const PagePalette palette = before.Palette(33);
    TBitmap32 picture(256, 192);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; ++x) picture.SetPixel(x, y, palette[(x + y) % 16]);
    int strangers = 0;
    for (int x = 0; x < 256; x += 3, ++strangers) picture.SetPixel(x, 100, 0xFF010203);
    picture.SaveToFile(path("in.bmp"));

    const RunResult r = runTool({"page", "import", archivePath, "33", path("in.bmp")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("(written as index 0): %1\n").arg(strangers)))
        << r.out.toStdString();

    PageArchive expected = PageArchive::FromBytes(original);
    EXPECT_EQ(expected.EncodePage(picture, 33, palette), strangers);
    EXPECT_TRUE(readBytes(archivePath) == expected.Bytes());
}

TEST_F(PageCommandsTest, RefusesAPictureThatIsNotAPageAndWritesNothing) {
    TBitmap32(256, 191).SaveToFile(path("small.bmp"));
    const RunResult r = runTool({"page", "import", archivePath, "0", path("small.bmp")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("is 256 x 191 pixels, but a page is 256 x 192")))
        << r.err.toStdString();
    EXPECT_TRUE(readBytes(archivePath) == original);
}

TEST_F(PageCommandsTest, RefusesAShortTimAndWritesNothing) {
    writeBytes(path("short.tim"), QByteArray(51, 'x'));
    const RunResult r = runTool({"page", "import", archivePath, "0", path("short.tim")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("is too short: it holds 51 bytes")))
        << r.err.toStdString();
    EXPECT_TRUE(readBytes(archivePath) == original);
}

TEST_F(PageCommandsTest, RefusesAShortArchiveAndWritesNothing) {
    const QByteArray shortArchive = original.left(kPageArchiveSize - 1984);
    writeBytes(archivePath, shortArchive);
    const QString tim = path("page.tim");
    writeBytes(tim, QByteArray(24640, 'x'));
    const QByteArray timBytes = readBytes(tim);
    for (const QStringList& args :
         {QStringList{"page", "export", archivePath, "0", path("out.tim")},
          QStringList{"page", "export", archivePath, "--all", path("all")},
          QStringList{"page", "import", archivePath, "0", tim}}) {
        const RunResult r = runTool(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(
            r.err.contains(QStringLiteral("\"%1\" is too short: it holds 2353216 bytes, but 92 "
                                          "pages need 2355200 bytes")
                               .arg(archivePath)))
            << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("out.tim")));
    EXPECT_FALSE(QFile::exists(path("all")));
    EXPECT_TRUE(readBytes(archivePath) == shortArchive);
    EXPECT_TRUE(readBytes(tim) == timBytes);
}

// GRAVEMOOR.bin is as long as an archive or longer: without the check a
// page import wrote its pixels over the volume descriptor.
// Files that look like CD images but hold no readable volume.
TEST_F(PageCommandsTest, BrokenDiscImagesAreRefusedAndLeftAlone) {
    using grave::test::DiscKind;
    const QString tim = path(QStringLiteral("page.tim"));
    writeBytes(tim, encodeTim(PageArchive::FromBytes(original), 3));
    for (const DiscKind kind : {DiscKind::Raw, DiscKind::Cooked, DiscKind::Sheet}) {
        const QString image = path(kind == DiscKind::Sheet ? QStringLiteral("GRAVEMOOR.cue")
                                                           : QStringLiteral("GRAVEMOOR.bin"));
        const QByteArray bytes = grave::test::discImageBytes(kind, 2352 * 1100);
        writeBytes(image, bytes);
        for (const QStringList& args :
             {QStringList{"page", "import", image, "0", tim},
              QStringList{"page", "export", image, "0", path(QStringLiteral("out.tim"))},
              QStringList{"page", "export", image, "--all", path(QStringLiteral("all"))}}) {
            const RunResult r = runTool(args);
            EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
            // The image, or for a sheet the track file it names.
            EXPECT_TRUE(r.err.contains(path(QStringLiteral("GRAVEMOOR.")))) << r.err.toStdString();
        }
        EXPECT_TRUE(readBytes(image) == bytes);
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.tim"))));
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("all"))));
        EXPECT_FALSE(QFile::exists(image + QStringLiteral(".backup")));
    }
}

TEST_F(PageCommandsTest, ReadOnlyArchiveIsNotReplaced) {
    ASSERT_EQ(runTool({"page", "export", archivePath, "4", path("p.tim")}).code, 0);
    grave::test::makeReadOnly(archivePath);
    const RunResult r = runTool({"page", "import", archivePath, "5", path("p.tim")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Cannot create file \"%1\".").arg(archivePath)));
    EXPECT_TRUE(readBytes(archivePath) == original);
}

struct UsageCase {
    const char* name;
    QStringList args;  // ARCHIVE stands for the archive's path
};
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class PageUsageTest : public PageCommandsTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(PageUsageTest, BadCommandLineIsAUsageErrorAndWritesNothing) {
    QStringList args = GetParam().args;
    args.replaceInStrings(QStringLiteral("ARCHIVE"), archivePath);
    args.replaceInStrings(QStringLiteral("DIR/"), dir.path() + "/");
    const RunResult r = runTool(QStringList{"page"} + args);
    EXPECT_EQ(r.code, 2) << r.err.toStdString();
    // The pointer goes to the help of the command that was given.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Try 'gravetool page"))) << r.err.toStdString();
    EXPECT_TRUE(readBytes(archivePath) == original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{"ZERAD.PIX"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageUsageTest,
    testing::Values(
        UsageCase{"NoAction", {}}, UsageCase{"UnknownAction", {"list", "ARCHIVE"}},
        UsageCase{"PagePastTheEnd", {"export", "ARCHIVE", "92", "DIR/p.tim"}},
        UsageCase{"NegativePage", {"export", "ARCHIVE", "-1", "DIR/p.tim"}},
        UsageCase{"PageNotANumber", {"export", "ARCHIVE", "x", "DIR/p.tim"}},
        UsageCase{"PageWithSign", {"import", "ARCHIVE", "+3", "DIR/p.tim"}},
        UsageCase{"PageCountedFromOne", {"import", "ARCHIVE", "92", "DIR/p.tim"}},
        UsageCase{"HeaderPastTheEnd", {"export", "ARCHIVE", "#92", "DIR/p.tim"}},
        UsageCase{"HeaderMarkTwice", {"export", "ARCHIVE", "##3", "DIR/p.tim"}},
        UsageCase{"HeaderMarkAlone", {"export", "ARCHIVE", "#", "DIR/p.tim"}},
        UsageCase{"UnknownSuffix", {"export", "ARCHIVE", "3", "DIR/p.jpg"}},
        UsageCase{"NoSuffix", {"export", "ARCHIVE", "3", "DIR/p"}},
        UsageCase{"MissingOut", {"export", "ARCHIVE", "3"}},
        UsageCase{"FormatWithoutAll", {"export", "ARCHIVE", "3", "DIR/p.tim", "--format", "bmp"}},
        UsageCase{"UnknownFormat", {"export", "ARCHIVE", "--all", "DIR/x", "--format", "gif"}},
        UsageCase{"FormatWithoutValue", {"export", "ARCHIVE", "--all", "DIR/x", "--format"}},
        UsageCase{"AllWithPage", {"export", "ARCHIVE", "3", "--all", "DIR/x"}},
        UsageCase{"UnknownOption", {"export", "ARCHIVE", "--every", "DIR/x"}},
        UsageCase{"ImportMissingIn", {"import", "ARCHIVE", "3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageHelpTest, HelpNamesThePageCommandsAndTheirNumbering) {
    const RunResult help = runTool({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("page export ARCHIVE PAGE OUT")));
    EXPECT_TRUE(
        help.out.contains(QStringLiteral("page export ARCHIVE --all DIR [--format tim|bmp|png]")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("page import ARCHIVE PAGE IN")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("0 to 91")));
    // Each command's help says how its PAGE relates to the editor's count.
    for (const char* command : {"export", "import"}) {
        const RunResult own = runTool({"page", command, "--help"});
        EXPECT_TRUE(own.out.contains(QStringLiteral("the page editor counts from 1, so #2 is its")))
            << own.out.toStdString();
    }
}
// A picture whose file ends early is refused before anything is written:
// BMP by our own header check, PNG by Qt's reader.
TEST_F(PageCommandsTest, RefusesACutShortPictureAndWritesNothing) {
    for (const char* name : {"cut.bmp", "cut.png"}) {
        SCOPED_TRACE(name);
        const QString in = path(name);
        ASSERT_EQ(runTool({"page", "export", archivePath, "5", in}).code, 0);
        const QByteArray whole = readBytes(in);
        writeBytes(in, whole.left(whole.size() / 2));
        const RunResult r = runTool({"page", "import", archivePath, "9", in});
        EXPECT_EQ(r.code, 1) << r.out.toStdString();
        EXPECT_TRUE(readBytes(archivePath) == original);
    }
    const RunResult bmp = runTool({"page", "import", archivePath, "9", path("cut.bmp")});
    EXPECT_TRUE(bmp.err.contains(
        QStringLiteral("The picture \"%1\" ends before its last row").arg(path("cut.bmp"))))
        << bmp.err.toStdString();
}

// A TIM of another form is still copied byte for byte, with a warning on
// stderr that says what was found; the exit code stays 0.
struct TimFormCase {
    const char* name;
    std::function<QByteArray(QByteArray)> change;  // of a page's own TIM
    const char* found;                             // in the warning; empty: none
};
void PrintTo(const TimFormCase& c, std::ostream* os) {
    *os << c.name;
}

class TimFormWarningTest : public PageCommandsTest,
                           public testing::WithParamInterface<TimFormCase> {};

TEST_P(TimFormWarningTest, WarnsWhatItFoundAndCopiesTheBytes) {
    const QString tim = path(QStringLiteral("in.tim"));
    ASSERT_EQ(runTool({"page", "export", archivePath, "3", tim}).code, 0);
    const QByteArray bytes = GetParam().change(readBytes(tim));
    writeBytes(tim, bytes);

    const RunResult r = runTool({"page", "import", archivePath, "60", tim});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString found = QString::fromLatin1(GetParam().found);
    if (found.isEmpty()) {
        EXPECT_EQ(r.err, QString());
    } else {
        // The words of the page editor's question, answered Yes.
        EXPECT_EQ(r.err, QStringLiteral("gravetool: warning: in.tim is not a page TIM: ") + found +
                             QStringLiteral(" Its bytes are copied as they stand.\n"));
    }
    PageArchive expected = PageArchive::FromBytes(original);
    grave::test::importTimInto(expected, 60, bytes, tim);
    EXPECT_TRUE(readBytes(archivePath) == expected.Bytes());
}

QByteArray withU16(QByteArray tim, int at, quint16 value) {
    tim[at] = char(value & 0xFF);
    tim[at + 1] = char(value >> 8);
    return tim;
}

QByteArray pngBytes() {
    QImage image(256, 192, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TimFormWarningTest,
    testing::Values(
        TimFormCase{"OurOwn", [](QByteArray t) { return t; }, ""},
        TimFormCase{"LongerFile", [](QByteArray t) { return t + "tail"; }, ""},
        TimFormCase{"Short", [](QByteArray t) { return t.left(1000); },
                    "it is 1,000 bytes long, a page TIM is 24,640."},
        TimFormCase{"EightBit", [](QByteArray t) { return withU16(t, 4, 9); },
                    "its header does not describe a picture of 256 x 192 pixels in 16 colours."},
        TimFormCase{"OtherId", [](QByteArray t) { return withU16(t, 0, 0x11); },
                    "its header does not describe a picture of 256 x 192 pixels in 16 colours."},
        TimFormCase{"TwoColourTables", [](QByteArray t) { return withU16(t, 18, 2); },
                    "its header does not describe a picture of 256 x 192 pixels in 16 colours."},
        TimFormCase{"NarrowPicture", [](QByteArray t) { return withU16(t, 60, 32); },
                    "its header does not describe a picture of 256 x 192 pixels in 16 colours."},
        TimFormCase{"PngRenamed", [](QByteArray) { return pngBytes().leftJustified(24640, '\0'); },
                    "its header does not describe a picture of 256 x 192 pixels in 16 colours."}),
    [](const auto& info) { return std::string(info.param.name); });

// ImageMagick reads TIM files on its own; it must see every exported page as
// a 256 x 192 picture of the page's colours. It widens 5-bit channels as
// (v << 3) | (v >> 2), so the top five bits of every channel are compared.
TEST_F(PageCommandsTest, ImageMagickReadsEveryExportedTim) {
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    // scripts/install-deps installs it, so that this check runs everywhere.
    ASSERT_FALSE(convert.isEmpty() || identify.isEmpty()) << "ImageMagick is not installed";

    const QString out = path(QStringLiteral("tims"));
    ASSERT_EQ(runTool({"page", "export", archivePath, "--all", out}).code, 0);
    QStringList files;
    for (int page = 0; page < kPageCount; ++page)
        files << QDir(out).filePath(
            QStringLiteral("page-%1.tim").arg(page, 2, 10, QLatin1Char('0')));

    QProcess sizes;
    sizes.start(identify, QStringList{"-format", "%w x %h\\n"} + files);
    ASSERT_TRUE(sizes.waitForFinished(60000));
    ASSERT_EQ(sizes.exitCode(), 0) << sizes.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromLatin1(sizes.readAllStandardOutput()),
              QStringLiteral("256 x 192\n").repeated(92));

    for (int page = 0; page < kPageCount; ++page) {
        QProcess pixels;
        pixels.start(convert, {files[page], QStringLiteral("rgb:-")});
        ASSERT_TRUE(pixels.waitForFinished(60000));
        const QByteArray rgb = pixels.readAllStandardOutput();
        ASSERT_EQ(rgb.size(), 256 * 192 * 3) << page;
        const TBitmap32 image = decoded(page);
        for (int i = 0; i < kPagePixelCount; ++i) {
            const TColor32 c = image.Bits()[i];
            const auto* p = reinterpret_cast<const quint8*>(rgb.constData() + 3 * i);
            ASSERT_EQ(p[0] >> 3, RedComponent(c) >> 3) << page << " " << i;
            ASSERT_EQ(p[1] >> 3, GreenComponent(c) >> 3) << page << " " << i;
            ASSERT_EQ(p[2] >> 3, BlueComponent(c) >> 3) << page << " " << i;
        }
    }
}

// Page `page` of the original archive with its rows rolled down by `by`: a
// picture in the page's own colours, different for every `by`.
TBitmap32 rolled(const TBitmap32& image, int by) {
    TBitmap32 result(image.Width(), image.Height());
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            result.SetPixel(x, (y + by) % image.Height(), image.Pixel(x, y));
    return result;
}

// Two gravetool processes importing into one archive at the same moment:
// each holds the archive's lock from its read to its rename, so every
// import that reports success is in the file.
TEST_F(PageCommandsTest, TwoImportsAtOnceOnDifferentPagesBothStay) {
    constexpr int kRounds = 8;
    writeRacePictures(kRounds);
    for (int round = 0; round < kRounds; ++round) {
        bool bothStayed = false;
        ASSERT_NO_FATAL_FAILURE(importTwoAtOnce(archivePath, archivePath, round, bothStayed));
        EXPECT_TRUE(bothStayed) << "round " << round;
    }
    EXPECT_FALSE(QFileInfo::exists(archivePath + QStringLiteral(".lock")));
}

// A link to the archive and its real name are one file: the two writers
// take one lock (keyed on the file, not the name) and keep their backups in
// one folder beside the file.
TEST_F(PageCommandsTest, TwoImportsAtOnceThroughALinkAndTheRealNameBothStay) {
    constexpr int kRounds = 20;
    const QString link = path(QStringLiteral("link.pix"));
    ASSERT_TRUE(QFile::link(archivePath, link));
    writeRacePictures(kRounds);
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        bool bothStayed = false;
        ASSERT_NO_FATAL_FAILURE(importTwoAtOnce(link, archivePath, round, bothStayed));
        if (!bothStayed) ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << kRounds << " rounds";
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(archivePath + QStringLiteral(".backup")));
    const QStringList beside =
        QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : beside)
        EXPECT_FALSE(name.startsWith(QStringLiteral("link.pix."))) << name.toStdString();
}

// On the same page, one of two imports at once may find the page changed
// under it and refuse; the page before and every import reported done are
// then in the file or among its backups.
TEST_F(PageCommandsTest, TwoImportsAtOnceOnOnePageLoseNoReportedImport) {
    constexpr int kRounds = 6;
    QStringList bmps;
    for (int i = 0; i < 2 * kRounds; ++i) {
        bmps << path(QStringLiteral("in%1.bmp").arg(i));
        writeBytes(bmps.back(), encodeBmp(rolled(decoded(9), i + 1)));
    }
    QList<QByteArray> reported{encodeTim(PageArchive::FromBytes(original), 9)};
    int refused = 0;
    for (int round = 0; round < kRounds; ++round) {
        QProcess runs[2];
        for (int i = 0; i < 2; ++i)
            runs[i].start(QStringLiteral(GRAVETOOL_PATH),
                          {"page", "import", archivePath, "9", bmps[2 * round + i]});
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(runs[i].waitForFinished(30000));
            if (runs[i].exitCode() != 0) {
                ++refused;
                EXPECT_TRUE(runs[i].readAllStandardError().contains("changed by another program"));
                continue;
            }
            PageArchive expected = PageArchive::FromBytes(original);
            expected.EncodePage(rolled(decoded(9), 2 * round + i + 1), 9, expected.Palette(9));
            reported << encodeTim(expected, 9);
        }
    }
    QSet<QByteArray> kept{encodeTim(PageArchive::Load(archivePath), 9)};
    const QDir backups(archivePath + QStringLiteral(".backup"));
    for (const QString& name : backups.entryList(QDir::Files))
        kept.insert(readBytes(backups.filePath(name)));
    for (int i = 0; i < reported.size(); ++i) EXPECT_TRUE(kept.contains(reported[i])) << i;
    EXPECT_EQ(reported.size() + refused, 2 * kRounds + 1);
}

}  // namespace
