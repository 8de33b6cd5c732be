// Opening an archive, and decoding and encoding a page of arbitrary bytes.
#include <QByteArray>
#include <cstdint>

#include "bitmap32.h"
#include "error.h"
#include "fuzz_support.h"
#include "page_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = grave::fuzz::bytes(data, size);
    try {
        grave::PageArchive::FromBytes(input, QStringLiteral("input"));
    } catch (const grave::Error&) {
    }
    if (input.isEmpty()) return 0;

    // One archive for the whole run, with a tail of odd length; the input
    // fills the page's palette and rows.
    static const QByteArray blank(grave::kPageArchiveSize + 7, '\x5A');
    static grave::PageArchive archive = grave::PageArchive::FromBytes(blank);
    const int page = data[0] % grave::kPageCount;
    QByteArray pixels(grave::kPagePixelBytes, '\0');
    for (qsizetype i = 0; i < pixels.size(); ++i) pixels[i] = input[i % input.size()];
    archive.ReplacePaletteBytes(page, pixels.left(grave::kPagePaletteBytes));
    archive.ReplacePixelBytes(page, pixels);

    grave::PagePalette palette;
    TBitmap32 image;
    archive.DecodePage(page, palette, image);
    archive.EncodePage(image, page, palette);
    if (!grave::fuzz::sameOutsidePage(blank, archive.Bytes(), page, true)) __builtin_trap();
    grave::fuzz::restorePage(archive, blank, page);
    return 0;
}
