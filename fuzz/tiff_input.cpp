// The TIFF reader: directory checks, metadata (the "TIFF" and "EXIF" blocks,
// profile, resolution) and the decoded raster.
// fuzz-link: zel
#include "format_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_format_reader("tiff", data, size);
}
