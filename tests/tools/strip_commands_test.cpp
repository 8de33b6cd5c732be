#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "bitmap32.h"
#include "error.h"
#include "gravetool_commands.h"
#include "subtitle_strip.h"
#include "test_fixtures.h"
#include "test_support.h"
#include "tool_runner.h"

namespace {

using grave::test::readBytes;
using grave::test::writeBytes;

using grave::test::RunResult;
using grave::test::runTool;

using grave::test::stripBytes;

class StripCommandsTest : public grave::test::TempFolderTest {
  protected:
};

TEST_F(StripCommandsTest, ExportWritesTheWholeRowsAsBmpOrPng) {
    const QByteArray bytes = stripBytes(960 * 48 + 100);
    writeBytes(path("SUB01.RGB"), bytes);
    TBitmap32 expected;
    grave::decodeSubs(bytes, expected);

    for (const char* out : {"SUB01.bmp", "SUB01.png"}) {
        const RunResult r = runTool({"strip", "export", path("SUB01.RGB"), path(out)});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("320 x 48"))) << r.out.toStdString();
        TBitmap32 written;
        written.LoadFromFile(path(out));
        EXPECT_EQ(written, expected) << out;
    }
}

TEST_F(StripCommandsTest, ImportRewritesTheWholeRowsAndKeepsTheTail) {
    const QByteArray before = stripBytes(960 * 48 + 100);
    writeBytes(path("SUB01.RGB"), before);
    TBitmap32 picture = grave::test::patternBitmap(320, 48);
    picture.SaveToFile(path("edit.bmp"));
    const RunResult r = runTool({"strip", "import", path("edit.bmp"), path("SUB01.RGB")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readBytes(path("SUB01.RGB")), grave::encodeSubs(picture) + before.right(100));
}

TEST_F(StripCommandsTest, DryRunChecksAndWritesNothing) {
    const QByteArray bytes = stripBytes(960 * 48 + 100);
    writeBytes(path("SUB01.RGB"), bytes);
    grave::test::patternBitmap(320, 48).SaveToFile(path("edit.bmp"));
    const RunResult r =
        runTool({"strip", "import", "--dry-run", path("edit.bmp"), path("SUB01.RGB")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("nothing written"))) << r.out.toStdString();
    EXPECT_EQ(readBytes(path("SUB01.RGB")), bytes);
}

struct RefusalCase {
    const char* name;
    int width, height;
    bool dryRun;
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class StripImportRefusalTest : public StripCommandsTest,
                               public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StripImportRefusalTest, WrongSizeIsRefusedWithTheStripSize) {
    const RefusalCase& c = GetParam();
    const QByteArray bytes = stripBytes(960 * 48);
    writeBytes(path("SUB01.RGB"), bytes);
    TBitmap32(c.width, c.height).SaveToFile(path("edit.bmp"));
    QStringList args = {"strip", "import", path("edit.bmp"), path("SUB01.RGB")};
    if (c.dryRun) args << QStringLiteral("--dry-run");
    const RunResult r = runTool(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Wrong image size! Must be 320x48!")))
        << r.err.toStdString();
    EXPECT_EQ(readBytes(path("SUB01.RGB")), bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StripImportRefusalTest,
                         ::testing::Values(RefusalCase{"OneColumnTooMany", 321, 48, false},
                                           RefusalCase{"OneRowTooMany", 320, 49, false},
                                           RefusalCase{"OneRowTooFewDryRun", 320, 47, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StripCommandsTest, StripOfNoRowsIsRefusedBothWays) {
    writeBytes(path("SHORT.RGB"), stripBytes(959));
    TBitmap32(320, 1).SaveToFile(path("edit.bmp"));
    const RunResult exported = runTool({"strip", "export", path("SHORT.RGB"), path("out.bmp")});
    EXPECT_EQ(exported.code, 1);
    EXPECT_TRUE(exported.err.contains(QStringLiteral("has no rows"))) << exported.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("out.bmp")));
    const RunResult imported = runTool({"strip", "import", path("edit.bmp"), path("SHORT.RGB")});
    EXPECT_EQ(imported.code, 1);
    EXPECT_EQ(readBytes(path("SHORT.RGB")), stripBytes(959));
}

TEST_F(StripCommandsTest, ReadOnlyStripIsRefusedAndUntouched) {
    const QByteArray bytes = stripBytes(960 * 2);
    writeBytes(path("LOCKED.RGB"), bytes);
    grave::test::makeReadOnly(path("LOCKED.RGB"));
    TBitmap32(320, 2).SaveToFile(path("edit.bmp"));
    const RunResult r = runTool({"strip", "import", path("edit.bmp"), path("LOCKED.RGB")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Cannot create file"))) << r.err.toStdString();
    EXPECT_EQ(readBytes(path("LOCKED.RGB")), bytes);
}

TEST_F(StripCommandsTest, DiscImagesAreRefusedAndLeftAlone) {
    using grave::test::DiscKind;
    for (const DiscKind kind : {DiscKind::Raw, DiscKind::Cooked, DiscKind::Sheet}) {
        const QByteArray bytes = grave::test::discImageBytes(kind, 2352 * 20);
        // Whole rows, so that a picture of the strip's size would fit it.
        writeBytes(path("GRAVEMOOR.bin"), bytes);
        TBitmap32 picture;
        picture.SetSize(320, qint32(bytes.size() / 960));
        picture.SaveToFile(path("pic.bmp"));
        for (const QStringList& args :
             {QStringList{"strip", "import", path("pic.bmp"), path("GRAVEMOOR.bin")},
              QStringList{"strip", "export", path("GRAVEMOOR.bin"), path("out.bmp")}}) {
            const RunResult r = runTool(args);
            // Taken for the image it looks like, whose volume cannot be read.
            EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
            EXPECT_TRUE(r.err.contains(path("GRAVEMOOR.bin"))) << r.err.toStdString();
        }
        EXPECT_TRUE(readBytes(path("GRAVEMOOR.bin")) == bytes);
        EXPECT_FALSE(QFile::exists(path("out.bmp")));
        // The rewrite Framewick's import goes through.
        EXPECT_THROW(grave::rewriteSubsFile(picture, path("GRAVEMOOR.bin")), grave::Error);
        EXPECT_TRUE(readBytes(path("GRAVEMOOR.bin")) == bytes);
    }
    // A strip whose first bytes look like text is still a strip.
    const QByteArray textLike = QByteArray("FILE \"x.bin\" BINARY\n").leftJustified(960 * 2, ' ');
    writeBytes(path("TEXT.RGB"), textLike);
    const RunResult r = runTool({"strip", "export", path("TEXT.RGB"), path("text.bmp")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
}

TEST_F(StripCommandsTest, MissingFilesFailWithTheirPath) {
    const RunResult r = runTool({"strip", "export", path("NONE.RGB"), path("out.bmp")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(path("NONE.RGB"))) << r.err.toStdString();
}

TEST_F(StripCommandsTest, UsageErrors) {
    EXPECT_EQ(runTool({"strip"}).code, 2);
    EXPECT_EQ(runTool({"strip", "flip", "a", "b"}).code, 2);
    EXPECT_EQ(runTool({"strip", "export", "only-one"}).code, 2);
    EXPECT_EQ(runTool({"strip", "import", "a", "b", "c"}).code, 2);
    EXPECT_TRUE(runTool({"--help"})
                    .out.contains(QStringLiteral("strip import [--dry-run] PICTURE STRIP.RGB")));
}

}  // namespace
