// The Qor reader: container, thumbnail, header checks, metadata and the
// payload of both versions through their decompressors.
// fuzz-link: zel
#include "format_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_format_reader("qor", data, size);
}
