// Every writer of the core under every write fault: the user sees the path
// and the reason, and the file on disk, its folder included, stays exactly
// as it was. (The writers only read what they write, so what the program
// keeps in memory cannot change.)
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "bitmap32.h"
#include "bmp_file.h"
#include "file_io.h"
#include "page_archive.h"
#include "page_archive_fixture.h"
#include "page_text_store.h"
#include "png_file.h"
#include "qxPrefs.h"
#include "subtitle_strip.h"
#include "test_support.h"
#include "tim_file.h"
#include "write_faults.h"

namespace {

using grave::test::WriteFault;

struct Writer {
    const char* name;
    // Writes to `path`, which may throw.
    std::function<void(const QString& path)> write;
    // The bytes that write puts on disk, by the encoder alone.
    std::function<QByteArray()> bytes;
};
void PrintTo(const Writer& w, std::ostream* os) {
    *os << w.name;
}

grave::PageTexts sampleTexts() {
    grave::PageTexts texts;
    texts[0] = QStringList{QStringLiteral("line"), QString()};
    texts[91] = QStringList{QString::fromUtf16(u"\u0416")};
    return texts;
}

// Page 3 of the test archive, blanked with its palette entry 7.
grave::PageArchive changedArchive() {
    grave::PageArchive archive = grave::PageArchive::FromBytes(grave::test::makeArchiveBytes());
    TBitmap32 blank(256, 192);
    blank.Clear(archive.Palette(3)[7]);
    archive.EncodePage(blank, 3, archive.Palette(3));
    return archive;
}

const std::vector<Writer>& writers() {
    static const std::vector<Writer> list = {
        {"Bmp", [](const QString& path) { grave::test::patternBitmap(16, 8).SaveToFile(path); },
         [] { return grave::encodeBmp(grave::test::patternBitmap(16, 8)); }},
        {"Png",
         [](const QString& path) { grave::savePngFile(grave::test::patternBitmap(16, 8), path); },
         [] { return grave::encodePng(grave::test::patternBitmap(16, 8)); }},
        {"PageArchive", [](const QString& path) { changedArchive().Save(path); },
         [] { return changedArchive().Bytes(); }},
        {"TimExport",
         [](const QString& path) {
             grave::exportTimFile(grave::PageArchive::FromBytes(grave::test::makeArchiveBytes()), 5,
                                  path);
         },
         [] {
             return grave::encodeTim(grave::PageArchive::FromBytes(grave::test::makeArchiveBytes()),
                                     5);
         }},
        {"SubtitleStrip",
         [](const QString& path) { grave::saveSubsFile(grave::test::patternBitmap(320, 4), path); },
         [] { return grave::encodeSubs(grave::test::patternBitmap(320, 4)); }},
        {"SaveText", [](const QString& path) { grave::SaveText(sampleTexts(), path); },
         [] { return grave::encodeTextFile(sampleTexts()); }},
        {"SavePrefsUtf8",
         [](const QString& path) {
             QTemporaryDir source;
             const QString in = source.filePath(QStringLiteral("in.txt"));
             grave::test::writeBytes(in, "key = value\n");
             TQXPrefs(in, true).SavePrefs(path);
         },
         [] { return QByteArray("\xEF\xBB\xBFkey = value\r\n"); }},
        {"SavePrefsLocale",
         [](const QString& path) {
             TQXPrefs(QStringList{QStringLiteral("key = value"), QStringLiteral("b = 2")})
                 .SavePrefs(path);
         },
         [] { return QByteArray("key = value\r\nb = 2\r\n"); }},
    };
    return list;
}

// Every name in a folder, hidden ones included.
QStringList everyEntry(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

class WriteFaultTableTest : public ::testing::TestWithParam<std::tuple<Writer, WriteFault>> {};

TEST_P(WriteFaultTableTest, ReportsThePathAndReasonAndChangesNothingOnDisk) {
    const auto& [writer, fault] = GetParam();
    QTemporaryDir dir;
    const QByteArray old("the file as the user left it\r\n");
    const QString path = fault.prepare(dir, old);
    const QString folder = QFileInfo(path).absolutePath();
    const QStringList entries = everyEntry(folder);
    const QFileInfo before(path);
    const bool existed = before.isFile();

    const QString message = grave::test::writeUnderFault(fault, [&] { writer.write(path); });

    EXPECT_EQ(message, grave::cannotCreateMessage(path, QString::fromUtf8(fault.reason)));
    const QFileInfo after(path);
    EXPECT_EQ(after.exists(), before.exists());
    EXPECT_EQ(after.isFile(), existed);
    if (existed) {
        EXPECT_EQ(grave::test::readBytes(path), old);
        EXPECT_EQ(after.permissions(), before.permissions());
        EXPECT_EQ(after.lastModified(), before.lastModified());
    }
    EXPECT_EQ(everyEntry(folder), entries) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, WriteFaultTableTest,
                         ::testing::Combine(::testing::ValuesIn(writers()),
                                            ::testing::ValuesIn(grave::test::writeFaults())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The same writers without a fault replace the file with what their encoder
// makes, keeping its permissions, and leave nothing beside it: the table's
// faults are what makes them fail.
TEST(WriteFaultTableTest, EveryWriterWritesItsBytesWithoutAFault) {
    ASSERT_NE(changedArchive().Bytes(), grave::test::makeArchiveBytes()) << "nothing changed";
    for (const Writer& writer : writers()) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("target"));
        grave::test::writeBytes(path, "old");
        const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QFile::setPermissions(path, permissions);
        writer.write(path);
        EXPECT_EQ(grave::test::readBytes(path), writer.bytes()) << writer.name;
        EXPECT_EQ(QFile::permissions(path) & 0x7077, permissions) << writer.name;
        EXPECT_EQ(everyEntry(dir.path()), QStringList{QStringLiteral("target")}) << writer.name;
    }
}

}  // namespace
