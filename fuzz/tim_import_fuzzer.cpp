// Importing arbitrary bytes as a TIM file into a page, through the import
// the page editor and gravetool use, and the finding that asks about it.
#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "error.h"
#include "fuzz_support.h"
#include "page_archive.h"
#include "tim_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const QByteArray blank(grave::kPageBytes, '\x5A');
    const QByteArray tim = grave::fuzz::bytes(data + 1, size - 1);
    QByteArray page = blank;
    try {
        grave::importTimIntoPage(page, tim, QStringLiteral("input.tim"));
    } catch (const grave::Error&) {
        // Refused, so nothing may have changed.
        if (page != blank) __builtin_trap();
        return 0;
    }
    if (page.size() != grave::kPageBytes) __builtin_trap();
    // The palette is bytes 20 to 51 of the file, the rows what follows 64.
    if (std::memcmp(page.constData(), tim.constData() + grave::kTimPaletteOffset,
                    grave::kPagePaletteBytes) != 0)
        __builtin_trap();
    const qsizetype pixels =
        tim.size() > grave::kTimPixelOffset
            ? std::min<qsizetype>(tim.size() - grave::kTimPixelOffset, grave::kPagePixelBytes)
            : 0;
    if (std::memcmp(page.constData() + grave::kPagePaletteBytes,
                    tim.constData() + grave::kTimPixelOffset, size_t(pixels)) != 0 ||
        std::memcmp(page.constData() + grave::kPagePaletteBytes + pixels,
                    blank.constData() + grave::kPagePaletteBytes + pixels,
                    size_t(grave::kPagePixelBytes - pixels)) != 0)
        __builtin_trap();
    // A file cut short is always asked about.
    const QString finding = grave::timFormFinding(QStringLiteral("input.tim"), tim);
    if (tim.size() < grave::kTimFileSize && finding.isEmpty()) __builtin_trap();
    return 0;
}
