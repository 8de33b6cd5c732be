#include "disc_patch.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "disc_image.h"
#include "error.h"
#include "file_io.h"

namespace grave {
namespace {

constexpr qint64 kPiece = 1 << 20;
// A process that says nothing for this long has hung.
constexpr int kQuietMilliseconds = 120000;

class InputFile {
  public:
    explicit InputFile(const QString& path) : file_(path) {
        const QFileInfo info(path);
        if (info.isDir()) fail(path, QStringLiteral("Is a directory"));
        if (info.exists() && !info.isFile()) fail(path, QStringLiteral("Is not a regular file"));
        if (!file_.open(QIODevice::ReadOnly)) fail(path, file_.errorString());
    }
    QFile& file() { return file_; }
    [[noreturn]] static void fail(const QString& path, const QString& reason) {
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason));
    }

  private:
    QFile file_;
};

// Digests bytes as they pass.
class Digester {
  public:
    void add(const char* data, qint64 size) {
        crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(data), std::size_t(size));
        md5_.addData(QByteArrayView(data, size));
        sha1_.addData(QByteArrayView(data, size));
        size_ += size;
    }
    FileDigest result() const { return {size_, quint32(crc_), md5_.result(), sha1_.result()}; }

  private:
    uLong crc_ = crc32_z(0, nullptr, 0);
    QCryptographicHash md5_{QCryptographicHash::Md5}, sha1_{QCryptographicHash::Sha1};
    qint64 size_ = 0;
};

// Whether both files hold the same bytes; reads until the first difference
// and leaves both at their start.
bool sameContent(QFile& a, QFile& b) {
    bool same = a.size() == b.size();
    QByteArray pieceA(kPiece, Qt::Uninitialized), pieceB(kPiece, Qt::Uninitialized);
    while (same) {
        const qint64 n = a.read(pieceA.data(), kPiece);
        const qint64 m = b.read(pieceB.data(), kPiece);
        if (n < 0 || m < 0)
            throw Error(QStringLiteral("Cannot read file \"%1\". %2")
                            .arg(n < 0 ? a.fileName() : b.fileName(),
                                 n < 0 ? a.errorString() : b.errorString()));
        if (n != m || std::memcmp(pieceA.constData(), pieceB.constData(), std::size_t(n)) != 0)
            same = false;
        if (n == 0) break;
    }
    a.seek(0);
    b.seek(0);
    return same;
}

QString processFailure(QProcess& process, const QString& what) {
    const QString said = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    QString text = QStringLiteral("xdelta3 failed to %1").arg(what);
    if (process.exitStatus() == QProcess::CrashExit)
        text += QStringLiteral(" (it crashed)");
    else if (process.error() == QProcess::Timedout)
        text += QStringLiteral(" (it stopped answering)");
    else
        text += QStringLiteral(" (exit code %1)").arg(process.exitCode());
    if (!said.isEmpty()) text += QStringLiteral(": ") + said;
    return text;
}

}  // namespace

FileDigest digestFile(const QString& path) {
    InputFile input(path);
    Digester digester;
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 n = input.file().read(piece.data(), piece.size());
        if (n < 0)
            throw Error(QStringLiteral("Cannot read file \"%1\". %2")
                            .arg(path, input.file().errorString()));
        if (n == 0) break;
        digester.add(piece.constData(), n);
    }
    return digester.result();
}

PatchResult makeDiscPatch(const QString& originalImage, const QString& patchedImage,
                          const QString& patch, const QString& program) {
    // Both must be images of the same kind: a patch from a disc to any other
    // file would rewrite the player's whole disc into that file.
    const DiscImage originalDisc(originalImage), patchedDisc(patchedImage);
    if (originalDisc.sectorSize() != patchedDisc.sectorSize())
        throw Error(QStringLiteral("\"%1\" has %2-byte sectors and \"%3\" %4-byte ones: a patch "
                                   "is made between images of the same kind")
                        .arg(originalImage)
                        .arg(originalDisc.sectorSize())
                        .arg(patchedImage)
                        .arg(patchedDisc.sectorSize()));
    for (const DiscImage* image : {&originalDisc, &patchedDisc})
        for (const QString& file : image->inputFiles())
            if (isSameFile(patch, file))
                throw Error(QStringLiteral("\"%1\" is one of the images; write the patch to "
                                           "another file")
                                .arg(patch));
    // A sheet's patch is of its data track's file, which is what changes.
    const QString original = originalDisc.trackPath(), patched = patchedDisc.trackPath();
    InputFile originalFile(original), patchedFile(patched);
    if (sameContent(originalFile.file(), patchedFile.file()))
        throw Error(QStringLiteral("\"%1\" and \"%2\" are the same, byte for byte: nothing to "
                                   "patch")
                        .arg(original, patched));
    const QString xdelta = QStandardPaths::findExecutable(program);
    if (xdelta.isEmpty())
        throw Error(QStringLiteral("The program %1 is not installed (Debian package xdelta3)")
                        .arg(program));

    SafeFileWriter writer(patch);
    {
        // -S none: no secondary compression, which the common patchers lack.
        QProcess encoder;
        encoder.setProgram(xdelta);
        encoder.setArguments({QStringLiteral("-e"), QStringLiteral("-S"), QStringLiteral("none"),
                              QStringLiteral("-c"), QStringLiteral("-s"), original, patched});
        encoder.start(QIODevice::ReadOnly);
        if (!encoder.waitForStarted())
            throw Error(QStringLiteral("Cannot run %1. %2").arg(xdelta, encoder.errorString()));
        for (;;) {
            const QByteArray bytes = encoder.readAllStandardOutput();
            if (!bytes.isEmpty()) {
                writer.write(bytes);
                continue;
            }
            if (encoder.state() == QProcess::NotRunning) break;
            if (!encoder.waitForReadyRead(kQuietMilliseconds) &&
                encoder.state() != QProcess::NotRunning && encoder.bytesAvailable() == 0) {
                encoder.kill();
                encoder.waitForFinished();
                throw Error(processFailure(encoder, QStringLiteral("make the patch")));
            }
        }
        writer.write(encoder.readAllStandardOutput());
        if (encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0)
            throw Error(processFailure(encoder, QStringLiteral("make the patch")));
    }

    // The check: the patch as written, decoded against the original, must
    // give the patched image byte for byte.
    Digester patchedDigest;
    {
        QProcess decoder;
        decoder.setProgram(xdelta);
        decoder.setArguments(
            {QStringLiteral("-d"), QStringLiteral("-c"), QStringLiteral("-s"), original});
        decoder.start();
        if (!decoder.waitForStarted())
            throw Error(QStringLiteral("Cannot run %1. %2").arg(xdelta, decoder.errorString()));
        QByteArray piece(kPiece, Qt::Uninitialized), expected(kPiece, Qt::Uninitialized);
        qint64 fed = 0;
        bool closed = false, differs = false;
        const qint64 patchSize = writer.size();
        auto compare = [&](const QByteArray& bytes) {
            qint64 done = 0;
            while (done < bytes.size() && !differs) {
                const qint64 want = std::min<qint64>(bytes.size() - done, expected.size());
                const qint64 got = patchedFile.file().read(expected.data(), want);
                if (got <= 0 || std::memcmp(expected.constData(), bytes.constData() + done,
                                            std::size_t(got)) != 0)
                    differs = true;
                else
                    patchedDigest.add(expected.constData(), got);
                done += std::max<qint64>(got, 0);
            }
        };
        for (;;) {
            if (!closed && decoder.bytesToWrite() < kPiece) {
                if (fed < patchSize) {
                    const qint64 n =
                        writer.readBack(fed, piece.data(), std::min(kPiece, patchSize - fed));
                    if (n <= 0)
                        throw Error(QStringLiteral("Cannot read back the patch \"%1\"").arg(patch));
                    decoder.write(piece.constData(), n);
                    fed += n;
                } else {
                    decoder.closeWriteChannel();
                    closed = true;
                }
            }
            const QByteArray out = decoder.readAllStandardOutput();
            if (!out.isEmpty()) {
                compare(out);
                continue;
            }
            if (decoder.state() == QProcess::NotRunning) break;
            if (!closed) {
                decoder.waitForBytesWritten(100);
            } else if (!decoder.waitForReadyRead(kQuietMilliseconds) &&
                       decoder.state() != QProcess::NotRunning && decoder.bytesAvailable() == 0) {
                decoder.kill();
                decoder.waitForFinished();
                throw Error(processFailure(decoder, QStringLiteral("decode the patch again")));
            }
        }
        compare(decoder.readAllStandardOutput());
        if (decoder.exitStatus() != QProcess::NormalExit || decoder.exitCode() != 0)
            throw Error(processFailure(decoder, QStringLiteral("decode the patch again")));
        if (!differs && !patchedFile.file().atEnd()) differs = true;
        if (differs)
            throw Error(QStringLiteral("The patch decoded again does not give \"%1\"; nothing was "
                                       "written")
                            .arg(patched));
    }
    PatchResult result;
    result.originalFile = original;
    result.patchedFile = patched;
    result.patchSize = writer.size();
    writer.commit();
    result.patched = patchedDigest.result();
    result.original = digestFile(original);
    return result;
}

}  // namespace grave
