#include "file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#include "backup_folder.h"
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

// Every name in a folder, hidden ones included.
QStringList everyEntry(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

enum class Temporaries { Unnamed, Named };
std::string kindName(Temporaries kind) {
    return kind == Temporaries::Named ? "NamedTemporary" : "UnnamedTemporary";
}
void PrintTo(Temporaries kind, std::ostream* os) {
    *os << kindName(kind);
}

// Writes take the kind of temporary file given for as long as it lives.
class NamedTemporaries {
  public:
    explicit NamedTemporaries(Temporaries kind) {
        grave::detail::useNamedTemporaries(kind == Temporaries::Named);
    }
    ~NamedTemporaries() { grave::detail::useNamedTemporaries(false); }
};

TEST(FileIoTest, ReadsAWholeFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    const QByteArray data("\x00\x01\xFFzz", 5);
    writeBytes(path, data);
    EXPECT_EQ(grave::readWholeFile(path), data);
}

// Files under /proc claim no size and still have content: reading goes on
// to the end of the file, not to the size it claims.
TEST(FileIoTest, AFileThatClaimsNoSizeIsReadToItsEnd) {
    const QByteArray status = grave::readWholeFile(QStringLiteral("/proc/self/status"));
    EXPECT_TRUE(status.startsWith("Name:")) << status.left(40).toStdString();
    EXPECT_TRUE(status.endsWith('\n'));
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

// Each fault under each kind of temporary file, with a write small enough to
// sit in a write buffer (the failure shows only at the end) and a larger one.
class FileIoWriteFaultTest
    : public ::testing::TestWithParam<std::tuple<grave::test::WriteFault, Temporaries>> {};

TEST_P(FileIoWriteFaultTest, RefusesWithPathAndReasonAndLeavesTheFolderAsItWas) {
    const auto& [fault, temporaries] = GetParam();
    const NamedTemporaries kind(temporaries);
    for (const qsizetype size : {100, 4096}) {
        QTemporaryDir dir;
        const QByteArray before("the old content of the file");
        const QString path = fault.prepare(dir, before);
        const QString folder = QFileInfo(path).absolutePath();
        const QStringList entries = everyEntry(folder);
        const bool existed = QFileInfo(path).isFile();
        const QString message = grave::test::writeUnderFault(
            fault, [&] { grave::writeFileSafely(path, QByteArray(size, 'n')); });
        EXPECT_EQ(message, grave::cannotCreateMessage(path, QString::fromUtf8(fault.reason)))
            << size;
        if (existed) {
            EXPECT_EQ(readBytes(path), before) << size;
        }
        EXPECT_EQ(everyEntry(folder), entries) << size;
    }
}

// The check before writing refuses what the write would refuse before its
// first byte, with the same message; faults met only while writing pass it.
TEST_P(FileIoWriteFaultTest, CheckBeforeWritingGivesTheWritesOwnRefusal) {
    const auto& [fault, temporaries] = GetParam();
    const NamedTemporaries kind(temporaries);
    QTemporaryDir dir;
    const QString path = fault.prepare(dir, QByteArray("old"));
    const QString checked = errorOf([&] { grave::checkWritable(path); });
    const QString written = grave::test::writeUnderFault(
        fault, [&] { grave::writeFileSafely(path, QByteArray(4096, 'n')); });
    EXPECT_FALSE(written.isEmpty());
    EXPECT_EQ(checked, fault.refusedBeforeWriting ? written : QString());
}

INSTANTIATE_TEST_SUITE_P(Faults, FileIoWriteFaultTest,
                         ::testing::Combine(::testing::ValuesIn(grave::test::writeFaults()),
                                            ::testing::Values(Temporaries::Unnamed,
                                                              Temporaries::Named)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    kindName(std::get<1>(info.param));
                         });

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

// The target is where the kernel would write: ".." is the parent of the
// folder reached so far (through a link, the link's target's parent), and
// after a missing folder there is nothing to go up from.
TEST(FileIoTest, DotDotIsWalkedInTheFileSystemNotTakenOutOfTheText) {
    QTemporaryDir dir;
    const QDir d(dir.path());
    ASSERT_TRUE(d.mkpath(QStringLiteral("sub/inner")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("sub/inner")), d.filePath("lnk")));
    ASSERT_TRUE(QFile::link(QStringLiteral("lnk/../chained.bin"), d.filePath("chain")));
    struct Case {
        const char* path;
        const char* lands;  // relative to the temporary folder; null: refused
    };
    for (const Case& c : {
             Case{"x/../f.bin", nullptr},
             Case{"x/../sub/f.bin", nullptr},
             Case{"lnk/../f.bin", "sub/f.bin"},
             Case{"lnk/../../f.bin", "f.bin"},
             Case{"sub/inner/../../f.bin", "f.bin"},
             Case{"chain", "sub/chained.bin"},
             Case{"sub/..", nullptr},
             Case{"sub/", nullptr},
         }) {
        writeBytes(d.filePath("f.bin"), "input");
        QFile::remove(d.filePath("sub/f.bin"));
        const QString path = d.filePath(QString::fromLatin1(c.path));
        const QString error = errorOf([&] { grave::writeFileSafely(path, QByteArray("output")); });
        if (!c.lands) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot create file \"") + path + "\". "))
                << c.path << ": " << error.toStdString();
            EXPECT_EQ(readBytes(d.filePath("f.bin")), QByteArray("input")) << c.path;
            EXPECT_FALSE(QFileInfo::exists(d.filePath("x"))) << c.path;
            continue;
        }
        EXPECT_TRUE(error.isEmpty()) << c.path << ": " << error.toStdString();
        const QString lands = d.filePath(QString::fromLatin1(c.lands));
        EXPECT_EQ(readBytes(lands), QByteArray("output")) << c.path;
        EXPECT_EQ(grave::resolveOutput(path).path(), QFileInfo(lands).canonicalFilePath())
            << c.path;
        EXPECT_TRUE(grave::isSameFile(path, lands)) << c.path;
        if (QString::fromLatin1(c.lands) != u"f.bin") {
            EXPECT_EQ(readBytes(d.filePath("f.bin")), QByteArray("input")) << c.path;
        }
    }
    EXPECT_FALSE(grave::isSameFile(d.filePath("x/../f.bin"), d.filePath("f.bin")));
    EXPECT_FALSE(grave::isSameFile(d.filePath("none.bin"), d.filePath("none.bin")));
}

// A writer that must stay inside its folder replaces a link there, never
// the file it leads to.
TEST(FileIoTest, ReplacingALinkLeavesItsTargetAlone) {
    QTemporaryDir outside, inside;
    const QString target = QDir(outside.path()).filePath(QStringLiteral("elsewhere.png"));
    const QString link = QDir(inside.path()).filePath(QStringLiteral("page-01.png"));
    writeBytes(target, "theirs");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(grave::resolveOutput(link, grave::LinkAtEnd::Replace).path(),
              QFileInfo(inside.path()).canonicalFilePath() + QStringLiteral("/page-01.png"));
    grave::writeFileSafely(link, QByteArray("ours"), grave::LinkAtEnd::Replace);
    EXPECT_EQ(readBytes(target), QByteArray("theirs"));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readBytes(link), QByteArray("ours"));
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

namespace {

// A write killed at one of its steps: where an unnamed and where a named
// temporary file is left behind, and whether the target has the new bytes.
struct KillCase {
    const char* step;
    bool unnamedLeavesOne, namedLeavesOne, replaced;
};
void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.step;
}

const char* killStep = "";
void killAtStep(const char* step) {
    if (std::strcmp(step, killStep) == 0) ::raise(SIGKILL);
}

// Runs `write` in a child process and returns once the child has ended;
// true when SIGKILL ended it.
bool killedInAChild(const std::function<void()>& write) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            write();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Sets the last write of `path` two minutes back.
void age(const QString& path) {
    timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 120, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

bool isTemporaryOf(const QString& name, const QString& target) {
    return QRegularExpression(
               QStringLiteral("^\\.%1\\.gw[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(target)))
        .match(name)
        .hasMatch();
}

class KilledWriteTest : public ::testing::TestWithParam<std::tuple<KillCase, Temporaries>> {};

TEST_P(KilledWriteTest, LeavesTheTargetWholeAndNoTemporaryOnceStale) {
    const auto& [kill, temporaries] = GetParam();
    const NamedTemporaries kind(temporaries);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZERAD.PIX"));
    const QByteArray before(300000, 'o'), after(400000, 'n');
    writeBytes(path, before);

    killStep = kill.step;
    EXPECT_TRUE(killedInAChild([&] {
        grave::detail::setWriteStepHook(killAtStep);
        grave::writeFileSafely(path, after);
    }));
    EXPECT_EQ(readBytes(path), kill.replaced ? after : before);
    const bool leavesOne =
        temporaries == Temporaries::Named ? kill.namedLeavesOne : kill.unnamedLeavesOne;
    QStringList left = everyEntry(dir.path());
    left.removeOne(QStringLiteral("ZERAD.PIX"));
    ASSERT_EQ(left.size(), leavesOne ? 1 : 0) << left.join(' ').toStdString();
    if (!leavesOne) return;

    // What a killed writer left is named after its target; the next write
    // leaves it while it could still be a live writer's, and removes it once
    // it is a minute old and nobody holds it.
    EXPECT_TRUE(isTemporaryOf(left[0], QStringLiteral("ZERAD.PIX"))) << left[0].toStdString();
    grave::writeFileSafely(path, QByteArray("fresh"));
    EXPECT_EQ(everyEntry(dir.path()), QStringList({left[0], QStringLiteral("ZERAD.PIX")}));
    age(dir.filePath(left[0]));
    grave::writeFileSafely(path, QByteArray("stale"));
    EXPECT_EQ(everyEntry(dir.path()), QStringList{QStringLiteral("ZERAD.PIX")});
    EXPECT_EQ(readBytes(path), QByteArray("stale"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KilledWriteTest,
    ::testing::Combine(::testing::Values(KillCase{"created", false, true, false},
                                         KillCase{"written", false, true, false},
                                         KillCase{"synced", false, true, false},
                                         KillCase{"named", true, true, false},
                                         KillCase{"replaced", false, false, true}),
                       ::testing::Values(Temporaries::Unnamed, Temporaries::Named)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).step) + "_" + kindName(std::get<1>(info.param));
    });

// Killed at moments the writer does not choose, while it rewrites a large
// file again and again: the file is always one whole version, and whatever a
// killed writer left is gone after the next write once it is stale.
TEST(KilledWriteTest, KilledAtAnyMomentTheFileIsWholeAndTheNextWriteCleansUp) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ZERAD.PIX"));
    const QByteArray first(4 << 20, 'a'), second(3 << 20, 'b');
    writeBytes(path, first);
    for (const int micros : {0, 300, 1000, 2000, 4000, 8000, 16000, 32000}) {
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                for (int i = 0;; ++i) grave::writeFileSafely(path, i % 2 ? first : second);
            } catch (...) {
            }
            ::_exit(2);
        }
        ::usleep(useconds_t(micros));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const QByteArray now = readBytes(path);
        EXPECT_TRUE(now == first || now == second) << micros << " us: " << now.size() << " bytes";
        for (const QString& name : everyEntry(dir.path())) {
            if (name == QStringLiteral("ZERAD.PIX")) continue;
            EXPECT_TRUE(isTemporaryOf(name, QStringLiteral("ZERAD.PIX"))) << name.toStdString();
            age(dir.filePath(name));
        }
        grave::writeFileSafely(path, first);
        EXPECT_EQ(everyEntry(dir.path()), QStringList{QStringLiteral("ZERAD.PIX")}) << micros;
    }
}

// What the next write of a target removes beside it: only files named as
// its own temporaries, a minute old, that no live writer holds.
struct LeftoverCase {
    const char* name;
    const char* file;
    bool old, held, removed;
    enum Kind { File, Link, Folder } kind = File;
};
void PrintTo(const LeftoverCase& c, std::ostream* os) {
    *os << c.name;
}

class StaleTemporaryTest : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(StaleTemporaryTest, TheNextWriteRemovesOnlyItsOwnDeadTemporaries) {
    const LeftoverCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("target.bin"));
    writeBytes(path, "old");
    const QString leftover = dir.filePath(QString::fromUtf8(c.file));
    if (c.kind == LeftoverCase::File) writeBytes(leftover, QByteArray(1000, 'x'));
    if (c.kind == LeftoverCase::Link) {
        ASSERT_TRUE(QFile::link(path, leftover));
    }
    if (c.kind == LeftoverCase::Folder) {
        ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromUtf8(c.file)));
    }
    if (c.old) age(leftover);
    int holder = -1;
    if (c.held) {
        holder = ::open(QFile::encodeName(leftover).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    }
    for (const Temporaries kind : {Temporaries::Unnamed, Temporaries::Named}) {
        const NamedTemporaries temporaries(kind);
        grave::writeFileSafely(path, QByteArray("new"));
    }
    if (holder >= 0) ::close(holder);
    EXPECT_EQ(QFileInfo(leftover).exists() || QFileInfo(leftover).isSymLink(), !c.removed);
    EXPECT_EQ(readBytes(path), QByteArray("new"));
    EXPECT_EQ(everyEntry(dir.path()).size(), c.removed ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, StaleTemporaryTest,
    ::testing::Values(
        LeftoverCase{"Dead", ".target.bin.gwAbc123", true, false, true},
        LeftoverCase{"Fresh", ".target.bin.gwAbc123", false, false, false},
        LeftoverCase{"HeldByALiveWriter", ".target.bin.gwAbc123", true, true, false},
        LeftoverCase{"OfAnotherTarget", ".target.bi.gwAbc123", true, false, false},
        LeftoverCase{"OfALongerTarget", ".target.bin.bak.gwAbc123", true, false, false},
        LeftoverCase{"FiveLetters", ".target.bin.gwAbc12", true, false, false},
        LeftoverCase{"SevenLetters", ".target.bin.gwAbc1234", true, false, false},
        LeftoverCase{"NotALetter", ".target.bin.gwAbc12-", true, false, false},
        LeftoverCase{"NotHidden", "target.bin.gwAbc123", true, false, false},
        LeftoverCase{"WithoutATargetName", ".gwAbc123", true, false, false},
        LeftoverCase{"ALink", ".target.bin.gwAbc123", true, false, false, LeftoverCase::Link},
        LeftoverCase{"AFolder", ".target.bin.gwAbc123", true, false, false, LeftoverCase::Folder}),
    [](const auto& info) { return std::string(info.param.name); });

// A target whose name leaves no room for the temporary's additions still
// has its own temporaries: the name is cut short, the same way every time.
TEST(StaleTemporaryTest, ATargetAtTheNameLimitFindsItsOwnTemporaries) {
    QTemporaryDir dir;
    const QString target = QString(255 - 4, QLatin1Char('n')) + ".bin";
    const QString path = dir.filePath(target);
    const QString own = dir.filePath('.' + target.left(245) + ".gwAbc123");
    const QString other = dir.filePath('.' + target.left(244) + ".gwAbc123");
    writeBytes(own, "x");
    writeBytes(other, "x");
    age(own);
    age(other);
    grave::writeFileSafely(path, QByteArray("new"));
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_TRUE(QFile::exists(other));
}

// Backups and kept copies are written under names claimed atomically: many
// writers of one name at the same moment each keep a file of their own.
TEST(WriteNewFileTest, WritersOfOneNameAtOnceEachKeepTheirOwnFile) {
    QTemporaryDir dir;
    const QString stem = dir.filePath(QStringLiteral("page-03-20261216-130000"));
    constexpr int kWriters = 8;
    std::vector<QString> paths(kWriters);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i)
        threads.emplace_back([&, i] {
            paths[std::size_t(i)] = grave::writeNewFile(stem, QStringLiteral(".tim"),
                                                        QByteArray(1000 + i, char('a' + i)));
        });
    for (std::thread& t : threads) t.join();
    QSet<QString> distinct(paths.begin(), paths.end());
    EXPECT_EQ(distinct.size(), kWriters);
    for (int i = 0; i < kWriters; ++i)
        EXPECT_EQ(grave::test::readBytes(paths[std::size_t(i)]),
                  QByteArray(1000 + i, char('a' + i)));
    EXPECT_TRUE(distinct.contains(stem + QStringLiteral(".tim")));
    EXPECT_TRUE(distinct.contains(stem + QStringLiteral("-8.tim")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), kWriters);
}

TEST(WriteNewFileTest, NeverReplacesAFileAndGivesUpItsNameWhenTheWriteFails) {
    QTemporaryDir dir;
    const QString stem = dir.filePath(QStringLiteral("text.unreadable-20261216-130000"));
    grave::test::writeBytes(stem + QStringLiteral(".txt"), "first");
    EXPECT_EQ(grave::writeNewFile(stem, QStringLiteral(".txt"), "second"),
              stem + QStringLiteral("-2.txt"));
    EXPECT_EQ(grave::test::readBytes(stem + QStringLiteral(".txt")), QByteArray("first"));

    const QString folder = dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(folder));
    grave::test::makeReadOnly(folder);
    EXPECT_THROW(grave::writeNewFile(folder + QStringLiteral("/x"), QStringLiteral(".tim"), "x"),
                 grave::Error);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(KeepBackupTest, KeepsAStateOnceAndNamesTheCopyThatHoldsIt) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("S.RGB.backup"));
    const QDateTime noon(QDate(2026, 12, 16), QTime(12, 0, 0));
    const grave::KeptBackup a =
        grave::keepBackup(folder, QStringLiteral("S"), QStringLiteral(".RGB"), "aaa", noon);
    EXPECT_TRUE(a.added);
    EXPECT_EQ(a.path, folder + QStringLiteral("/S-20261216-120000.RGB"));
    // The same second, other bytes: a second name.
    const grave::KeptBackup b =
        grave::keepBackup(folder, QStringLiteral("S"), QStringLiteral(".RGB"), "bbb", noon);
    EXPECT_TRUE(b.added);
    EXPECT_EQ(b.path, folder + QStringLiteral("/S-20261216-120000-2.RGB"));
    // Bytes already kept, newest or not, are not kept again.
    for (const QByteArray& bytes : {QByteArray("aaa"), QByteArray("bbb")}) {
        const grave::KeptBackup again = grave::keepBackup(
            folder, QStringLiteral("S"), QStringLiteral(".RGB"), bytes, noon.addSecs(5));
        EXPECT_FALSE(again.added);
        EXPECT_EQ(grave::test::readBytes(again.path), bytes);
    }
    // Another prefix's copies are not this one's.
    EXPECT_TRUE(
        grave::keepBackup(folder, QStringLiteral("T"), QStringLiteral(".RGB"), "aaa", noon).added);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
}

}  // namespace

namespace {

// The writer of files made piece by piece: pieces, copies from another file
// and read-backs make the file only at commit; dropped before, it leaves the
// old file and nothing else.
class SafeFileWriterTest : public ::testing::TestWithParam<Temporaries> {};

TEST_P(SafeFileWriterTest, PiecesAndCopiesBecomeTheFileOnlyAtCommit) {
    const NamedTemporaries kind(GetParam());
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    const QString target = dir.filePath(QStringLiteral("disc.bin"));
    QByteArray sourceBytes(3 << 20, '\0');
    for (qsizetype i = 0; i < sourceBytes.size(); ++i) sourceBytes[i] = char(i * 13 + i / 4096);
    writeBytes(source, sourceBytes);
    writeBytes(target, QByteArray("old"));

    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    {
        grave::SafeFileWriter writer(target);
        writer.write(QByteArray("head"));
        writer.copyFrom(in.handle(), 1000, 2 << 20);
        writer.copyFrom(in.handle(), 0, 0);
        writer.write(QByteArray("tail"));
        EXPECT_EQ(writer.size(), 8 + (2 << 20));
        char back[4] = {};
        EXPECT_EQ(writer.readBack(4, back, 4), 4);
        EXPECT_EQ(QByteArray(back, 4), sourceBytes.mid(1000, 4));
        EXPECT_EQ(readBytes(target), QByteArray("old"));  // not before the commit
        writer.commit();
    }
    EXPECT_EQ(readBytes(target), "head" + sourceBytes.mid(1000, 2 << 20) + "tail");
    EXPECT_EQ(everyEntry(dir.path()),
              QStringList({QStringLiteral("disc.bin"), QStringLiteral("source.bin")}));

    {
        grave::SafeFileWriter writer(target);
        writer.write(QByteArray("never"));
        writer.copyFrom(in.handle(), 0, 4096);
    }  // dropped: a failure on the way
    EXPECT_EQ(readBytes(target), "head" + sourceBytes.mid(1000, 2 << 20) + "tail");
    EXPECT_EQ(everyEntry(dir.path()),
              QStringList({QStringLiteral("disc.bin"), QStringLiteral("source.bin")}));

    // Copying past the end of the source fails, naming the target.
    try {
        grave::SafeFileWriter writer(dir.filePath(QStringLiteral("new.bin")));
        writer.copyFrom(in.handle(), sourceBytes.size() - 10, 20);
        writer.commit();
        ADD_FAILURE() << "no error";
    } catch (const grave::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("new.bin"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("new.bin"))));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SafeFileWriterTest,
                         ::testing::Values(Temporaries::Unnamed, Temporaries::Named),
                         [](const auto& info) { return kindName(info.param); });

}  // namespace
