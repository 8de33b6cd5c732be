// The subtitle strip reader, and its writer on what it read.
#include <QByteArray>
#include <cstdint>

#include "bitmap32.h"
#include "error.h"
#include "fuzz_support.h"
#include "subtitle_strip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = grave::fuzz::bytes(data, size);
    TBitmap32 bitmap;
    const TSubsSize subs = grave::decodeSubs(input, bitmap);
    if (subs.Height != bitmap.Height() || subs.PixelCount + 1 != qint64(bitmap.PixelCount()))
        __builtin_trap();
    // Whole rows come back byte for byte; the partial row is gone.
    const QByteArray back = grave::encodeSubs(bitmap);
    if (back != input.left(back.size()) || back.size() != qsizetype(size / 960 * 960))
        __builtin_trap();
    return 0;
}
