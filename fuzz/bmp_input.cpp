// The Windows BMP reader: header checks and the pixel rows.
// fuzz-link: zel
#include "format_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_format_reader("bmp", data, size);
}
