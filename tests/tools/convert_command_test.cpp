#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "bitmap32.h"
#include "bmp_file.h"
#include "gravetool_commands.h"
#include "test_support.h"
#include "tool_runner.h"

namespace {

using grave::test::dataPath;
using grave::test::readBytes;

using grave::test::RunResult;
using grave::test::runTool;

TEST(ConvertCommandTest, WritesOurBmpFromAnyForm) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.bmp"));
    const RunResult r = runTool({"convert", dataPath("bmp/rle8.bmp"), out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    TBitmap32 expected;
    expected.LoadFromFile(dataPath("bmp/rgb24.bmp"));
    EXPECT_EQ(readBytes(out), grave::encodeBmp(expected));
}

TEST(ConvertCommandTest, WritesPngWhenAskedForByName) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.PNG"));
    ASSERT_EQ(runTool({"convert", dataPath("bmp/argb32_v5_bitfields.bmp"), out}).code, 0);
    EXPECT_TRUE(readBytes(out).startsWith("\x89PNG"));
    TBitmap32 source, back;
    source.LoadFromFile(dataPath("bmp/argb32_v5_bitfields.bmp"));
    back.Assign(QImage(out));
    EXPECT_EQ(back, source);
}

TEST(ConvertCommandTest, RefusesBadInputWithAMessageAndWritesNothing) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("bad.bmp"));
    grave::test::writeBytes(in, "BM nonsense");
    const QString out = dir.filePath(QStringLiteral("out.bmp"));
    const RunResult r = runTool({"convert", in, out});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Unsupported stream format"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}

TEST(ConvertCommandTest, UsageErrorsAndHelp) {
    EXPECT_EQ(runTool({}).code, 2);
    EXPECT_EQ(runTool({"convert", "only-one"}).code, 2);
    EXPECT_EQ(runTool({"frobnicate"}).code, 2);
    const RunResult help = runTool({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("convert IN OUT")));
}

}  // namespace
