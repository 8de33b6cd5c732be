// The page text file reader: whatever it accepts must write back and read
// again to the same texts.
#include <QByteArray>
#include <cstdint>

#include "error.h"
#include "fuzz_support.h"
#include "page_text_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    grave::PageTexts texts;
    try {
        texts = grave::decodeTextFile(grave::fuzz::bytes(data, size));
    } catch (const grave::Error&) {
        return 0;
    }
    if (grave::decodeTextFile(grave::encodeTextFile(texts)) != texts) __builtin_trap();
    return 0;
}
