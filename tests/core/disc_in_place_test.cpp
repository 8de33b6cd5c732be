#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>

#include "disc_files.h"
#include "disc_fixture.h"
#include "disc_image.h"
#include "disc_journal.h"
#include "error.h"
#include "iso9660_tree.h"
#include "stored_file.h"
#include "test_support.h"

namespace {

using grave::DiscFile;
using grave::DiscImage;
using grave::SectorJournal;
using grave::StoredFileKind;
using grave::test::firstBadSector;
using grave::test::patternBytes;
using grave::test::readBytes;
using grave::test::testDiscFiles;
using grave::test::writeBytes;

class DiscInPlaceTest : public grave::test::WrittenDiscTest<DiscInPlaceTest> {
  public:
    static constexpr const char* kCopied[] = {"disc.iso", "mode1.bin", "mode2.bin", "mode2.cue"};
    // A second archive and a strip, for the lookups by name.
    static std::map<QString, QByteArray> discFiles() {
        auto files = testDiscFiles();
        files[QStringLiteral("DATA/SUB/DEMO.RGB")] = patternBytes(3 * 960 + 5, 4);
        return files;
    }

  protected:
    static void SetUpTestSuite() {
        WrittenDiscTest::SetUpTestSuite();
        auto files = discFiles();
        files[QStringLiteral("DATA/ZERAD.PIX")] = patternBytes(100, 5);
        twoArchives = new QTemporaryDir;
        madeTwo = grave::test::makeTestDiscOf(twoArchives->path(), files, &problemTwo);
    }
    static void TearDownTestSuite() {
        WrittenDiscTest::TearDownTestSuite();
        delete twoArchives;
        twoArchives = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(madeTwo) << problemTwo.toStdString();
        WrittenDiscTest::SetUp();
    }

    static inline QTemporaryDir* twoArchives = nullptr;
    static inline bool madeTwo = false;
    static inline QString problemTwo;
};

// The new content of ZERAD.PIX: the same size, its middle sector changed,
// its first and last left as they are.
QByteArray changedArchive() {
    QByteArray bytes = testDiscFiles().at(QStringLiteral("ZERAD.PIX"));
    for (int i = 2048; i < 4096; ++i) bytes[i] = char(~bytes[i]);
    return bytes;
}

TEST_F(DiscInPlaceTest, ReadsTheFileAndARangeOfIt) {
    for (const char* name : {"disc.iso", "mode1.bin", "mode2.cue"}) {
        const DiscImage image(path(name));
        const DiscFile file = grave::findDiscFile(image, QStringLiteral("data/sub/movie01.rgb;1"));
        const QByteArray whole = testDiscFiles().at(QStringLiteral("DATA/SUB/MOVIE01.RGB"));
        EXPECT_EQ(grave::readDiscFile(image, file), whole) << name;
        EXPECT_EQ(grave::readDiscFile(image, file, 2040, 20), whole.mid(2040, 20)) << name;
        EXPECT_EQ(grave::readDiscFile(image, file, 8990, 100), whole.mid(8990)) << name;
    }
}

TEST_F(DiscInPlaceTest, WritesTheImageAsAnInsertIntoACopyWould) {
    for (const char* name : {"disc.iso", "mode1.bin", "mode2.cue"}) {
        const QString image = path(name);
        const QString copy = dir.filePath(QStringLiteral("copy.bin"));
        {
            const DiscImage disc(image);
            const DiscFile file = grave::findDiscFile(disc, QStringLiteral("ZERAD.PIX"));
            grave::insertDiscFile(disc, file, changedArchive(), copy);
        }
        const DiscImage disc(image);
        const DiscFile file = grave::findDiscFile(disc, QStringLiteral("ZERAD.PIX"));
        // Only the sector whose bytes change is written.
        EXPECT_EQ(grave::writeDiscFileInPlace(disc, file, changedArchive()), 1) << name;
        EXPECT_EQ(readBytes(disc.trackPath()), readBytes(copy)) << name;
        EXPECT_FALSE(QFileInfo::exists(SectorJournal::PathFor(disc.trackPath()))) << name;
        if (disc.isRaw()) {
            EXPECT_EQ(firstBadSector(readBytes(disc.trackPath())), -1) << name;
        }
        // The same bytes again change no sector.
        EXPECT_EQ(grave::writeDiscFileInPlace(disc, file, changedArchive()), 0) << name;
        QFile::remove(copy);
        QFile::remove(dir.filePath(QStringLiteral("copy.cue")));
    }
}

// The write changes the sectors whose data changes and nothing else: a
// sector it leaves keeps its bytes, even codes that were already wrong.
TEST_F(DiscInPlaceTest, LeavesASectorWhoseDataStaysAsItIs) {
    const QString track = path("mode1.bin");
    qint64 first = 0;
    {
        const DiscImage disc(track);
        first = grave::findDiscFile(disc, QStringLiteral("ZERAD.PIX")).extent;
    }
    QByteArray damaged = readBytes(track);
    damaged[first * 2352 + 2064] = char(damaged[first * 2352 + 2064] ^ 0x01);  // its EDC
    writeBytes(track, damaged);

    const DiscImage disc(track);
    const DiscFile file = grave::findDiscFile(disc, QStringLiteral("ZERAD.PIX"));
    EXPECT_EQ(grave::writeDiscFileInPlace(disc, file, changedArchive()), 1);
    const QByteArray after = readBytes(track);
    EXPECT_EQ(after.mid(first * 2352, 2352), damaged.mid(first * 2352, 2352));
    EXPECT_EQ(firstBadSector(after), first);
    EXPECT_EQ(grave::readDiscFile(disc, file), changedArchive());
}

TEST_F(DiscInPlaceTest, RefusesAnotherSizeAndForm2Files) {
    const QByteArray before = readBytes(path("mode2.bin"));
    const DiscImage disc(path("mode2.cue"));
    const DiscFile archive = grave::findDiscFile(disc, QStringLiteral("ZERAD.PIX"));
    EXPECT_THROW(grave::writeDiscFileInPlace(disc, archive, changedArchive() + "x"), grave::Error);
    EXPECT_THROW(grave::writeDiscFileInPlace(disc, archive, changedArchive().chopped(1)),
                 grave::Error);
    const DiscFile music = grave::findDiscFile(disc, QStringLiteral("XA/MUSIC.XA"));
    EXPECT_THROW(grave::writeDiscFileInPlace(disc, music, QByteArray(music.size, 'x')),
                 grave::Error);
    EXPECT_EQ(readBytes(path("mode2.bin")), before);
    EXPECT_FALSE(QFileInfo::exists(SectorJournal::PathFor(path("mode2.bin"))));
}

// A writer killed at each step of its write: after the next open the file
// is whole, as it was (the journal is replayed) or as written, and every
// sector is sound.
struct KillPoint {
    const char* step;
    int nth;  // the nth time the step is passed
};
const char* killStep = nullptr;
int killCount = 0;
void killAt(const char* step) {
    if (std::strcmp(step, killStep) == 0 && --killCount == 0) ::raise(SIGKILL);
}

TEST_F(DiscInPlaceTest, AWriterKilledAtAnyStepLeavesTheFileOldAndEverySectorSound) {
    // Every sector of the archive changes, so that there are several writes.
    QByteArray fresh = testDiscFiles().at(QStringLiteral("ZERAD.PIX"));
    for (char& c : fresh) c = char(~c);
    const QByteArray old = testDiscFiles().at(QStringLiteral("ZERAD.PIX"));
    const KillPoint points[] = {{"journal-written", 1}, {"journal-synced", 1},
                                {"sector-written", 1},  {"sector-written", 2},
                                {"sector-written", 3},  {"sectors-synced", 1}};
    for (const char* name : {"mode1.bin", "mode2.cue", "disc.iso"}) {
        for (const KillPoint& point : points) {
            const QString image = path(name);
            const QString track = DiscImage(image).trackPath();
            const QByteArray trackBefore = readBytes(track);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                killStep = point.step;
                killCount = point.nth;
                grave::detail::setJournalStepHook(killAt);
                try {
                    const DiscImage disc(image);
                    grave::writeDiscFileInPlace(
                        disc, grave::findDiscFile(disc, QStringLiteral("ZERAD.PIX")), fresh);
                } catch (...) {
                    ::_exit(3);
                }
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << name << " " << point.step << " " << point.nth << " status " << status;
            ASSERT_TRUE(QFileInfo::exists(SectorJournal::PathFor(track))) << point.step;

            const grave::StoredFile stored =
                grave::locateStoredFile(image, StoredFileKind::PageArchive);
            EXPECT_EQ(stored.Read(), old) << name << " " << point.step << " " << point.nth;
            EXPECT_EQ(readBytes(track), trackBefore) << name << " " << point.step;
            EXPECT_FALSE(QFileInfo::exists(SectorJournal::PathFor(track))) << point.step;
            if (DiscImage(image).isRaw()) {
                EXPECT_EQ(firstBadSector(readBytes(track)), -1);
            }
        }
        // Undisturbed, the same write goes through.
        const DiscImage disc(path(name));
        grave::writeDiscFileInPlace(disc, grave::findDiscFile(disc, QStringLiteral("ZERAD.PIX")),
                                    fresh);
        EXPECT_EQ(grave::locateStoredFile(path(name), StoredFileKind::PageArchive).Read(), fresh);
    }
}

TEST_F(DiscInPlaceTest, ATornJournalIsRemovedWithoutTouchingTheImage) {
    const QString track = path("mode1.bin");
    const QByteArray before = readBytes(track);
    {
        // A whole journal, cut short as by a crash before its sync.
        SectorJournal journal(track);
        const QByteArray junk(2352, 'j');
        journal.Keep(20 * 2352, reinterpret_cast<const std::uint8_t*>(junk.constData()), 2352);
        QFile file(track);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        journal.Commit(file.handle());
    }
    const QString journalPath = SectorJournal::PathFor(track);
    QByteArray bytes = readBytes(journalPath);
    writeBytes(journalPath, bytes.left(bytes.size() - 10));
    EXPECT_FALSE(SectorJournal::Replay(track));
    EXPECT_FALSE(QFileInfo::exists(journalPath));
    EXPECT_EQ(readBytes(track), before);

    // Whole, it is replayed: the junk it holds goes in.
    writeBytes(journalPath, bytes);
    const DiscImage reopened(track);
    EXPECT_FALSE(QFileInfo::exists(journalPath));
    EXPECT_EQ(readBytes(track).mid(20 * 2352, 2352), QByteArray(2352, 'j'));
}

TEST_F(DiscInPlaceTest, AJournalOfAnotherImageIsLeftAndRefused) {
    const QString track = path("mode1.bin");
    {
        SectorJournal journal(track);
        const QByteArray junk(2352, 'j');
        journal.Keep(20 * 2352, reinterpret_cast<const std::uint8_t*>(junk.constData()), 2352);
        QFile file(path("mode2.bin"));  // another identity
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        journal.Commit(file.handle());
    }
    const QByteArray before = readBytes(track);
    try {
        const DiscImage image(track);
        ADD_FAILURE() << "opened";
    } catch (const grave::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("belongs to another image")))
            << e.message().toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(SectorJournal::PathFor(track)));
    EXPECT_EQ(readBytes(track), before);
}

// What locateStoredFile makes of each form of name.
TEST_F(DiscInPlaceTest, LocatesPlainFilesImagesAndPathsInThem) {
    const QByteArray archive = testDiscFiles().at(QStringLiteral("ZERAD.PIX"));
    struct Case {
        QString argument;
        bool inImage;
        QString name;
    };
    writeBytes(path("plain:ZERAD.PIX"), "plain");
    // Text that starts as a sheet but is longer than any sheet.
    QByteArray longText = readBytes(path("mode2.cue"));
    while (longText.size() <= (1 << 20)) longText += "REM a remark that makes the text long\n";
    writeBytes(path("long.cue"), longText);
    const Case cases[] = {
        {path("mode2.cue"), true, path("mode2.cue") + QStringLiteral(":ZERAD.PIX")},
        {path("mode1.bin"), true, path("mode1.bin") + QStringLiteral(":ZERAD.PIX")},
        {path("disc.iso") + QStringLiteral(":zerad.pix;1"), true,
         path("disc.iso") + QStringLiteral(":ZERAD.PIX")},
        // Not an image before the colon: a plain file, as given.
        {path("plain:ZERAD.PIX"), false, path("plain:ZERAD.PIX")},
        {path("missing.cue:ZERAD.PIX"), false, path("missing.cue:ZERAD.PIX")},
        {path("long.cue"), false, path("long.cue")},
    };
    for (const Case& c : cases) {
        const grave::StoredFile stored =
            grave::locateStoredFile(c.argument, StoredFileKind::PageArchive);
        EXPECT_EQ(stored.IsInImage(), c.inImage) << c.argument.toStdString();
        EXPECT_EQ(stored.Name(), c.name);
        if (c.inImage) {
            EXPECT_EQ(stored.Read(), archive);
            EXPECT_EQ(stored.Size(), archive.size());
            EXPECT_EQ(stored.ReadRange(2047, 3), archive.mid(2047, 3));
            // The name it gives finds it again.
            EXPECT_EQ(grave::locateStoredFile(stored.Name(), StoredFileKind::PageArchive).Name(),
                      stored.Name());
        }
    }
    const grave::StoredFile cue =
        grave::locateStoredFile(path("mode2.cue"), StoredFileKind::PageArchive);
    EXPECT_EQ(cue.TitleName(), QStringLiteral("mode2.cue: ZERAD.PIX"));
    EXPECT_EQ(cue.LockPath(), DiscImage(path("mode2.cue")).trackPath());
    EXPECT_EQ(cue.BackupFolder(), QFileInfo(path("mode2.cue")).canonicalFilePath() + ".backup");
}

TEST_F(DiscInPlaceTest, RefusesTwoArchivesAndAnImageAloneForAStrip) {
    const QString image = twoArchives->filePath(QStringLiteral("mode2.cue"));
    try {
        grave::locateStoredFile(image, StoredFileKind::PageArchive);
        ADD_FAILURE() << "no error";
    } catch (const grave::Error& e) {
        EXPECT_TRUE(e.message().contains(image + QStringLiteral(":ZERAD.PIX")) &&
                    e.message().contains(image + QStringLiteral(":DATA/ZERAD.PIX")) &&
                    e.message().contains(QStringLiteral("IMAGE:PATH")))
            << e.message().toStdString();
    }
    EXPECT_EQ(grave::locateStoredFile(image + QStringLiteral(":data/zerad.pix"),
                                      StoredFileKind::PageArchive)
                  .Read(),
              patternBytes(100, 5));

    EXPECT_EQ(grave::stripsInImage(image), QStringList({QStringLiteral("DATA/SUB/DEMO.RGB"),
                                                        QStringLiteral("DATA/SUB/MOVIE01.RGB")}));
    try {
        grave::locateStoredFile(image, StoredFileKind::SubtitleStrip);
        ADD_FAILURE() << "no error";
    } catch (const grave::Error& e) {
        EXPECT_TRUE(e.message().contains(image + QStringLiteral(":DATA/SUB/DEMO.RGB")))
            << e.message().toStdString();
    }
    EXPECT_TRUE(grave::stripsInImage(image + QStringLiteral(":DATA/SUB/DEMO.RGB")).isEmpty());
}

}  // namespace
