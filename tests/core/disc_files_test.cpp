/*
 * Runs the disc file functions on small images of one set of files, kept as a cooked image, Mode 1
 * and Mode 2 raw tracks and a cue sheet. The usual path is to open a DiscImage, find a DiscFile in
 * it, then extract that file or insert new bytes into a copy of the image. Inserts are judged by
 * comparing the copy with its source byte by byte, by the fixture's independent sector check, and
 * by reading the copy back. Refused calls must leave no output behind. The later tests cover cue
 * sheets, damaged input, recognition by content and the sheet written beside a new image.
 */
#include "disc_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "cd_sector.h"
#include "disc_fixture.h"
#include "disc_image.h"
#include "error.h"
#include "iso9660_tree.h"
#include "stored_file.h"
#include "test_support.h"

namespace {

using grave::DiscFile;
using grave::DiscImage;
using grave::test::firstBadSector;
using grave::test::patternBytes;
using grave::test::readBytes;
using grave::test::testDiscFiles;
using grave::test::writeBytes;

// Source images come from disc(), while path() names files in a separate working folder. That
// folder starts empty, which is why leftInDir() can show whether a refused call left anything
// there.
class DiscFilesTest : public grave::test::TestDiscTest {
  protected:
    // Expects `call` to throw grave::Error whose message holds every part.
    template <typename Call>
    static void expectError(Call call, const QStringList& parts) {
        try {
            call();
            ADD_FAILURE() << "no error; expected " << parts.join(" ... ").toStdString();
        } catch (const grave::Error& e) {
            // The order of the parts is not checked. An exception of another type is not caught
            // here and fails the test through GoogleTest.
            for (const QString& part : parts)
                EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString();
        }
    }
};

// Compares the path exactly, unlike findDiscFile, which ignores case and version. When nothing
// matches, the test is marked failed and an empty DiscFile is returned, so the caller's remaining
// comparisons still run.
DiscFile fileAt(const std::vector<DiscFile>& files, const QString& path) {
    for (const DiscFile& f : files)
        if (f.path == path) return f;
    ADD_FAILURE() << "no " << path.toStdString();
    return {};
}

TEST_F(DiscFilesTest, EveryKindOfImageListsTheSameFiles) {
    const DiscImage cooked(disc("disc.iso"));
    const std::vector<DiscFile> reference = grave::readDiscFiles(cooked);
    // With equal counts, finding each expected path below also means that the listing has no extra
    // entries.
    ASSERT_EQ(reference.size(), testDiscFiles().size());
    for (const auto& [path, bytes] : testDiscFiles())
        EXPECT_EQ(fileAt(reference, path).size, bytes.size()) << path.toStdString();

    struct Kind {
        const char* image;
        int sectorSize, mode;
        bool xaIsForm2;
    };
    // MUSIC.XA is a Form 2 file only in the Mode 2 images; in the other two it is an ordinary
    // file. Mode 0 stands for a cooked image, whose sectors have no header to give a mode.
    for (const Kind& kind : {Kind{"disc.iso", 2048, 0, false}, Kind{"mode1.bin", 2352, 1, false},
                             Kind{"mode2.bin", 2352, 2, true}, Kind{"mode2.cue", 2352, 2, true}}) {
        const DiscImage image(disc(kind.image));
        EXPECT_EQ(image.sectorSize(), kind.sectorSize) << kind.image;
        EXPECT_EQ(image.mode(), kind.mode) << kind.image;
        const std::vector<DiscFile> files = grave::readDiscFiles(image);
        // Has to stop the test on a mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(files.size(), reference.size()) << kind.image;
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(files[i].path, reference[i].path) << kind.image;
            EXPECT_EQ(files[i].extent, reference[i].extent) << kind.image;
            EXPECT_EQ(files[i].size, reference[i].size) << kind.image;
            EXPECT_EQ(files[i].form2, kind.xaIsForm2 && files[i].path == u"XA/MUSIC.XA")
                << kind.image << " " << files[i].path.toStdString();
        }
    }
    // The test's own check finds the codes right on every sector our code wrapped.
    EXPECT_EQ(firstBadSector(readBytes(disc("mode1.bin"))), -1);
    EXPECT_EQ(firstBadSector(readBytes(disc("mode2.bin"))), -1);
}

TEST_F(DiscFilesTest, FindsPathsWithoutCaseOrVersion) {
    const DiscImage image(disc("mode2.bin"));
    for (const char* name : {"ZERAD.PIX", "zerad.pix", "ZERAD.PIX;1", "/zerad.pix",
                             "data/sub/movie01.rgb", "DATA/SUB/MOVIE01.RGB;1", "system.cnf"})
        EXPECT_NO_THROW(grave::findDiscFile(image, QString::fromLatin1(name))) << name;
    // A bare name is looked up in the root folder only, so a file in DATA/SUB is not found without
    // its folders. A folder's path is not accepted as a file either.
    expectError([&] { grave::findDiscFile(image, QStringLiteral("MOVIE01.RGB")); },
                {QStringLiteral("has no file MOVIE01.RGB")});
    expectError([&] { grave::findDiscFile(image, QStringLiteral("DATA/SUB")); },
                {QStringLiteral("has no file DATA/SUB")});
}

TEST_F(DiscFilesTest, ExtractGivesTheFilesBytesFromEveryKindOfImage) {
    for (const char* image : {"disc.iso", "mode1.bin", "mode2.bin", "mode2.cue"}) {
        // The local variable hides the fixture's disc(), hence the qualified call.
        const DiscImage disc(DiscFilesTest::disc(image));
        for (const auto& [name, bytes] : testDiscFiles()) {
            // In Mode 2 this file is Form 2, which extract refuses; that has a test of its own.
            if (name == u"XA/MUSIC.XA" && disc.mode() == 2) continue;
            // One output name serves all the files, so each extract after the first must fully
            // replace a file that is already there, even a longer one.
            const QString out = path("out");
            grave::extractDiscFile(disc, grave::findDiscFile(disc, name), out);
            EXPECT_EQ(readBytes(out), bytes) << image << " " << name.toStdString();
        }
    }
}

TEST_F(DiscFilesTest, Form2FileIsRefusedByExtractAndInsert) {
    const DiscImage image(disc("mode2.bin"));
    const DiscFile xa = grave::findDiscFile(image, QStringLiteral("XA/MUSIC.XA"));
    expectError([&] { grave::extractDiscFile(image, xa, path("out")); },
                {QStringLiteral("XA/MUSIC.XA"), QStringLiteral("Form 2")});
    expectError([&] { grave::insertDiscFile(image, xa, QByteArray(10, 'x'), path("out")); },
                {QStringLiteral("XA/MUSIC.XA"), QStringLiteral("Form 2")});
    // Neither call may leave an output or a temporary file.
    EXPECT_TRUE(leftInDir().isEmpty()) << leftInDir().join(' ').toStdString();
}

// Which bytes of the image an insert may change: the user data and EDC/ECC
// of the file's sectors, and (when the size changes) the record's size
// fields with that sector's EDC/ECC.
struct Allowed {
    // Both ends are included. A file of 3 sectors at extent 30 gives 30 and 32.
    qint64 fileFirst, fileLast;  // sectors
    qint64 recordSector;
    // Counted from the start of the sector's user data, not from its sync.
    int recordOffset;
    int mode;
    bool changesSize;

    // Sync, header and, in Mode 2, the subheader are never allowed to differ, not even in the
    // file's own sectors. In Mode 2 that leaves offsets 24 to 2071 for data and 2072 to 2351 for
    // codes; in Mode 1 it leaves 16 to 2063 and 2064 to 2351.
    bool byteMayDiffer(qint64 at) const {
        const qint64 sector = at / 2352;
        const int offset = int(at % 2352);
        const int dataStart = mode == 1 ? 16 : 24;
        const bool codes = mode == 1 ? offset >= 2064 : offset >= 2072;
        if (sector >= fileFirst && sector <= fileLast)
            return (offset >= dataStart && offset < dataStart + 2048) || codes;
        // The size takes bytes 10 to 17 of a directory record, four little-endian and then the
        // same value big-endian. For a record at offset 100 in a Mode 2 sector these are bytes 24
        // + 100 + 10 = 134 to 141. The codes of that sector follow from its data, so they may
        // change too.
        if (changesSize && sector == recordSector)
            return (offset >= dataStart + recordOffset + 10 &&
                    offset < dataStart + recordOffset + 18) ||
                   codes;
        return false;
    }
};

struct InsertCase {
    const char* image;
    // Handed to findDiscFile, so it may differ from the stored path in case or carry a version.
    const char* path;
    qsizetype newSize;  // bytes of the new file
};

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class DiscInsertTest : public DiscFilesTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(DiscInsertTest, OnlyTheAllowedBytesChangeAndEveryCodeIsRight) {
    const InsertCase c = GetParam();
    const DiscImage image(disc(c.image));
    const DiscFile file = grave::findDiscFile(image, QString::fromLatin1(c.path));
    const QByteArray data = patternBytes(c.newSize, 9);
    const QString out = path("new.bin");
    // Taken from trackPath() because the image may have been opened through a sheet, and the
    // sectors are in the track file.
    const QByteArray before = readBytes(image.trackPath());
    const grave::DiscInsertResult result = grave::insertDiscFile(image, file, data, out);
    EXPECT_EQ(readBytes(image.trackPath()), before);  // the image is never changed
    const QByteArray after = readBytes(out);
    // An insert works within the file's existing sectors, so the image keeps its length. The byte
    // loop below also relies on this to index both arrays.
    ASSERT_EQ(after.size(), before.size());
    // With the same size, the directory record must stay untouched, and Allowed then permits no
    // change in its sector.
    EXPECT_EQ(result.recordChanged, c.newSize != file.size);

    // A cooked image has neither codes nor 2352-byte sectors, so this check does not apply to it;
    // the read-back below covers it.
    if (image.isRaw()) {
        EXPECT_EQ(firstBadSector(after), -1);
        const Allowed allowed{file.extent,       file.extent + file.sectorCount() - 1,
                              file.recordSector, file.recordOffset,
                              image.mode(),      c.newSize != file.size};
        for (qint64 i = 0; i < before.size(); ++i)
            if (before[i] != after[i] && !allowed.byteMayDiffer(i)) {
                ADD_FAILURE() << "byte " << i << " (sector " << i / 2352 << ", offset " << i % 2352
                              << ") changed";
                // One report is enough, as a shifted write could otherwise print thousands.
                break;
            }
    }
    // Read back through our own reader: the new bytes, the new size, the
    // rest of the extent zero, every other file as it was.
    const DiscImage written(out);
    const DiscFile now = grave::findDiscFile(written, QString::fromLatin1(c.path));
    EXPECT_EQ(now.extent, file.extent);
    EXPECT_EQ(now.size, c.newSize);
    grave::extractDiscFile(written, now, path("back"));
    EXPECT_EQ(readBytes(path("back")), data);
    // Holds a whole sector as stored, which for a raw image includes the header and codes;
    // dataOffset() below skips to the user data.
    std::vector<std::uint8_t> last(std::size_t(written.sectorSize()));
    if (file.sectorCount() > 0) {
        written.readSectors(file.extent + file.sectorCount() - 1, 1, last.data());
        // Bytes of the new file that fall in the last sector of its extent. With 3 sectors, 5000
        // bytes leave 5000 - 4096 = 904, so 904 to 2047 must be zero. With 100 bytes the result is
        // negative and is raised to 0, so the whole sector must be zero. With 6144 it is 2048 and
        // nothing is left to check.
        const qsizetype used = c.newSize - (file.sectorCount() - 1) * 2048;
        for (qsizetype i = std::max<qsizetype>(used, 0); i < 2048; ++i)
            ASSERT_EQ(last[std::size_t(written.dataOffset() + i)], 0) << i;
    }
    for (const auto& [name, bytes] : testDiscFiles()) {
        // Compares with the path stored on the disc, since c.path may be written as "zerad.pix;1".
        // The Form 2 file cannot be extracted from a Mode 2 image.
        if (name == file.path || (written.mode() == 2 && name == u"XA/MUSIC.XA")) continue;
        grave::extractDiscFile(written, grave::findDiscFile(written, name), path("other"));
        EXPECT_EQ(readBytes(path("other")), bytes) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, DiscInsertTest,
    ::testing::Values(InsertCase{"mode2.bin", "ZERAD.PIX", 5000},        // same size
                      InsertCase{"mode2.bin", "zerad.pix;1", 3 * 2048},  // all it holds
                      InsertCase{"mode2.bin", "ZERAD.PIX", 100},         // smaller: zero-filled
                      InsertCase{"mode2.bin", "ZERAD.PIX", 0},           // empty fits anywhere
                      InsertCase{"mode2.cue", "DATA/SUB/MOVIE01.RGB", 9500},
                      InsertCase{"mode1.bin", "ZERAD.PIX", 4000},
                      InsertCase{"mode1.bin", "SYSTEM.CNF", 2048},
                      InsertCase{"disc.iso", "ZERAD.PIX", 6144}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so the dot is
        // replaced. The index keeps cases on the same image apart, as in mode2_bin_0 and
        // mode2_bin_1.
        return QString::fromLatin1(info.param.image).replace(u'.', u'_').toStdString() + "_" +
               std::to_string(info.index);
    });

TEST_F(DiscFilesTest, EmptyFileInTheImageTakesOnlyAnEmptyFile) {
    const DiscImage image(disc("mode2.bin"));
    const DiscFile empty = grave::findDiscFile(image, QStringLiteral("DATA/EMPTY.DAT"));
    EXPECT_EQ(empty.sectorCount(), 0);
    // Putting nothing into an empty file is a valid insert and yields an exact copy of the image.
    grave::insertDiscFile(image, empty, QByteArray(), path("same.bin"));
    EXPECT_EQ(readBytes(path("same.bin")), readBytes(disc("mode2.bin")));
    // A single byte already needs a sector, and an empty file has none to give.
    expectError([&] { grave::insertDiscFile(image, empty, QByteArray(1, 'x'), path("out.bin")); },
                {QStringLiteral("needs 1 sectors"), QStringLiteral("holds 0 sectors")});
}

TEST_F(DiscFilesTest, RefusalsWriteNothing) {
    const DiscImage image(disc("mode2.bin"));
    const DiscFile zerad = grave::findDiscFile(image, QStringLiteral("ZERAD.PIX"));
    expectError(
        [&] {
            // 6145 bytes are one more than three sectors hold, and the need is rounded up to 4.
            grave::insertDiscFile(image, zerad, QByteArray(3 * 2048 + 1, 'x'), path("out.bin"));
        },
        {QStringLiteral("needs 4 sectors"), QStringLiteral("holds 3 sectors")});
    EXPECT_TRUE(leftInDir().isEmpty());

    // The image itself, under another name: refused, and left as it was.
    const QByteArray before = readBytes(disc("mode2.bin"));
    // Leaves the folder and enters it again, so the text differs from the image's path though the
    // file is the same. Comparing the strings alone would let the insert write over its own
    // source.
    const QString roundabout = discDir->path() + QStringLiteral("/../") +
                               QFileInfo(discDir->path()).fileName() + QStringLiteral("/mode2.bin");
    expectError([&] { grave::insertDiscFile(image, zerad, QByteArray(10, 'x'), roundabout); },
                {QStringLiteral("is the image itself")});
    // Opened through a sheet, an image consists of two files, and neither the sheet nor its track
    // may be the output.
    const DiscImage sheet(disc("mode2.cue"));
    for (const char* name : {"mode2.cue", "mode2.bin"})
        expectError([&] { grave::insertDiscFile(sheet, zerad, QByteArray(10, 'x'), disc(name)); },
                    {QStringLiteral("is the image itself")});
    EXPECT_EQ(readBytes(disc("mode2.bin")), before);
}

TEST_F(DiscFilesTest, BrokenImagesAreNamedForWhatIsWrong) {
    const QByteArray track = readBytes(disc("mode2.bin"));
    const DiscImage good(disc("mode2.bin"));
    const DiscFile zerad = grave::findDiscFile(good, QStringLiteral("ZERAD.PIX"));

    // Cut short of what its volume says.
    writeBytes(path("short.bin"), track.left(track.size() - 2352));
    expectError([&] { DiscImage image(path("short.bin")); },
                {QStringLiteral("cut short"), QStringLiteral("volume has")});

    // A sector of the file with a broken sync, then with another address.
    for (const int at : {0, 14}) {
        QByteArray broken = track;
        // The second sector of the file is damaged, so the check has to go on beyond the first
        // one.
        broken[qsizetype((zerad.extent + 1) * 2352 + at)] ^= 0x01;
        writeBytes(path("broken.bin"), broken);
        // Opening still succeeds; the damage is reported when the file's sectors are used.
        const DiscImage image(path("broken.bin"));
        const QString sector = QStringLiteral("Sector %1").arg(zerad.extent + 1);
        const QString what = at == 0 ? QStringLiteral("no sync") : QStringLiteral("wrong header");
        expectError(
            [&] { grave::insertDiscFile(image, zerad, QByteArray(10, 'x'), path("out.bin")); },
            {sector, what});
        // Extract must detect the same damage, although it only reads.
        expectError([&] { grave::extractDiscFile(image, zerad, path("out.bin")); }, {sector, what});
        EXPECT_FALSE(QFile::exists(path("out.bin")));
    }

    // Long enough to reach past byte 32768, where a cooked image has its volume descriptor, so the
    // content is refused and not the length.
    writeBytes(path("note.txt"), QByteArray(40000, 'n'));
    expectError([&] { DiscImage image(path("note.txt")); }, {QStringLiteral("is not a CD image")});
    expectError([&] { DiscImage image(path("missing.bin")); }, {QStringLiteral("Cannot open")});
}

TEST_F(DiscFilesTest, SheetsFindTheirFirstDataTrack) {
    // The space in this name can only be read if the sheet's quotes are respected.
    QFile::copy(disc("mode2.bin"), path("Track 01.bin"));
    QFile::copy(disc("mode1.bin"), path("mode1.bin"));
    struct SheetCase {
        const char* text;
        const char* error;  // nullptr: opens
        int mode;
    };
    // The first sheet opens though "Track 02.bin" does not exist, so a missing audio file is no
    // obstacle, while a missing data file is an error that names it. The second shows that
    // keywords may be lower case, names unquoted and lines ended by CR LF. The mode in the sheet
    // must also agree with the sectors: mode1.bin listed as MODE2 is refused.
    for (const SheetCase& c : {
             SheetCase{"FILE \"Track 01.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 "
                       "00:00:00\nFILE \"Track 02.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 "
                       "00:00:00\n    INDEX 01 00:02:00\n",
                       nullptr, 2},
             SheetCase{"REM redump\r\nfile mode1.bin binary\r\n track 01 mode1/2352\r\n  index 01 "
                       "00:00:00\r\n",
                       nullptr, 1},
             SheetCase{"FILE \"x.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
                       "has no data track", 0},
             SheetCase{"FILE \"Track 01.bin\" BINARY\n  TRACK 01 CDI/2352\n    INDEX 01 00:00:00\n",
                       "CDI/2352", 0},
             SheetCase{"FILE \"gone.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n",
                       "gone.bin", 0},
             SheetCase{"FILE \"mode1.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n",
                       "its cue sheet says Mode 2", 0},
             // A time past any disc, and seconds or frames out of range.
             SheetCase{"FILE \"mode1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 "
                       "9999999999999999:00:00\n",
                       "\"9999999999999999:00:00\" is no time", 0},
             SheetCase{"FILE \"mode1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:60:00\n",
                       "\"00:60:00\" is no time", 0},
             SheetCase{"FILE \"mode1.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:75\n",
                       "\"00:00:75\" is no time", 0},
         }) {
        // The cases share one file name, each sheet replacing the one before.
        writeBytes(path("disc.cue"), QByteArray(c.text));
        if (c.error) {
            expectError([&] { DiscImage image(path("disc.cue")); }, {QString::fromLatin1(c.error)});
            continue;
        }
        const DiscImage image(path("disc.cue"));
        EXPECT_EQ(image.mode(), c.mode) << c.text;
        EXPECT_EQ(grave::readDiscFiles(image).size(), testDiscFiles().size());
    }
}

// A record that starts 28 bytes before the end of its sector: its length
// runs past the sector, and its name's length (byte 32) would lie outside it.
TEST_F(DiscFilesTest, RecordRunningPastItsSectorIsNamedPlainly) {
    const DiscImage image(
        grave::test::dataPath(QStringLiteral("fuzz_regressions/disc_image/record-at-2020.iso")));
    // The image itself opens; the broken record is met only when the folders are read.
    expectError([&] { grave::readDiscFiles(image); },
                {QStringLiteral("The root folder has a broken record in sector 18 at byte 2020")});
}

TEST_F(DiscFilesTest, ControlCharactersInNamesArePrintedEscaped) {
    // The escape character would let a name on a disc control the terminal it is printed on, here
    // by changing the colour.
    EXPECT_EQ(grave::printablePath(QStringLiteral("A\x1B[31mB.DAT")),
              QStringLiteral("A\\x1B[31mB.DAT"));
    // 0x9B is a control character above the ASCII range that terminals may also obey. The
    // backslash is escaped as well, so a name that really contains the text \x0A cannot be
    // mistaken for one with a line feed.
    EXPECT_EQ(grave::printablePath(QString(QChar(0x9B)) + u'\\' + u'\n'),
              QStringLiteral("\\x9B\\x5C\\x0A"));
    EXPECT_EQ(grave::printablePath(QStringLiteral("DATA/SUB/MOVIE01.RGB")),
              QStringLiteral("DATA/SUB/MOVIE01.RGB"));
}

TEST_F(DiscFilesTest, DiscImagesAreRecognisedByTheirContent) {
    const QByteArray cue = readBytes(disc("mode2.cue"));
    // 2355200 bytes are exactly 1150 sectors of 2048, so a fitting length alone must not make this
    // an image.
    QByteArray archiveLike = patternBytes(2355200, 4);
    archiveLike[0] = 0;  // the sync's first byte, but not the rest of it
    struct Case {
        const char* name;
        QByteArray bytes;
        grave::DiscImageKind kind;
    };
    using Kind = grave::DiscImageKind;
    // The shortened cases show how little is needed: one whole sector for a raw track, and for a
    // cooked image 16 * 2048 + 7 bytes, which just include the descriptor's type, "CD001" and
    // version. The same mark one sector earlier does not count. A sheet needs a track as well as a
    // file, and a NUL byte rules it out as text.
    for (const Case& c : {
             Case{"raw track", readBytes(disc("mode2.bin")), Kind::RawSectors},
             Case{"raw track, its first sector only", readBytes(disc("mode1.bin")).left(2352),
                  Kind::RawSectors},
             Case{"cooked image", readBytes(disc("disc.iso")), Kind::IsoVolume},
             Case{"cooked image, its start", readBytes(disc("disc.iso")).left(16 * 2048 + 7),
                  Kind::IsoVolume},
             Case{"sheet", cue, Kind::CueSheet},
             Case{"sheet with a byte order mark and CR LF",
                  "\xEF\xBB\xBFREM GENRE Horror\r\nFILE \"a b.bin\" BINARY\r\n  TRACK 01 "
                  "MODE2/2352\r\n    INDEX 01 00:00:00\r\n",
                  Kind::CueSheet},
             Case{"archive-sized pattern", archiveLike, Kind::None},
             Case{"empty", QByteArray(), Kind::None},
             Case{"sheet without a track", "FILE \"a.bin\" BINARY\n", Kind::None},
             Case{"sheet with a NUL", cue + QByteArray(1, '\0'), Kind::None},
             Case{"text that starts otherwise", "Hello\n" + cue, Kind::None},
             Case{"CD001 one sector early", QByteArray(15 * 2048 + 1, '\0') + "CD001\x01",
                  Kind::None},
         }) {
        EXPECT_EQ(grave::recogniseDiscImage(c.bytes), c.kind) << c.name;
    }
}

// As files: a sheet is judged on its whole text (up to 1 MiB), however
// long; anything else by its start.
TEST_F(DiscFilesTest, DiscImageFilesAreRecognisedWhole) {
    const QByteArray cue = readBytes(disc("mode2.cue"));
    // Past the first 32 KiB that decide a raw or cooked image.
    QByteArray longSheet = cue;
    // The loop runs while the size is equal too, so the sheet ends up at least one byte longer
    // than the head. REM lines are comments, which leave the sheet's meaning unchanged.
    while (longSheet.size() <= grave::kDiscImageHeadBytes)
        longSheet += "REM padding the sheet well past its start\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        bool image;
    };
    // The two long sheets differ only in a NUL at the very end. Judged by the head alone they
    // would look the same, so the second is refused only if the whole text is read.
    for (const Case& c : {
             Case{"raw track", readBytes(disc("mode2.bin")), true},
             Case{"cooked image", readBytes(disc("disc.iso")), true},
             Case{"sheet", cue, true},
             Case{"sheet longer than the start", longSheet, true},
             Case{"long sheet with a NUL after the start", longSheet + QByteArray(1, '\0'), false},
             Case{"archive-sized pattern", patternBytes(2355200, 4), false},
             Case{"empty", QByteArray(), false},
         }) {
        writeBytes(path("candidate"), c.bytes);
        EXPECT_EQ(grave::isDiscImageFile(path("candidate")), c.image) << c.name;
    }
}

// A sheet with an audio track in a file of its own, in another folder.
class DiscSheetInsertTest : public DiscFilesTest {
  protected:
    void SetUp() override {
        // This override replaces the fixture's SetUp, which therefore has to be called by hand.
        DiscFilesTest::SetUp();
        // The folders come first, because writing a file does not create the folder it goes in.
        QDir(dir.path()).mkpath(QStringLiteral("audio"));
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        QFile::copy(disc("mode2.bin"), path("Track 01.bin"));
        // Four raw sectors of zeros, which as audio are silence.
        writeBytes(path("audio/Track 02.bin"), QByteArray(2352 * 4, '\0'));
        writeBytes(path("game.cue"), sheet);
    }
    // Both written by SetUp and used as the expected text after an insert. The CR LF line ends
    // matter, since the new sheet has to keep them.
    static inline const QByteArray sheet =
        "REM made by hand\r\nFILE \"Track 01.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 "
        "00:00:00\r\nFILE \"audio/Track 02.bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 01 "
        "00:00:00\r\n";
};

TEST_F(DiscSheetInsertTest, InsertWritesTheSheetOfTheNewImage) {
    const DiscImage image(path("game.cue"));
    const DiscFile zerad = grave::findDiscFile(image, QStringLiteral("ZERAD.PIX"));
    const QByteArray data = patternBytes(4000, 9);
    const grave::DiscInsertResult result =
        grave::insertDiscFile(image, zerad, data, path("out/new.bin"));
    // The sheet takes the output's folder and base name, with .cue in place of .bin.
    EXPECT_EQ(result.sheet, path("out/new.cue"));
    // Line for line the same, the data track naming the new image and the
    // audio track found from the new sheet's folder.
    EXPECT_EQ(readBytes(path("out/new.cue")),
              QByteArray("REM made by hand\r\nFILE \"new.bin\" BINARY\r\n  TRACK 01 "
                         "MODE2/2352\r\n    INDEX 01 00:00:00\r\nFILE \"../audio/Track 02.bin\" "
                         "BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n"));
    // Opening the new sheet shows that its file names resolve from its own folder, not from that
    // of the old sheet.
    const DiscImage copy(path("out/new.cue"));
    EXPECT_EQ(copy.trackPath(), QDir(path("out")).filePath(QStringLiteral("new.bin")));
    // value(1) gives an empty string if the list is too short, so a missing second file fails the
    // check without an index out of range.
    EXPECT_TRUE(QFile::exists(copy.sheetFiles().value(1)))
        << copy.sheetFiles().join(' ').toStdString();
    grave::extractDiscFile(copy, grave::findDiscFile(copy, QStringLiteral("ZERAD.PIX")),
                           path("back.pix"));
    EXPECT_EQ(readBytes(path("back.pix")), data);
    // The input is never changed.
    EXPECT_EQ(readBytes(path("game.cue")), sheet);
    EXPECT_EQ(readBytes(path("Track 01.bin")), readBytes(disc("mode2.bin")));
}

TEST_F(DiscSheetInsertTest, ASheetThatWouldReplaceAnInputWritesNothing) {
    const DiscImage image(path("game.cue"));
    const DiscFile zerad = grave::findDiscFile(image, QStringLiteral("ZERAD.PIX"));
    // game.bin's sheet would be game.cue; new.cue would be the track and its sheet at once.
    expectError([&] { grave::insertDiscFile(image, zerad, QByteArray(10, 'x'), path("game.bin")); },
                {QStringLiteral("game.cue"), QStringLiteral("is the image itself")});
    expectError([&] { grave::insertDiscFile(image, zerad, QByteArray(10, 'x'), path("new.cue")); },
                {QStringLiteral("name it .bin")});
    EXPECT_EQ(readBytes(path("game.cue")), sheet);
    QStringList left = leftInDir();
    // Folder order is not relied on. The sort is case-sensitive, which puts "Track 01.bin" before
    // the lower-case names.
    left.sort();
    // Exactly what SetUp made: no track, sheet or temporary file was added by either refused
    // insert.
    EXPECT_EQ(left, (QStringList{"Track 01.bin", "audio", "game.cue", "out"}));
    EXPECT_TRUE(QDir(path("out")).isEmpty());
}

}  // namespace
