// Working-image stream reader: the header, the metadata XML and the planes.
// fuzz-link: zel
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/internal_image_stream.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        std::istringstream in(bytes);
        auto image = zel::image::read_internal_image(in);
    } catch (const zel::_nvserror_logic& e) {
        // Malformed bytes are refused with a runtime error, never by an
        // internal check.
        std::fprintf(stderr, "%s\n", e.what());
        std::abort();
    } catch (const zel::_nvserror&) {
    }
    return 0;
}
