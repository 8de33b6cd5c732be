// Importing arbitrary bytes as a TIM file into a page.
#include <QByteArray>
#include <cstdint>

#include "error.h"
#include "fuzz_support.h"
#include "page_archive.h"
#include "tim_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const QByteArray blank(grave::kPageArchiveSize + 7, '\x5A');
    static grave::PageArchive archive = grave::PageArchive::FromBytes(blank);
    const int page = data[0] % grave::kPageCount;
    const QByteArray tim = grave::fuzz::bytes(data + 1, size - 1);
    const QByteArray palette = archive.PaletteBytes(page), pixels = archive.PixelBytes(page);
    try {
        grave::importTim(archive, page, tim, QStringLiteral("input.tim"));
    } catch (const grave::Error&) {
        // Refused, so nothing may have changed.
        if (archive.PaletteBytes(page) != palette || archive.PixelBytes(page) != pixels)
            __builtin_trap();
    }
    // Nothing outside the page's palette and rows may change.
    if (!grave::fuzz::sameOutsidePage(blank, archive.Bytes(), page, true)) __builtin_trap();
    grave::fuzz::restorePage(archive, blank, page);
    return 0;
}
