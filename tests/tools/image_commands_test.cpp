// gravetool's page and strip commands on a CD image: the image is written
// in place, as "disc insert" of the new file would write a copy.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "bitmap32.h"
#include "disc_fixture.h"
#include "disc_image.h"
#include "page_archive.h"
#include "page_archive_fixture.h"
#include "test_support.h"
#include "tool_runner.h"

namespace {

using grave::test::firstBadSector;
using grave::test::readBytes;
using grave::test::RunResult;
using grave::test::runTool;
using grave::test::writeBytes;

class ImageCommandsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        discDir = new QTemporaryDir;
        auto files = grave::test::testDiscFiles();
        files[QStringLiteral("ZERAD.PIX")] = grave::test::makeArchiveBytes();
        files[QStringLiteral("SUBS/A.RGB")] = grave::test::patternBytes(960 * 4, 6);
        made = grave::test::makeTestDiscOf(discDir->path(), files, &problem);
    }
    static void TearDownTestSuite() {
        delete discDir;
        discDir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(made) << problem.toStdString();
        for (const char* name : {"mode2.bin", "mode2.cue"})
            ASSERT_TRUE(QFile::copy(discDir->filePath(QString::fromLatin1(name)), path(name)));
        // The untouched image, for "disc insert" to copy from.
        QDir().mkpath(path("orig"));
        for (const char* name : {"mode2.bin", "mode2.cue"})
            ASSERT_TRUE(QFile::copy(discDir->filePath(QString::fromLatin1(name)),
                                    path("orig/") + QString::fromLatin1(name)));
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QString cue() const { return path("mode2.cue"); }

    // What "disc insert" of `file` as PATH into the untouched image writes.
    QByteArray insertedTrack(const QString& pathInImage, const QString& file) const {
        const RunResult r = runTool({"disc", "insert", path("orig/mode2.cue"), pathInImage, file,
                                     "-o", path("inserted.bin")});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return readBytes(path("inserted.bin"));
    }

    static inline QTemporaryDir* discDir = nullptr;
    static inline bool made = false;
    static inline QString problem;
    QTemporaryDir dir;
};

TEST_F(ImageCommandsTest, PageExportReadsTheArchiveInTheImage) {
    ASSERT_EQ(runTool({"disc", "extract", cue(), "ZERAD.PIX", path("ZERAD.PIX")}).code, 0);
    for (const QString& image :
         {cue(), cue() + QStringLiteral(":zerad.pix;1"), path("mode2.bin")}) {
        const RunResult r = runTool({"page", "export", image, "3", path("in-image.bmp")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        ASSERT_EQ(runTool({"page", "export", path("ZERAD.PIX"), "3", path("plain.bmp")}).code, 0);
        EXPECT_EQ(readBytes(path("in-image.bmp")), readBytes(path("plain.bmp")));
    }
    // Only read.
    EXPECT_EQ(readBytes(path("mode2.bin")), readBytes(path("orig/mode2.bin")));
}

TEST_F(ImageCommandsTest, PageImportWritesTheImageAsDiscInsertWould) {
    ASSERT_EQ(runTool({"disc", "extract", cue(), "ZERAD.PIX", path("ZERAD.PIX")}).code, 0);
    ASSERT_EQ(runTool({"page", "export", path("ZERAD.PIX"), "5", path("p5.bmp")}).code, 0);
    // Page 5's pixels on page 3: a real change.
    for (const QString& image : {cue(), cue() + QStringLiteral(":ZERAD.PIX")}) {
        const RunResult r = runTool({"page", "import", image, "3", path("p5.bmp")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(cue() + QStringLiteral(":ZERAD.PIX"))) << r.out.toStdString();
    }
    ASSERT_EQ(runTool({"page", "import", path("ZERAD.PIX"), "3", path("p5.bmp")}).code, 0);
    const QByteArray track = readBytes(path("mode2.bin"));
    EXPECT_EQ(track, insertedTrack(QStringLiteral("ZERAD.PIX"), path("ZERAD.PIX")));
    EXPECT_NE(track, readBytes(path("orig/mode2.bin")));
    EXPECT_EQ(firstBadSector(track), -1);
    EXPECT_EQ(readBytes(path("mode2.cue")), readBytes(path("orig/mode2.cue")));
    // What page 3 held is kept beside the image.
    const QStringList kept = QDir(path("mode2.cue.backup")).entryList({"page-03-*.tim"});
    EXPECT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("mode2.bin.journal")));
}

TEST_F(ImageCommandsTest, StripImportWritesTheImageAsDiscInsertWould) {
    TBitmap32 picture;
    picture.SetSize(320, 4);
    picture.Clear();
    picture.SaveToFile(path("s.bmp"));
    const RunResult r = runTool({"strip", "import", path("s.bmp"), cue() + ":subs/a.rgb"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(cue() + QStringLiteral(":SUBS/A.RGB"))) << r.out.toStdString();

    ASSERT_EQ(
        runTool({"disc", "extract", path("orig/mode2.cue"), "SUBS/A.RGB", path("A.RGB")}).code, 0);
    ASSERT_EQ(runTool({"strip", "import", path("s.bmp"), path("A.RGB")}).code, 0);
    EXPECT_EQ(readBytes(path("mode2.bin")),
              insertedTrack(QStringLiteral("SUBS/A.RGB"), path("A.RGB")));

    const RunResult back = runTool({"strip", "export", cue() + ":SUBS/A.RGB", path("back.bmp")});
    ASSERT_EQ(back.code, 0) << back.err.toStdString();
}

TEST_F(ImageCommandsTest, AnImageAloneIsNoStrip) {
    for (const QStringList& args : {QStringList{"strip", "export", cue(), path("out.bmp")},
                                    QStringList{"strip", "import", path("s.bmp"), cue()}}) {
        const RunResult r = runTool(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(cue() + QStringLiteral(":SUBS/A.RGB")) &&
                    r.err.contains(cue() + QStringLiteral(":DATA/SUB/MOVIE01.RGB")))
            << r.err.toStdString();
    }
    EXPECT_EQ(readBytes(path("mode2.bin")), readBytes(path("orig/mode2.bin")));
}

}  // namespace
