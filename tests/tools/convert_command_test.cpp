#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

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

TEST(ConvertCommandTest, RefusesACutShortPictureAndWritesNothing) {
    QTemporaryDir dir;
    for (const char* name : {"rgb24", "pal8", "rle8", "argb32_v5_bitfields"}) {
        SCOPED_TRACE(name);
        const QString in = dir.filePath(QStringLiteral("%1.bmp").arg(QLatin1String(name)));
        const QByteArray whole = readBytes(dataPath(QStringLiteral("bmp/%1.bmp").arg(name)));
        grave::test::writeBytes(in, whole.left(whole.size() / 2));
        const QString out = dir.filePath(QStringLiteral("out.bmp"));
        const RunResult r = runTool({"convert", in, out});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(
            r.err,
            QStringLiteral("gravetool: The picture \"%1\" ends before its last row\n").arg(in));
        EXPECT_FALSE(QFile::exists(out));
    }
}

// Memory running out is a failure like any other: a message and exit code 1,
// not an abort. Run in a child process whose address space is capped just
// above what it already uses, so that reading the picture cannot fit.
TEST(ConvertCommandTest, RunningOutOfMemoryIsAFailureWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves the address space a cap would take";
#else
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("big.bmp"));
    const QString out = dir.filePath(QStringLiteral("out.bmp"));
    grave::test::writeBytes(in, grave::encodeBmp(TBitmap32(2048, 1024)));
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlimit cap{rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (4 << 20),
                         RLIM_INFINITY};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(3);
        const RunResult r = runTool({"convert", in, out});
        const QByteArray report = QByteArray::number(r.code) + ' ' + r.err.toUtf8();
        if (::write(pipeFds[1], report.constData(), std::size_t(report.size())) < 0) ::_exit(4);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray report;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report, QByteArray("1 gravetool: Not enough memory\n"));
    EXPECT_FALSE(QFile::exists(out));
#endif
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
