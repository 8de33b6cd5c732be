// Every reader of the core under every read fault: the user sees the path
// and the reason, nothing in memory changes, and nothing is read from what
// cannot be an input.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "bitmap32.h"
#include "error.h"
#include "file_io.h"
#include "page_archive.h"
#include "page_archive_fixture.h"
#include "page_text_store.h"
#include "qxPrefs.h"
#include "subtitle_strip.h"
#include "test_support.h"
#include "tim_file.h"

namespace {

struct Reader {
    const char* name;
    // Reads `path` (which throws) and checks that what it would have
    // changed is as it was.
    std::function<void(const QString& path)> read;
};
void PrintTo(const Reader& r, std::ostream* os) {
    *os << r.name;
}

struct ReadFault {
    const char* name;
    std::function<QString(const QTemporaryDir&)> prepare;
    // The reason the message gives after the path.
    const char* reason;
    bool needsNonRoot = false;
};
void PrintTo(const ReadFault& f, std::ostream* os) {
    *os << f.name;
}

const std::vector<Reader>& readers() {
    static const std::vector<Reader> list = {
        {"Bmp",
         [](const QString& path) {
             TBitmap32 bitmap;
             bitmap.LoadFromFile(path);
         }},
        {"PageArchive", [](const QString& path) { grave::PageArchive::Load(path); }},
        {"TimImport",
         [](const QString& path) {
             static const QByteArray original = grave::test::makeArchiveBytes();
             grave::PageArchive archive = grave::PageArchive::FromBytes(original);
             try {
                 grave::test::importTimInto(archive, 7, grave::readWholeFile(path), path);
             } catch (...) {
                 EXPECT_EQ(archive.Bytes(), original);
                 throw;
             }
         }},
        {"SubtitleStrip",
         [](const QString& path) {
             TBitmap32 shown = grave::test::patternBitmap(320, 2);
             const TBitmap32 before = shown;
             try {
                 grave::loadSubsFile(path, shown);
             } catch (...) {
                 EXPECT_EQ(shown, before);
                 throw;
             }
         }},
        {"PageTexts",
         [](const QString& path) {
             grave::PageTexts texts;
             texts[4] = QStringList{QStringLiteral("typed by hand")};
             const grave::PageTexts before = texts;
             try {
                 grave::LoadText(texts, path);
             } catch (...) {
                 EXPECT_EQ(texts, before);
                 throw;
             }
         }},
        {"PrefsUtf8", [](const QString& path) { TQXPrefs prefs(path, true); }},
        {"PrefsAutomatic", [](const QString& path) { TQXPrefs prefs(path, false); }},
    };
    return list;
}

// A sparse file of `size` bytes: it takes no room on the disk.
QString sparseFile(const QTemporaryDir& d, qint64 size) {
    const QString p = d.filePath(QStringLiteral("huge"));
    QFile file(p);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) ADD_FAILURE() << "no sparse file";
    return p;
}

const std::vector<ReadFault>& readFaults() {
    static const std::vector<ReadFault> list = {
        {"MissingFile",
         [](const QTemporaryDir& d) { return d.filePath(QStringLiteral("missing")); },
         "No such file or directory"},
        {"MissingFolder",
         [](const QTemporaryDir& d) { return d.filePath(QStringLiteral("no/such/file")); },
         "No such file or directory"},
        {"FolderInstead",
         [](const QTemporaryDir& d) {
             QDir(d.path()).mkdir(QStringLiteral("folder"));
             return d.filePath(QStringLiteral("folder"));
         },
         "Is a directory"},
        {"NoReadPermission",
         [](const QTemporaryDir& d) {
             const QString p = d.filePath(QStringLiteral("locked"));
             grave::test::writeBytes(p, QByteArray(64, 'x'));
             QFile::setPermissions(p, QFileDevice::WriteOwner);
             return p;
         },
         "Permission denied", true},
        // Opening a pipe for reading waits for a writer, which never comes.
        {"Pipe",
         [](const QTemporaryDir& d) {
             const QString p = d.filePath(QStringLiteral("pipe"));
             if (::mkfifo(QFile::encodeName(p).constData(), 0644) != 0) ADD_FAILURE() << "no pipe";
             return p;
         },
         "Is a pipe, not a file"},
        // Endless zeros.
        {"Device", [](const QTemporaryDir&) { return QStringLiteral("/dev/zero"); },
         "Is a device, not a file"},
        {"LinkToADevice",
         [](const QTemporaryDir& d) {
             const QString p = d.filePath(QStringLiteral("zero.bmp"));
             if (!QFile::link(QStringLiteral("/dev/zero"), p)) ADD_FAILURE() << "no link";
             return p;
         },
         "Is a device, not a file"},
        {"OneByteOverTheLimit",
         [](const QTemporaryDir& d) { return sparseFile(d, grave::kMaxInputFileSize + 1); },
         "Is larger than 256 MiB, more than any input can be"},
        {"Huge", [](const QTemporaryDir& d) { return sparseFile(d, qint64(257) << 20); },
         "Is larger than 256 MiB, more than any input can be"},
    };
    return list;
}

class ReadFaultTableTest : public ::testing::TestWithParam<std::tuple<Reader, ReadFault>> {};

// Runs `check` in a child process as user and group "nobody", since root
// reads any file whatever its permissions. Every failure recorded in the
// child, the checks of "changes nothing" included, comes back through a pipe
// and is recorded in this test; returns what `check` returned.
bool runUnprivileged(const QTemporaryDir& dir, const std::function<bool()>& check) {
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe to the child";
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        ::testing::TestPartResultArray failures;
        bool result = false;
        {
            ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &failures);
            result = check();
        }
        QByteArray report;
        for (int i = 0; i < failures.size(); ++i) {
            const ::testing::TestPartResult& f = failures.GetTestPartResult(i);
            report += QByteArray(f.file_name() ? f.file_name() : "?") + ':' +
                      QByteArray::number(f.line_number()) + ": " + f.message() + '\0';
        }
        for (qsizetype at = 0; at < report.size();) {
            const ssize_t n = ::write(fds[1], report.constData() + at, size_t(report.size() - at));
            if (n <= 0) ::_exit(4);
            at += n;
        }
        ::_exit(result ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const QByteArray& failure : report.split('\0'))
        if (!failure.isEmpty()) ADD_FAILURE() << "in the child: " << failure.toStdString();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "child status " << status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A failure inside the child reaches the parent's result.
TEST(RunUnprivilegedTest, FailuresInTheChildReachThisTest) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root runs checks in a child";
    QTemporaryDir dir;
    ::testing::TestPartResultArray failures;
    bool result = false;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        result = runUnprivileged(dir, [] {
            EXPECT_EQ(::geteuid(), 0u) << "runs as nobody";
            return true;
        });
    }
    EXPECT_TRUE(result);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("runs as nobody"),
              std::string::npos);
}

TEST_P(ReadFaultTableTest, ReportsThePathAndChangesNothing) {
    const auto& [reader, fault] = GetParam();
    QTemporaryDir dir;
    const QString path = fault.prepare(dir);
    const QString expected =
        QStringLiteral("Cannot open file \"%1\". %2").arg(path, QString::fromUtf8(fault.reason));
    const auto refusedWithThePath = [&] {
        try {
            reader.read(path);
        } catch (const grave::Error& e) {
            EXPECT_EQ(e.message(), expected);
            return e.message() == expected;
        }
        return false;
    };
    const bool asRoot = ::geteuid() == 0;
    if (fault.needsNonRoot && asRoot) {
        EXPECT_TRUE(runUnprivileged(dir, refusedWithThePath));
    } else {
        EXPECT_TRUE(refusedWithThePath());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadFaultTableTest,
                         ::testing::Combine(::testing::ValuesIn(readers()),
                                            ::testing::ValuesIn(readFaults())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
