// The OpenEXR reader: header, preview and the decoded raster.
// fuzz-link: zel
#include "format_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_format_reader("exr", data, size);
}
