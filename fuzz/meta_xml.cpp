// Metadata XML reader, followed by a write of what it accepted.
// fuzz-link: zel
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    zel::image::_internal_image_meta meta(1, 1, 1.0f);
    try {
        std::istringstream in(bytes);
        zel::image::read_meta_xml(in, meta);
        std::ostringstream out;
        meta.write_xml(out);
    } catch (const zel::_nvserror&) {
    }
    return 0;
}
