#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include "tim_file.h"

namespace grave::test {

QString dataPath(const QString& relative) {
    return QStringLiteral(GRAVE_TEST_DATA_DIR "/") + relative;
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

TBitmap32 patternBitmap(int width, int height) {
    TBitmap32 bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixel(x, y,
                            Color32(uint8_t(x * 7 + y), uint8_t(y * 13 + 1), uint8_t(x ^ y),
                                    uint8_t(255 - ((x + y) & 0x7F))));
    return bitmap;
}

TColor32 grey(int i) {
    return Color32(uint8_t(8 * i), uint8_t(8 * i), uint8_t(8 * i));
}

TBitmap32 paletteGlyph(int width, int shift) {
    TBitmap32 g(width, 15);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < width; ++x) g.SetPixel(x, y, grey(1 + (x + y + shift) % 3));
    return g;
}

QByteArray stripBytes(qint64 size) {
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) bytes[qsizetype(i)] = char((i * 37 + i / 960) & 0xFF);
    return bytes;
}

QByteArray discImageBytes(DiscKind kind, qint64 size) {
    if (kind == DiscKind::Sheet)
        return QByteArray(
            "REM GENRE Horror\nFILE \"GRAVEMOOR.bin\" BINARY\n  TRACK 01 MODE2/2352\n"
            "    INDEX 01 00:00:00\nFILE \"GRAVEMOOR (Track 2).bin\" BINARY\n"
            "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    QByteArray bytes = stripBytes(size);
    if (kind == DiscKind::Cooked) {
        bytes.replace(16 * 2048, 7,
                      QByteArray("\x01"
                                 "CD001"
                                 "\x01",
                                 7));
        return bytes;
    }
    static const QByteArray sync("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12);
    for (qint64 at = 0; at + 12 <= size; at += 2352) bytes.replace(qsizetype(at), 12, sync);
    return bytes;
}

void makeReadOnly(const QString& path) {
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

void importTimInto(PageArchive& archive, int page, QByteArrayView tim, const QString& fileName) {
    QByteArray bytes = archive.PageBytes(page);
    importTimIntoPage(bytes, tim, fileName);
    archive.ReplacePageBytes(page, bytes);
}

}  // namespace grave::test
