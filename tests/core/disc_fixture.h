#pragma once

// Small CD images made for the tests: the file system by genisoimage, the
// raw sectors by our own code; and a check of EDC/ECC that shares no code
// with the one that writes them.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <map>

#include "raw_track.h"
#include "test_fixtures.h"
#include "test_support.h"

namespace grave::test {

// The EDC's CRC bit by bit, without a table.
inline std::uint32_t bitwiseEdc(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xD8018001u : crc >> 1;
    }
    return crc;
}

inline std::uint8_t timesAlpha(std::uint8_t x) {
    return std::uint8_t((x << 1) ^ ((x & 0x80) ? 0x1D : 0));
}

// A Reed-Solomon codeword c of n bytes is valid when both syndromes vanish:
// sum c_k = 0 and sum c_k alpha^(n-1-k) = 0 (ECMA-130, Annex A).
inline bool syndromesVanish(const std::uint8_t* block, const int* index, int n) {
    std::uint8_t s0 = 0, s1 = 0;
    for (int k = 0; k < n; ++k) {
        s0 ^= block[index[k]];
        s1 = std::uint8_t(timesAlpha(s1) ^ block[index[k]]);
    }
    return s0 == 0 && s1 == 0;
}

// Checks the P and Q codewords over bytes 12 to 2351 (header zeroed for Mode 2).
inline bool eccValid(const std::uint8_t* raw, bool zeroHeader) {
    std::uint8_t b[2340];
    std::memcpy(b, raw + 12, 2340);
    if (zeroHeader) std::memset(b, 0, 4);
    int index[45];
    for (int column = 0; column < 86; ++column) {  // P: down the 16-bit columns
        for (int k = 0; k < 26; ++k) index[k] = column + 86 * k;
        if (!syndromesVanish(b, index, 26)) return false;
    }
    for (int row = 0; row < 52; ++row) {  // Q: along the diagonals, then its parity
        const int word = row / 2, half = row % 2;
        for (int k = 0; k < 43; ++k) index[k] = ((43 * word + 44 * k) % 1118) * 2 + half;
        index[43] = 2236 + row;
        index[44] = 2288 + row;
        if (!syndromesVanish(b, index, 45)) return false;
    }
    return true;
}

inline std::uint32_t storedLe(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

// Empty when the raw sector's EDC and ECC are right for its mode and form.
inline QString sectorCodeProblem(const std::uint8_t* raw) {
    const int mode = raw[15];
    if (mode == 1) {
        if (bitwiseEdc(raw, 2064) != storedLe(raw + 2064)) return QStringLiteral("Mode 1 EDC");
        for (int i = 2068; i < 2076; ++i)
            if (raw[i] != 0) return QStringLiteral("Mode 1 reserved bytes");
        return eccValid(raw, false) ? QString() : QStringLiteral("Mode 1 ECC");
    }
    if (mode != 2) return QStringLiteral("mode byte");
    if (raw[18] & 0x20) {
        const std::uint32_t stored = storedLe(raw + 2348);
        return stored == 0 || stored == bitwiseEdc(raw + 16, 2332) ? QString()
                                                                   : QStringLiteral("Form 2 EDC");
    }
    if (bitwiseEdc(raw + 16, 2056) != storedLe(raw + 2072)) return QStringLiteral("Form 1 EDC");
    return eccValid(raw, true) ? QString() : QStringLiteral("Form 1 ECC");
}

// The first sector of a raw track whose codes are wrong, or -1.
inline qint64 firstBadSector(const QByteArray& track) {
    for (qint64 s = 0; s < track.size() / 2352; ++s)
        if (!sectorCodeProblem(reinterpret_cast<const std::uint8_t*>(track.constData()) + s * 2352)
                 .isEmpty())
            return s;
    return -1;
}

// Bytes that tell their place: no two sectors of a file alike.
inline QByteArray patternBytes(qsizetype size, int seed) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 7 + seed * 31 + i / 2048) & 0xFF);
    return bytes;
}

// The files of the test disc, by their path in the image.
inline std::map<QString, QByteArray> testDiscFiles() {
    return {
        {QStringLiteral("ZERAD.PIX"), patternBytes(5000, 1)},  // 3 sectors
        {QStringLiteral("SYSTEM.CNF"), QByteArray("BOOT = cdrom:\\SLUS_000.00;1\r\nTCB = 4\r\n")},
        {QStringLiteral("DATA/SUB/MOVIE01.RGB"), patternBytes(9000, 2)},  // 5 sectors
        {QStringLiteral("DATA/EMPTY.DAT"), QByteArray()},
        {QStringLiteral("XA/MUSIC.XA"), patternBytes(4 * 2048, 3)},
    };
}

// Builds in `dir` from `files`: disc.iso (cooked), mode1.bin, mode2.bin
// (the XA file in Form 2 sectors) and mode2.cue. Returns false (with `why`)
// when genisoimage fails.
inline bool makeTestDiscOf(const QString& dir, const std::map<QString, QByteArray>& files,
                           QString* why) {
    const QString root = dir + QStringLiteral("/root");
    for (const auto& [path, bytes] : files) {
        const QString file = root + u'/' + path;
        QDir().mkpath(QFileInfo(file).absolutePath());
        writeBytes(file, bytes);
    }
    QProcess mkisofs;
    mkisofs.start(QStringLiteral("genisoimage"),
                  {QStringLiteral("-quiet"), QStringLiteral("-V"), QStringLiteral("TESTDISC"),
                   QStringLiteral("-o"), dir + QStringLiteral("/disc.iso"), root});
    if (!mkisofs.waitForFinished(30000) || mkisofs.exitCode() != 0) {
        *why = QStringLiteral("genisoimage: ") + mkisofs.errorString() +
               QString::fromLocal8Bit(mkisofs.readAllStandardError());
        return false;
    }
    const QString iso = dir + QStringLiteral("/disc.iso");
    writeBytes(dir + QStringLiteral("/mode1.bin"), grave::rawTrackFromCooked(iso, 1));
    writeBytes(dir + QStringLiteral("/mode2.bin"),
               grave::rawTrackFromCooked(iso, 2, {QStringLiteral("XA/MUSIC.XA")}));
    writeBytes(dir + QStringLiteral("/mode2.cue"),
               grave::cueSheetFor(QStringLiteral("mode2.bin"), 2));
    return true;
}

// The test disc of testDiscFiles().
inline bool makeTestDisc(const QString& dir, QString* why) {
    return makeTestDiscOf(dir, testDiscFiles(), why);
}

// Tests on the test disc, made once for the whole suite (genisoimage runs
// once), each test with a folder of its own.
class TestDiscTest : public TempFolderTest {
  protected:
    static void SetUpTestSuite() {
        discDir = new QTemporaryDir;
        made = makeTestDisc(discDir->path(), &problem);
    }
    static void TearDownTestSuite() {
        delete discDir;
        discDir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(made) << problem.toStdString(); }

    // A file of the test disc's folder: its images and sheets.
    static QString disc(const char* name) { return discDir->filePath(QString::fromLatin1(name)); }
    // What the test's folder holds.
    QStringList leftInDir() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    static inline QTemporaryDir* discDir = nullptr;
    static inline bool made = false;
    static inline QString problem;
};

// Tests that write a test disc: the disc of `Derived::discFiles()` is made
// once for the suite (genisoimage runs once), and the images it names in
// `Derived::kCopied` are copied into each test's folder before the test.
template <class Derived>
class WrittenDiscTest : public TempFolderTest {
  protected:
    static void SetUpTestSuite() {
        discDir = new QTemporaryDir;
        made = makeTestDiscOf(discDir->path(), Derived::discFiles(), &problem);
    }
    static void TearDownTestSuite() {
        delete discDir;
        discDir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(made) << problem.toStdString();
        copyDiscInto(dir.path());
    }

    // Copies the images into `folder`, made when missing.
    static void copyDiscInto(const QString& folder) {
        QDir().mkpath(folder);
        for (const char* name : Derived::kCopied)
            ASSERT_TRUE(QFile::copy(discDir->filePath(QString::fromLatin1(name)),
                                    QDir(folder).filePath(QString::fromLatin1(name))))
                << name << " into " << folder.toStdString();
    }

    using TempFolderTest::path;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    static inline QTemporaryDir* discDir = nullptr;
    static inline bool made = false;
    static inline QString problem;
};

}  // namespace grave::test
