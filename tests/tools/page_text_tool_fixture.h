#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <tuple>
#include <vector>

#include "bitmap32.h"
#include "page_archive.h"
#include "page_archive_fixture.h"
#include "page_text_store.h"
#include "test_fixtures.h"
#include "test_support.h"

namespace grave::test {

// An archive of such palettes, and a font folder: A (5 wide) and B (3 wide,
// in a sub-folder) in palette colours, C (2 wide) in a colour no palette
// has, D and E naming one missing file on table lines 4 and 5.
class PageTextToolTest : public grave::test::ArchiveFolderTest {
  protected:
    void SetUp() override {
        QByteArray bytes = grave::test::makeArchiveBytes(kPageArchiveSize, 7);
        for (int page = 0; page < kPageCount; ++page)
            for (int i = 0; i < 16; ++i) {
                const int value = i | (i << 5) | (i << 10);
                bytes[PagePaletteOffset(page) + 2 * i] = char(value & 0xFF);
                bytes[PagePaletteOffset(page) + 2 * i + 1] = char(value >> 8);
            }
        writeArchive(bytes);

        fontDir = path("font");
        QDir().mkpath(fontDir + "/sub");
        glyphA = paletteGlyph(5, 0);
        glyphB = paletteGlyph(3, 1);
        glyphA.SaveToFile(fontDir + "/a.bmp");
        glyphB.SaveToFile(fontDir + "/sub/b.bmp");
        TBitmap32 offPalette(2, 15);
        offPalette.Clear(Color32(1, 2, 3));
        offPalette.SaveToFile(fontDir + "/c.bmp");
        writeFontTable(
            "A = a.bmp\r\nB = sub\\b.bmp\r\nC = c.bmp\r\nD = gone.bmp\r\nE = gone.bmp\r\n");
    }

    // The font's table, UTF-8 with its byte order mark: `entries`.
    void writeFontTable(const QByteArray& entries) const {
        writeBytes(fontDir + "/font.txt", "\xEF\xBB\xBF" + entries);
    }

    // Every Latin letter in the font, each drawn as A, so that the only
    // losses are those a test puts in.
    void writeLatinFont() const {
        QByteArray table;
        for (char c = 'a'; c <= 'z'; ++c)
            table +=
                QByteArray(1, c) + " = a.bmp\r\n" + QByteArray(1, char(c - 32)) + " = a.bmp\r\n";
        writeFontTable(table);
    }

    QString writeTexts(const PageTexts& texts) {
        const QString p = path("text.txt");
        SaveText(texts, p);
        return p;
    }

    // The page as the renderer must have drawn it: black, with glyphs at
    // (column, line) of the text area.
    static TBitmap32 page(const std::vector<std::tuple<const TBitmap32*, int, int>>& glyphs) {
        TBitmap32 image(kPageWidth, kPageHeight);
        image.Clear(clBlack32);
        for (const auto& [g, column, line] : glyphs) g->DrawTo(image, 16 + column, 1 + 16 * line);
        return image;
    }

    TBitmap32 decoded(const QByteArray& bytes, int p) const {
        PagePalette palette;
        TBitmap32 image;
        PageArchive::FromBytes(bytes).DecodePage(p, palette, image);
        return image;
    }

    QString fontDir;
    TBitmap32 glyphA, glyphB;
};

}  // namespace grave::test
