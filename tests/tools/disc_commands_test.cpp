#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "disc_fixture.h"
#include "disc_patch.h"
#include "error.h"
#include "test_support.h"
#include "tool_runner.h"

namespace {

using grave::test::firstBadSector;
using grave::test::patternBytes;
using grave::test::readBytes;
using grave::test::RunResult;
using grave::test::runTool;
using grave::test::writeBytes;

class DiscCommandsTest : public grave::test::TestDiscTest {};

TEST_F(DiscCommandsTest, ListPrintsPathSectorSizeAndForm2) {
    const RunResult r = runTool({"disc", "list", disc("mode2.cue")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), qsizetype(grave::test::testDiscFiles().size())) << r.out.toStdString();
    static const QRegularExpression row(QStringLiteral("^(\\S+)\\s+(\\d+)\\s+(\\d+)(  form 2)?$"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = row.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const QByteArray bytes = grave::test::testDiscFiles().at(m.captured(1));
        EXPECT_EQ(m.captured(3).toLongLong(), bytes.size()) << line.toStdString();
        EXPECT_EQ(m.hasCaptured(4), m.captured(1) == u"XA/MUSIC.XA") << line.toStdString();
        EXPECT_GE(m.captured(2).toLongLong(), 16);
    }
}

TEST_F(DiscCommandsTest, ExtractEditInsertAndExtractAgain) {
    RunResult r = runTool({"disc", "extract", disc("mode2.cue"), "zerad.pix", path("ZERAD.PIX")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readBytes(path("ZERAD.PIX")), grave::test::testDiscFiles().at("ZERAD.PIX"));
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Wrote "))) << r.out.toStdString();

    const QByteArray edited = patternBytes(4500, 5);
    writeBytes(path("edited.pix"), edited);
    r = runTool({"disc", "insert", disc("mode2.cue"), "ZERAD.PIX", path("edited.pix"), "-o",
                 path("new.bin")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("EDC/ECC recomputed"))) << r.out.toStdString();
    EXPECT_EQ(firstBadSector(readBytes(path("new.bin"))), -1);

    r = runTool({"disc", "extract", path("new.bin"), "ZERAD.PIX;1", path("back.pix")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(readBytes(path("back.pix")), edited);
}

TEST_F(DiscCommandsTest, FailuresExitOneWithAMessageAndWriteNothing) {
    writeBytes(path("big.pix"), QByteArray(4 * 2048, 'b'));
    writeBytes(path("small.pix"), QByteArray(10, 's'));
    struct Case {
        QStringList args;
        const char* message;
    };
    const QString image = disc("mode2.bin");
    for (const Case& c : {
             Case{{"disc", "insert", image, "ZERAD.PIX", path("big.pix"), "-o", path("out.bin")},
                  "needs 4 sectors"},
             Case{
                 {"disc", "insert", image, "XA/MUSIC.XA", path("small.pix"), "-o", path("out.bin")},
                 "Form 2"},
             Case{{"disc", "insert", image, "NOPE.DAT", path("small.pix"), "-o", path("out.bin")},
                  "has no file NOPE.DAT"},
             Case{{"disc", "insert", image, "ZERAD.PIX", path("none.pix"), "-o", path("out.bin")},
                  "none.pix"},
             Case{{"disc", "extract", image, "XA/MUSIC.XA", path("out.bin")}, "Form 2"},
             Case{{"disc", "extract", path("small.pix"), "ZERAD.PIX", path("out.bin")},
                  "is not a CD image"},
             Case{{"disc", "list", path("none.cue")}, "none.cue"},
         }) {
        const RunResult r = runTool(c.args);
        EXPECT_EQ(r.code, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("out.bin")));
        QStringList left = leftInDir();
        left.removeAll(QStringLiteral("big.pix"));
        left.removeAll(QStringLiteral("small.pix"));
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

// An output is found as the kernel finds it: ".." after a missing folder is
// a missing folder, ".." after a link to a folder is that folder's parent,
// never the text with "x/.." taken out. None of them may replace an input:
// the sheet, its data track or any other track file it names.
TEST_F(DiscCommandsTest, OutputsThatNameAnInputOnlyAsTextNeverReplaceIt) {
    writeBytes(path("GRAVEMOOR.bin"), readBytes(disc("mode2.bin")));
    writeBytes(path("audio.bin"), QByteArray(2352 * 4, 'a'));
    writeBytes(path("GRAVEMOOR.cue"),
               grave::cueSheetFor(QStringLiteral("GRAVEMOOR.bin"), 2) +
                   "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    writeBytes(path("edited.pix"), patternBytes(4500, 5));
    // Another image to patch to: a byte of a sector's data changed.
    QByteArray other = readBytes(path("GRAVEMOOR.bin"));
    other[2352 * 20 + 24 + 5] = char(other[2352 * 20 + 24 + 5] ^ 0x5a);
    writeBytes(path("B.bin"), other);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub/inner")));
    ASSERT_TRUE(QFile::link(path("sub/inner"), path("lnk")));
    const QByteArray image = readBytes(path("GRAVEMOOR.bin"));
    const QByteArray audio = readBytes(path("audio.bin"));
    const QByteArray patched = readBytes(path("B.bin"));
    const QString cue = path("GRAVEMOOR.cue");
    struct Case {
        QStringList args;
        const char* message;  // empty: written, where the kernel puts it
        const char* written;
    };
    for (const Case& c : {
             Case{{"disc", "extract", cue, "ZERAD.PIX", path("x/../GRAVEMOOR.bin")},
                  "No such file or directory",
                  nullptr},
             Case{{"disc", "insert", cue, "ZERAD.PIX", path("edited.pix"), "-o",
                   path("x/../GRAVEMOOR.bin")},
                  "No such file or directory",
                  nullptr},
             Case{{"disc", "patch", path("GRAVEMOOR.bin"), path("B.bin"), path("q/../B.bin")},
                  "No such file or directory",
                  nullptr},
             Case{{"disc", "extract", cue, "ZERAD.PIX", path("audio.bin")},
                  "is the image itself",
                  nullptr},
             Case{{"disc", "insert", cue, "ZERAD.PIX", path("edited.pix"), "-o",
                   path("lnk/../audio.bin")},
                  "",
                  "sub/audio.bin"},
             Case{{"disc", "insert", cue, "ZERAD.PIX", path("edited.pix"), "-o",
                   path("lnk/../GRAVEMOOR.bin")},
                  "",
                  "sub/GRAVEMOOR.bin"},
             Case{{"disc", "extract", cue, "ZERAD.PIX", path("lnk/../../GRAVEMOOR.bin")},
                  "is the image itself",
                  nullptr},
         }) {
        const RunResult r = runTool(c.args);
        const std::string what = c.args.join(' ').toStdString();
        if (*c.message) {
            EXPECT_EQ(r.code, 1) << what;
            EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message)))
                << what << ": " << r.err.toStdString();
        } else {
            EXPECT_EQ(r.code, 0) << what << ": " << r.err.toStdString();
            EXPECT_GT(QFileInfo(path(c.written)).size(), 0) << what;
        }
        EXPECT_TRUE(readBytes(path("GRAVEMOOR.bin")) == image) << what;
        EXPECT_TRUE(readBytes(path("audio.bin")) == audio) << what;
        EXPECT_TRUE(readBytes(path("B.bin")) == patched) << what;
        EXPECT_FALSE(QFileInfo::exists(path("x"))) << what;
        EXPECT_FALSE(QFileInfo::exists(path("q"))) << what;
    }
}

TEST_F(DiscCommandsTest, WrongCommandLinesExitTwo) {
    const QString image = disc("mode2.bin");
    for (const QStringList& args : {
             QStringList{"disc"},
             QStringList{"disc", "burn", image},
             QStringList{"disc", "list"},
             QStringList{"disc", "list", image, "extra"},
             QStringList{"disc", "extract", image, "ZERAD.PIX"},
             QStringList{"disc", "insert", image, "ZERAD.PIX", path("x.pix")},
             QStringList{"disc", "insert", image, "ZERAD.PIX", path("x.pix"), "-o"},
             QStringList{"disc", "insert", image, "ZERAD.PIX", "-o", path("out.bin")},
             QStringList{"disc", "patch", image, image},
             QStringList{"disc", "list", "--frobnicate", image},
         }) {
        const RunResult r = runTool(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Try 'gravetool disc"))) << r.err.toStdString();
    }
    const RunResult help = runTool({"disc", "insert", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("gravetool disc insert IMAGE PATH FILE -o OUT")));
}

QString hex(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

TEST_F(DiscCommandsTest, PatchIsARealDeltaThatXdeltaApplies) {
    writeBytes(path("edited.pix"), patternBytes(5000, 6));
    ASSERT_EQ(runTool({"disc", "insert", disc("mode2.bin"), "ZERAD.PIX", path("edited.pix"), "-o",
                       path("new.bin")})
                  .code,
              0);
    const RunResult r =
        runTool({"disc", "patch", disc("mode2.bin"), path("new.bin"), path("release.xdelta")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray original = readBytes(disc("mode2.bin"));
    const QByteArray patched = readBytes(path("new.bin"));
    const QByteArray patch = readBytes(path("release.xdelta"));
    // A delta: a few sectors' worth, not the image's size.
    EXPECT_GT(patch.size(), 0);
    EXPECT_LT(patch.size(), 3 * 2352 + 2000) << patch.size();
    EXPECT_TRUE(patch.startsWith(QByteArray("\xD6\xC3\xC4", 3)));  // VCDIFF magic

    // Digests of both images, as their own hashes give them.
    for (const QByteArray* image : {&original, &patched}) {
        EXPECT_TRUE(r.out.contains(QString::number(image->size()) + QStringLiteral(" bytes")));
        EXPECT_TRUE(r.out.contains(hex(*image, QCryptographicHash::Md5))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(hex(*image, QCryptographicHash::Sha1))) << r.out.toStdString();
    }
    // The CRC-32 players know (zlib's; "123456789" gives cbf43926).
    const grave::FileDigest digest = grave::digestFile(disc("mode2.bin"));
    EXPECT_TRUE(r.out.contains(QString::number(digest.crc32, 16).rightJustified(8, u'0')));
    writeBytes(path("check.txt"), QByteArray("123456789"));
    EXPECT_EQ(grave::digestFile(path("check.txt")).crc32, 0xCBF43926u);

    // Applied by xdelta3 itself, the patch gives the new image.
    QProcess apply;
    apply.start(QStringLiteral("xdelta3"),
                {QStringLiteral("-d"), QStringLiteral("-s"), disc("mode2.bin"),
                 path("release.xdelta"), path("applied.bin")});
    ASSERT_TRUE(apply.waitForFinished(30000));
    ASSERT_EQ(apply.exitCode(), 0) << apply.readAllStandardError().toStdString();
    EXPECT_EQ(readBytes(path("applied.bin")), patched);
    // No secondary compression: the header's indicator lacks VCD_SECONDARY
    // (xdelta3 3.0's printhdr names its default compressor either way).
    QProcess info;
    info.start(QStringLiteral("xdelta3"), {QStringLiteral("printhdr"), path("release.xdelta")});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString header = QString::fromLocal8Bit(info.readAllStandardOutput());
    ASSERT_TRUE(header.contains(QStringLiteral("VCDIFF header indicator:")))
        << header.toStdString();
    EXPECT_FALSE(header.contains(QStringLiteral("VCD_SECONDARY"))) << header.toStdString();
}

TEST_F(DiscCommandsTest, PatchRefusalsWriteNothing) {
    // Two images that differ in one byte of a file's sector.
    const QByteArray image = readBytes(disc("mode2.bin"));
    writeBytes(path("a.bin"), image);
    writeBytes(path("b.bin"), QByteArray(image).replace(30 * 2352 + 100, 1, "!"));
    const QByteArray a = readBytes(path("a.bin"));
    RunResult r = runTool({"disc", "patch", path("a.bin"), path("b.bin"), path("a.bin")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("is one of the images"))) << r.err.toStdString();
    EXPECT_EQ(readBytes(path("a.bin")), a);
    r = runTool({"disc", "patch", path("none.bin"), path("b.bin"), path("p.xdelta")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("none.bin"))) << r.err.toStdString();
    try {
        grave::makeDiscPatch(path("a.bin"), path("b.bin"), path("p.xdelta"),
                             QStringLiteral("no-such-xdelta3"));
        ADD_FAILURE() << "no error";
    } catch (const grave::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("not installed")));
    }
    // A "xdelta3" that fails: its message is passed on.
    writeBytes(path("fake-xdelta3"), QByteArray("#!/bin/sh\necho 'out of luck' >&2\nexit 3\n"));
    QFile::setPermissions(path("fake-xdelta3"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    try {
        grave::makeDiscPatch(path("a.bin"), path("b.bin"), path("p.xdelta"), path("fake-xdelta3"));
        ADD_FAILURE() << "no error";
    } catch (const grave::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("out of luck")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("exit code 3")))
            << e.message().toStdString();
    }
    // A "xdelta3" whose patch does not decode to PATCHED: caught by the check.
    writeBytes(path("liar-xdelta3"),
               QByteArray("#!/bin/sh\nif [ \"$1\" = -d ]; then cat >/dev/null; echo wrong; "
                          "else echo patch; fi\n"));
    QFile::setPermissions(path("liar-xdelta3"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    try {
        grave::makeDiscPatch(path("a.bin"), path("b.bin"), path("p.xdelta"), path("liar-xdelta3"));
        ADD_FAILURE() << "no error";
    } catch (const grave::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("does not give")))
            << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("p.xdelta")));
    QStringList left = leftInDir();
    for (const char* kept : {"a.bin", "b.bin", "fake-xdelta3", "liar-xdelta3"})
        left.removeAll(QString::fromLatin1(kept));
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

TEST_F(DiscCommandsTest, PatchTakesOnlyTwoDifferentImagesOfOneKind) {
    const QByteArray image = readBytes(disc("mode2.bin"));
    writeBytes(path("same.bin"), image);
    writeBytes(path("strip.rgb"), QByteArray(960 * 20, '\x10'));
    struct Case {
        QStringList args;
        const char* message;
    };
    for (const Case& c : {
             Case{{"disc", "patch", disc("mode2.bin"), path("strip.rgb"), path("p.xdelta")},
                  "is not a CD image"},
             Case{{"disc", "patch", path("strip.rgb"), disc("mode2.bin"), path("p.xdelta")},
                  "is not a CD image"},
             Case{{"disc", "patch", disc("mode2.bin"), path("same.bin"), path("p.xdelta")},
                  "nothing to patch"},
             Case{{"disc", "patch", disc("mode2.cue"), disc("mode2.bin"), path("p.xdelta")},
                  "nothing to patch"},
             Case{{"disc", "patch", disc("disc.iso"), disc("mode2.bin"), path("p.xdelta")},
                  "has 2048-byte sectors"},
         }) {
        const RunResult r = runTool(c.args);
        EXPECT_EQ(r.code, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("p.xdelta")));
    }
    // An image with one more sector than its volume needs: made, and said.
    writeBytes(path("longer.bin"), image + image.right(2352));
    const RunResult r =
        runTool({"disc", "patch", disc("mode2.cue"), path("longer.bin"), path("p.xdelta")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("The sizes differ: PATCHED is 2352 bytes longer than "
                                      "ORIGINAL")))
        << r.out.toStdString();
    // A sheet's patch is of its data track's file.
    EXPECT_TRUE(r.out.contains(QStringLiteral("ORIGINAL ") + disc("mode2.bin")))
        << r.out.toStdString();
}

TEST_F(DiscCommandsTest, InsertThroughASheetWritesTheNewSheetToo) {
    writeBytes(path("edited.pix"), patternBytes(3000, 7));
    const RunResult r = runTool({"disc", "insert", disc("mode2.cue"), "ZERAD.PIX",
                                 path("edited.pix"), "-o", path("new.bin")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Wrote ") + path("new.cue"))) << r.out.toStdString();
    EXPECT_EQ(readBytes(path("new.cue")),
              readBytes(disc("mode2.cue")).replace("mode2.bin", "new.bin"));
    const RunResult back =
        runTool({"disc", "extract", path("new.cue"), "ZERAD.PIX", path("back.pix")});
    ASSERT_EQ(back.code, 0) << back.err.toStdString();
    EXPECT_EQ(readBytes(path("back.pix")), patternBytes(3000, 7));
}

TEST_F(DiscCommandsTest, ListShowsControlCharactersEscaped) {
    const RunResult r =
        runTool({"disc", "list",
                 grave::test::dataPath(QStringLiteral("fuzz/disc_image/escape-in-name.iso"))});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("A\\x1B[31mB.DAT  "))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QChar(0x1B)));
}

}  // namespace
