// The text file and the preference file under every write fault: the user
// sees the path and the system's reason, the file on disk keeps every old
// byte, and what is in memory stays as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "page_text_store.h"
#include "qxPrefs.h"
#include "test_support.h"
#include "write_faults.h"

namespace {

using grave::test::WriteFault;

// The name ends up in the generated test name. The function gets nothing but the target path and
// must let the write's exception out, since the test judges the message it carries.
struct TextWriter {
    const char* name;
    std::function<void(const QString& path)> write;
};

void PrintTo(const TextWriter& w, std::ostream* os) {
    *os << w.name;
}

// Built afresh on each call, so a second call can serve as the expected value after a failed save.
// Pages 0 and 91 leave a gap between them, and the texts include an empty line and a non-Latin
// letter.
grave::PageTexts sampleTexts() {
    grave::PageTexts texts;
    texts[0] = QStringList{QStringLiteral("line"), QString()};
    texts[91] = QStringList{QString::fromUtf16(u"\u0416")};
    return texts;
}

const std::vector<TextWriter>& textWriters() {
    static const std::vector<TextWriter> list = {
        {"SaveText",
         [](const QString& path) {
             grave::PageTexts texts = sampleTexts();
             try {
                 grave::SaveText(texts, path);
             } catch (...) {
                 // Compares with a new sample after the failure, then rethrows; swallowing the
                 // exception here would hide the message from the test.
                 EXPECT_EQ(texts, sampleTexts());
                 throw;
             }
         }},
        {"SavePrefsUtf8",
         [](const QString& path) {
             // The input sits in a directory of its own, because the test counts the files beside
             // the target and in.txt would upset that count.
             QTemporaryDir source;
             const QString in = source.filePath(QStringLiteral("in.txt"));
             grave::test::writeBytes(in, "key = value\n");
             const TQXPrefs prefs(in, true);
             prefs.SavePrefs(path);
         }},
        {"SavePrefsLocale",
         [](const QString& path) {
             TQXPrefs prefs(QStringList{QStringLiteral("key = value"), QStringLiteral("b = 2")});
             try {
                 prefs.SavePrefs(path);
             } catch (...) {
                 EXPECT_EQ(prefs.GetValue(QStringLiteral("key")), QStringLiteral("value"));
                 throw;
             }
         }},
    };
    return list;
}

class TextWriteFaultTest : public ::testing::TestWithParam<std::tuple<TextWriter, WriteFault>> {};

TEST_P(TextWriteFaultTest, ReportsThePathAndReasonAndChangesNoByteOnDisk) {
    const auto& [writer, fault] = GetParam();
    QTemporaryDir dir;
    const QByteArray old("\xEF\xBB\xBF#0\r\nthe texts as the user left them\r\n");
    const QString path = fault.prepare(dir, old);
    // Must be taken before the write: it decides whether the old bytes or the absence of a file is
    // expected afterwards.
    const bool existed = QFileInfo(path).isFile();

    const QString message = grave::test::writeUnderFault(fault, [&] { writer.write(path); });

    const QString prefix = QStringLiteral("Cannot create file \"") + path + QStringLiteral("\". ");
    EXPECT_TRUE(message.startsWith(prefix)) << message.toStdString();
    // The prefix alone would pass the check above, so the message must also be longer than it.
    EXPECT_GT(message.size(), prefix.size()) << "no reason given";
    if (existed)
        EXPECT_EQ(grave::test::readBytes(path), old);
    else
        EXPECT_FALSE(QFileInfo(path).isFile());
    // Hidden files are counted too, so a leftover with a dotted name is noticed. Subdirectories
    // are not counted.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(),
              existed ? 1 : 0)
        << "a temporary file was left behind";
}

// Runs each writer under each fault. The joined names, such as SaveText_ plus the fault's name,
// must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Table, TextWriteFaultTest,
                         ::testing::Combine(::testing::ValuesIn(textWriters()),
                                            ::testing::ValuesIn(grave::test::writeFaults())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
