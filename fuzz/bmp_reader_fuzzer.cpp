// The BMP reader, including the hand-off to Qt's image readers.
#include <QByteArray>
#include <cstdint>

#include "bitmap32.h"
#include "bmp_file.h"
#include "error.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    grave::fuzz::ensureApplication();
    try {
        const TBitmap32 bitmap = grave::decodeBitmap(grave::fuzz::bytes(data, size));
        // Touch every pixel so that a short allocation shows.
        volatile TColor32 sum = 0;
        for (std::size_t i = 0; i < bitmap.PixelCount(); ++i) sum = sum + bitmap.Bits()[i];
    } catch (const grave::Error&) {
    }
    return 0;
}
