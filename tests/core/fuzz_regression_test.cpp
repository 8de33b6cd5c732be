// Inputs the fuzzers once found a fault with: each must now be read or
// refused with the one error type.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "bmp_file.h"
#include "error.h"
#include "file_io.h"
#include "test_support.h"

namespace {

QStringList regressionFiles(const QString& reader) {
    const QDir dir(grave::test::dataPath(QStringLiteral("fuzz_regressions/") + reader));
    QStringList files;
    for (const QString& name : dir.entryList(QDir::Files)) files << dir.filePath(name);
    return files;
}

TEST(FuzzRegressionTest, BmpReader) {
    const QStringList files = regressionFiles(QStringLiteral("bmp_reader"));
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        try {
            const TBitmap32 b = grave::decodeBitmap(grave::readWholeFile(file));
            EXPECT_LE(qint64(b.PixelCount()), QFileInfo(file).size());
        } catch (const grave::Error&) {
        }
    }
}

}  // namespace
