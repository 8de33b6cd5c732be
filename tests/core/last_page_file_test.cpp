/*
 * Checks the text file that remembers one page for each archive. The fixture gives every test a
 * folder with two archives in it; the tests write entries, read them back, and then look at the
 * file's bytes, at contents that are no entry, and at the limit on the number of entries. Callers
 * count pages from 0 while the file counts from 1, so page 91 is stored as 92.
 */
#include "last_page_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "error.h"
#include "test_fixtures.h"
#include "test_support.h"

namespace {

using grave::readLastPage;
using grave::writeLastPage;

class LastPageFileTest : public grave::test::TempFolderTest {
  protected:
    LastPageFileTest() {
        file = grave::lastPageFileName(dir.path());
        // Qt finds a canonical path only for a file that exists, so the two archives are real
        // files.
        for (const char* name : {"a.PIX", "b.PIX"}) grave::test::writeBytes(path(name), "x");
    }

    QString file;
};

TEST_F(LastPageFileTest, KeepsAPageForEachArchive) {
    EXPECT_EQ(file, dir.path() + "/last-page.txt");
    EXPECT_EQ(readLastPage(file, path("a.PIX")), std::nullopt);
    writeLastPage(file, path("a.PIX"), 11);
    writeLastPage(file, path("b.PIX"), 0);
    EXPECT_EQ(readLastPage(file, path("a.PIX")), 11);
    EXPECT_EQ(readLastPage(file, path("b.PIX")), 0);
    // The same archive by another path is the same entry.
    EXPECT_EQ(readLastPage(file, dir.path() + "/./a.PIX"), 11);
    writeLastPage(file, path("a.PIX"), 91);
    EXPECT_EQ(readLastPage(file, path("a.PIX")), 91);
    // The second write for a.PIX replaced its first, so each archive has one line: 91 is written
    // as 92 and 0 as 1.
    EXPECT_EQ(grave::test::readBytes(file),
              ("92\t" + QDir(dir.path()).canonicalPath() + "/a.PIX\n1\t" +
               QDir(dir.path()).canonicalPath() + "/b.PIX\n")
                  .toUtf8());
    EXPECT_EQ(readLastPage(file, path("c.PIX")), std::nullopt);
}

TEST_F(LastPageFileTest, AnythingElseInTheFileIsNoPage) {
    const QString archive = QDir(dir.path()).canonicalPath() + "/a.PIX";
    // In the file 0 and 93 lie just outside the valid 1 to 92. After them come a page that is no
    // number, a path without page and tab, bytes that are not UTF-8, and an empty file.
    for (const QByteArray& bytes :
         {QByteArray("0\t" + archive.toUtf8()), QByteArray("93\t" + archive.toUtf8()),
          QByteArray("x\t" + archive.toUtf8()), QByteArray(archive.toUtf8()),
          QByteArray("\xFF\xFE"), QByteArray()}) {
        grave::test::writeBytes(file, bytes);
        EXPECT_EQ(readLastPage(file, archive), std::nullopt) << bytes.toStdString();
        // A write over it keeps nothing of it but the new entry.
        writeLastPage(file, archive, 4);
        EXPECT_EQ(readLastPage(file, archive), 4);
    }
    // The CR is not taken as part of the path, and the stored 3 reads as page 2.
    grave::test::writeBytes(file, "3\t" + archive.toUtf8() + "\r\n");
    EXPECT_EQ(readLastPage(file, archive), 2);
    // A folder where the file should be is no file to read, and cannot be
    // written.
    QFile::remove(file);
    QDir().mkpath(file);
    EXPECT_EQ(readLastPage(file, archive), std::nullopt);
    EXPECT_THROW(writeLastPage(file, archive, 1), grave::Error);
}

TEST_F(LastPageFileTest, KeepsTheLatestArchivesOnly) {
    for (int i = 0; i < grave::kMaxLastPages + 5; ++i)
        writeLastPage(file, path(QStringLiteral("n%1.PIX").arg(i)), i % 92);
    // With a limit of N the writes run from n0 to n(N+4), so n5 is the oldest entry kept, with
    // page 5, and n4 is the last one dropped.
    const int last = grave::kMaxLastPages + 4;
    EXPECT_EQ(readLastPage(file, path(QStringLiteral("n%1.PIX").arg(last))), last % 92);
    EXPECT_EQ(
        readLastPage(file, path(QStringLiteral("n%1.PIX").arg(last - grave::kMaxLastPages + 1))),
        last - grave::kMaxLastPages + 1);
    EXPECT_EQ(readLastPage(file, path(QStringLiteral("n%1.PIX").arg(last - grave::kMaxLastPages))),
              std::nullopt);
    EXPECT_EQ(grave::test::readBytes(file).count('\n'), grave::kMaxLastPages);
}

}  // namespace
