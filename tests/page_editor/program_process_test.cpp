// Glyphane and Framewick run as the programs they are, in processes of their
// own: their command lines, exit codes and what a signal does to them.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "page_archive.h"
#include "page_text_store.h"
#include "process_runner.h"
#include "test_fixtures.h"
#include "test_support.h"

namespace {

using grave::test::readBytes;
using grave::test::writeBytes;

using Outcome = grave::test::ProcessOutcome;

QProcessEnvironment offscreen() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

Outcome run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment = offscreen()) {
    return grave::test::runProcess(program, arguments, environment);
}

// Whether process `pid` has a handler of its own for SIGTERM yet, which
// Linux shows in the process's status.
bool catchesSigterm(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask >> (SIGTERM - 1) & 1);
        }
    return false;
}

struct ProgramCase {
    const char* name;
    const char* path;
    const char* usage;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramCommandLineTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramCommandLineTest, HelpAndVersionAnswerEvenWithoutADisplay) {
    // A platform that cannot start here: answering must not need one.
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    noDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    noDisplay.remove(QStringLiteral("DISPLAY"));
    noDisplay.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const QString program = QString::fromLocal8Bit(GetParam().path);
    const Outcome help = run(program, {QStringLiteral("--help")}, noDisplay);
    EXPECT_FALSE(help.crashed);
    EXPECT_EQ(help.code, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith(QString::fromLatin1(GetParam().usage)))
        << help.out.toStdString();

    const Outcome version = run(program, {QStringLiteral("--version")}, noDisplay);
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, QStringLiteral("%1 " GRAVE_VERSION_STRING "\n").arg(GetParam().name));
}

TEST_P(ProgramCommandLineTest, WrongOptionIsNamedWithExitCodeTwoAndNoWindow) {
    const Outcome wrong = run(QString::fromLocal8Bit(GetParam().path), {QStringLiteral("--bogus")});
    EXPECT_FALSE(wrong.crashed);
    EXPECT_EQ(wrong.code, 2);
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("unknown option '--bogus'")))
        << wrong.err.toStdString();
    EXPECT_TRUE(wrong.out.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramCommandLineTest,
    ::testing::Values(ProgramCase{"Glyphane", GLYPHANE_PATH, "Usage: Glyphane [ARCHIVE]\n"},
                      ProgramCase{"Framewick", FRAMEWICK_PATH, "Usage: Framewick [STRIP]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Glyphane in a program folder of its own: its folder is where it reads
// its font and keeps text.txt.
class GlyphaneProcessTest : public grave::test::TempFolderTest {
  protected:
    GlyphaneProcessTest() {
        program = dir.filePath(QStringLiteral("Glyphane"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(GLYPHANE_PATH), program));
        QFile::setPermissions(
            program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        archive = dir.filePath(QStringLiteral("ZERAD.PIX"));
        writeBytes(archive, QByteArray(grave::kPageArchiveSize, '\0'));
    }
    void writeFont() const {
        QDir(dir.path()).mkpath(QStringLiteral("font"));
        grave::test::paletteGlyph(5, 0).SaveToFile(dir.filePath(QStringLiteral("font/a.bmp")));
        writeBytes(dir.filePath(QStringLiteral("font/font.txt")), "A = a.bmp\r\n");
    }
    // Sends SIGTERM once the program watches for it, again every few
    // seconds until it ends.
    Outcome terminate(QProcess& process) {
        for (int i = 0; i < 600 && !catchesSigterm(process.processId()); ++i)
            process.waitForFinished(100);
        for (int i = 0; i < 10 && process.state() != QProcess::NotRunning; ++i) {
            ::kill(pid_t(process.processId()), SIGTERM);
            process.waitForFinished(3000);
        }
        return grave::test::outcomeOf(process, process.state() == QProcess::NotRunning);
    }

    QString program, archive;
};

TEST_F(GlyphaneProcessTest, MissingFontTableEndsWithANonZeroExitCode) {
    QProcess process;
    process.setProcessEnvironment(offscreen());
    process.start(program, {archive});
    ASSERT_TRUE(process.waitForStarted());
    // The message box waits for its OK; a signal stands in for it.
    const Outcome ended = terminate(process);
    EXPECT_FALSE(ended.crashed) << ended.err.toStdString();
    EXPECT_EQ(ended.code, 1);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("text.txt"))));
}

TEST_F(GlyphaneProcessTest, SigtermWritesTheTextsAndEndsCleanly) {
    writeFont();
    const QString lock = path(QStringLiteral("text.txt.lock"));
    QProcess process;
    process.setProcessEnvironment(offscreen());
    process.start(program, {archive});
    ASSERT_TRUE(process.waitForStarted());
    // The lock shows that start-up got as far as text.txt.
    for (int i = 0; i < 300 && !QFileInfo::exists(lock); ++i) process.waitForFinished(100);
    ASSERT_TRUE(QFileInfo::exists(lock)) << process.readAllStandardError().toStdString();

    const Outcome ended = terminate(process);
    EXPECT_FALSE(ended.crashed) << ended.err.toStdString();
    EXPECT_EQ(ended.code, 0);
    EXPECT_EQ(readBytes(path(QStringLiteral("text.txt"))),
              grave::encodeTextFile(grave::PageTexts{}));
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_EQ(readBytes(archive), QByteArray(grave::kPageArchiveSize, '\0'));
}

}  // namespace
