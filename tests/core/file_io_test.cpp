#include "file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <functional>

#include "error.h"
#include "test_support.h"
#include "write_faults.h"

// Every umask call in this program passes here, so that a test sees whether
// writing a file changed the process umask, however briefly.
std::atomic<int> umaskChanges = 0;
extern "C" mode_t umask(mode_t mask) noexcept {
    const auto old = mode_t(::syscall(SYS_umask, mask));
    if (old != mask) ++umaskChanges;
    return old;
}

namespace {

using grave::test::readBytes;
using grave::test::writeBytes;

QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const grave::Error& e) {
        return e.message();
    }
    return {};
}

TEST(FileIoTest, ReadsAWholeFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    const QByteArray data("\x00\x01\xFFzz", 5);
    writeBytes(path, data);
    EXPECT_EQ(grave::readWholeFile(path), data);
}

TEST(FileIoTest, ReadFailuresNameThePath) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    EXPECT_TRUE(errorOf([&] {
                    grave::readWholeFile(missing);
                }).startsWith(QStringLiteral("Cannot open file \"") + missing + "\". "));
    EXPECT_TRUE(errorOf([&] { grave::readWholeFile(dir.path()); }).contains(dir.path()));
}

TEST(FileIoTest, CreatesAndReplacesKeepingPermissions) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.bin"));
    grave::writeFileSafely(path, QByteArray("first"));
    EXPECT_EQ(readBytes(path), QByteArray("first"));
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QFile::setPermissions(path, perms);
    grave::writeFileSafely(path, QByteArray("second, longer"));
    EXPECT_EQ(readBytes(path), QByteArray("second, longer"));
    EXPECT_EQ(QFile::permissions(path) & 0x7077, perms);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(FileIoTest, ALinkKeepsPointingAtTheReplacedFile) {
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.bin"));
    const QString link = dir.filePath(QStringLiteral("link.bin"));
    writeBytes(real, "old");
    ASSERT_TRUE(QFile::link(real, link));
    grave::writeFileSafely(link, QByteArray("new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readBytes(real), QByteArray("new"));
}

TEST(FileIoTest, ABufferedWriteThatHitsAFullDiskKeepsTheOldFile) {
    // Small enough to sit in a write buffer: the failure shows only at the end.
    QTemporaryDir dir;
    const QByteArray before("the old content");
    const QString path = grave::test::writeFaults()[3].prepare(dir, before);
    ASSERT_TRUE(grave::test::writeFaults()[3].diskFull);
    const QString message = grave::test::writeUnderFault(
        grave::test::writeFaults()[3], [&] { grave::writeFileSafely(path, QByteArray(100, 'n')); });
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

class FileIoWriteFaultTest : public ::testing::TestWithParam<grave::test::WriteFault> {};

TEST_P(FileIoWriteFaultTest, RefusesNamesThePathAndKeepsTheOldBytes) {
    QTemporaryDir dir;
    const QByteArray before("the old content of the file");
    const QString path = GetParam().prepare(dir, before);
    const bool existed = QFileInfo(path).isFile();
    const QString message = grave::test::writeUnderFault(
        GetParam(), [&] { grave::writeFileSafely(path, QByteArray(4096, 'n')); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot create file \"") + path + "\". "))
        << message.toStdString();
    if (existed) {
        EXPECT_EQ(readBytes(path), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FileIoWriteFaultTest,
                         ::testing::ValuesIn(grave::test::writeFaults()),
                         [](const auto& info) { return std::string(info.param.name); });

// The check before writing refuses what the write would refuse before its
// first byte, with the same message; faults met only while writing pass it.
TEST_P(FileIoWriteFaultTest, CheckBeforeWritingGivesTheWritesOwnRefusal) {
    QTemporaryDir dir;
    const QString path = GetParam().prepare(dir, QByteArray("old"));
    const QString checked = errorOf([&] { grave::checkWritable(path); });
    const QString written = grave::test::writeUnderFault(
        GetParam(), [&] { grave::writeFileSafely(path, QByteArray(4096, 'n')); });
    const std::string name = GetParam().name;
    if (name == "ReadOnlyTarget" || name == "ReadOnlyFolder" || name == "TargetIsAFolder") {
        EXPECT_FALSE(checked.isEmpty());
        EXPECT_EQ(checked, written);
    } else {
        EXPECT_TRUE(checked.isEmpty()) << checked.toStdString();
        EXPECT_FALSE(written.isEmpty());
    }
}

TEST(FileIoTest, CheckBeforeWritingPassesAWritableOrNewFile) {
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("old"));
    writeBytes(existing, "old");
    EXPECT_NO_THROW(grave::checkWritable(existing));
    EXPECT_NO_THROW(grave::checkWritable(dir.filePath(QStringLiteral("new"))));
    EXPECT_EQ(readBytes(existing), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("new"))));
}

TEST(FileIoTest, AWriteThatFailsPartWayLeavesTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    const QByteArray before(1000, 'o');
    writeBytes(path, before);

    // A file size limit makes the write fail part way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    const QString message =
        errorOf([&] { grave::writeFileSafely(path, QByteArray(1024 * 1024, 'n')); });
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "temporary file left behind";
}

TEST(FileIoTest, AChainOfLinksIsFollowedToTheFile) {
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real.bin"));
    const QString middle = dir.filePath(QStringLiteral("middle.bin"));
    const QString first = dir.filePath(QStringLiteral("first.bin"));
    writeBytes(real, "old");
    ASSERT_TRUE(QFile::link(QStringLiteral("real.bin"), middle));  // relative
    ASSERT_TRUE(QFile::link(middle, first));
    grave::writeFileSafely(first, QByteArray("new"));
    EXPECT_EQ(readBytes(real), QByteArray("new"));
    EXPECT_TRUE(QFileInfo(first).isSymLink());
    EXPECT_TRUE(QFileInfo(middle).isSymLink());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
}

TEST(FileIoTest, ADanglingChainCreatesTheFileAtItsEnd) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    const QString end = dir.filePath(QStringLiteral("sub/new.bin"));
    const QString middle = dir.filePath(QStringLiteral("middle.bin"));
    const QString first = dir.filePath(QStringLiteral("first.bin"));
    ASSERT_TRUE(QFile::link(end, middle));
    ASSERT_TRUE(QFile::link(middle, first));
    grave::writeFileSafely(first, QByteArray("created"));
    EXPECT_EQ(readBytes(end), QByteArray("created"));
    EXPECT_TRUE(QFileInfo(first).isSymLink());
    EXPECT_TRUE(QFileInfo(middle).isSymLink());
}

TEST(FileIoTest, ALinkLoopIsRefusedWithThePath) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.bin"));
    const QString b = dir.filePath(QStringLiteral("b.bin"));
    ASSERT_TRUE(QFile::link(b, a));
    ASSERT_TRUE(QFile::link(a, b));
    EXPECT_TRUE(errorOf([&] {
                    grave::writeFileSafely(a, QByteArray("x"));
                }).startsWith(QStringLiteral("Cannot create file \"") + a + "\". "));
}

TEST(FileIoTest, ANameAtTheLengthLimitCanBeWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString(255 - 4, QLatin1Char('n')) + ".bin");
    grave::writeFileSafely(path, QByteArray("first"));
    grave::writeFileSafely(path, QByteArray("second"));
    EXPECT_EQ(readBytes(path), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A new file gets the umask applied by the kernel: writing never changes the
// process umask, not even for a moment in which another thread creating a
// file would get the wrong mode.
TEST(FileIoTest, NewFilesFollowTheUmaskWhichNoWriteChanges) {
    QTemporaryDir dir;
    const mode_t oldMask = ::umask(027);
    umaskChanges = 0;
    const QString path = dir.filePath(QStringLiteral("new.bin"));
    grave::writeFileSafely(path, QByteArray("x"));
    const int changes = umaskChanges;
    ::umask(oldMask);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(QFile::permissions(path) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
}

}  // namespace

namespace {

// A program that calls ignoreFileSizeLimitSignal() is not killed by a file
// size limit: its write fails with the reason and leaves no temporary file.
// Run in a child, since the limit and the signal's handling are the process's.
TEST(FileIoDeathTest, FileSizeLimitFailsTheWriteInsteadOfKillingTheProgram) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_DFL);
            grave::ignoreFileSizeLimitSignal();
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 64 * 1024;
            setrlimit(RLIMIT_FSIZE, &limit);
            const QString message =
                errorOf([&] { grave::writeFileSafely(path, QByteArray(1024 * 1024, 'n')); });
            const bool clean = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty();
            std::_Exit(message.contains(QStringLiteral("File too large")) && clean ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
