// The CIFF reader and the CRW metadata built on it.
// fuzz-link: zel_io
#include <zel/errors.h>
#include <zel/image/meta_collection.h>
#include <zel/io/crw_meta.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        auto meta = zel::io::crw::read_meta(in);
    } catch (const zel::_nvserror&) {
    }
    return 0;
}
