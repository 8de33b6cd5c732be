// Every writer of the core under every write fault: the user sees the path
// and the system's reason, the file on disk keeps every old byte, and the
// change stays in memory where the program keeps it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "bitmap32.h"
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
    // Makes a change, writes it to `path` (which may throw) and returns a
    // check of the state in memory afterwards.
    std::function<std::function<void()>(const QString& path)> write;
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

const std::vector<Writer>& writers() {
    static const std::vector<Writer> list = {
        {"Bmp",
         [](const QString& path) {
             auto bitmap = std::make_shared<TBitmap32>(grave::test::patternBitmap(16, 8));
             const TBitmap32 copy = *bitmap;
             try {
                 bitmap->SaveToFile(path);
             } catch (...) {
                 EXPECT_EQ(*bitmap, copy);
                 throw;
             }
             return std::function<void()>();
         }},
        {"Png",
         [](const QString& path) {
             grave::savePngFile(grave::test::patternBitmap(16, 8), path);
             return std::function<void()>();
         }},
        {"PageArchive",
         [](const QString& path) {
             static const QByteArray original = grave::test::makeArchiveBytes();
             auto archive =
                 std::make_shared<grave::PageArchive>(grave::PageArchive::FromBytes(original));
             TBitmap32 blank(256, 192);
             blank.Clear(archive->Palette(3)[7]);
             archive->EncodePage(blank, 3, archive->Palette(3));
             const QByteArray changed = archive->Bytes();
             std::function<void()> check = [archive, changed] {
                 // The change is kept for the next save.
                 EXPECT_EQ(archive->Bytes(), changed);
                 EXPECT_NE(archive->Bytes(), original);
             };
             try {
                 archive->Save(path);
             } catch (...) {
                 check();
                 throw;
             }
             return check;
         }},
        {"TimExport",
         [](const QString& path) {
             static const QByteArray original = grave::test::makeArchiveBytes();
             const grave::PageArchive archive = grave::PageArchive::FromBytes(original);
             grave::exportTimFile(archive, 5, path);
             return std::function<void()>();
         }},
        {"SubtitleStrip",
         [](const QString& path) {
             grave::saveSubsFile(grave::test::patternBitmap(320, 4), path);
             return std::function<void()>();
         }},
        {"SaveText",
         [](const QString& path) -> std::function<void()> {
             grave::PageTexts texts = sampleTexts();
             try {
                 grave::SaveText(texts, path);
             } catch (...) {
                 EXPECT_EQ(texts, sampleTexts());
                 throw;
             }
             return {};
         }},
        {"SavePrefsUtf8",
         [](const QString& path) -> std::function<void()> {
             QTemporaryDir source;
             const QString in = source.filePath(QStringLiteral("in.txt"));
             grave::test::writeBytes(in, "key = value\n");
             const TQXPrefs prefs(in, true);
             prefs.SavePrefs(path);
             return {};
         }},
        {"SavePrefsLocale",
         [](const QString& path) -> std::function<void()> {
             TQXPrefs prefs(QStringList{QStringLiteral("key = value"), QStringLiteral("b = 2")});
             try {
                 prefs.SavePrefs(path);
             } catch (...) {
                 EXPECT_EQ(prefs.GetValue(QStringLiteral("key")), QStringLiteral("value"));
                 throw;
             }
             return {};
         }},
    };
    return list;
}

class WriteFaultTableTest : public ::testing::TestWithParam<std::tuple<Writer, WriteFault>> {};

TEST_P(WriteFaultTableTest, ReportsThePathAndReasonAndChangesNoByteOnDisk) {
    const auto& [writer, fault] = GetParam();
    QTemporaryDir dir;
    const QByteArray old("the file as the user left it\r\n");
    const QString path = fault.prepare(dir, old);
    const bool existed = QFileInfo(path).isFile();

    const QString message = grave::test::writeUnderFault(fault, [&] { writer.write(path); });

    const QString prefix = QStringLiteral("Cannot create file \"") + path + QStringLiteral("\". ");
    EXPECT_TRUE(message.startsWith(prefix)) << message.toStdString();
    EXPECT_GT(message.size(), prefix.size()) << "no reason given";
    if (existed) {
        EXPECT_EQ(grave::test::readBytes(path), old);
    } else {
        EXPECT_FALSE(QFileInfo(path).isFile());
    }
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(),
              existed ? 1 : 0)
        << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, WriteFaultTableTest,
                         ::testing::Combine(::testing::ValuesIn(writers()),
                                            ::testing::ValuesIn(grave::test::writeFaults())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The same writers without a fault write the file: the table's faults are
// what makes them fail.
TEST(WriteFaultTableTest, EveryWriterWritesWithoutAFault) {
    for (const Writer& writer : writers()) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("target"));
        grave::test::writeBytes(path, "old");
        const std::function<void()> check = writer.write(path);
        if (check) check();
        EXPECT_NE(grave::test::readBytes(path), QByteArray("old")) << writer.name;
    }
}

}  // namespace
