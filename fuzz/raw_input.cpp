// The camera RAW reader: LibRaw's parsing and decoding through our stream
// adapter, and the metadata built around it (EXIF, maker notes, CIFF).
// fuzz-link: zel
#include "format_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_format_reader("raw", data, size);
}
