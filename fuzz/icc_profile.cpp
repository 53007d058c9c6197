// ICC profile reader: header, tag table and every tag decoder, then typed
// access to each tag the reader kept.
// fuzz-link: zel
#include <cstddef>
#include <cstdint>
#include <string>

#include <zel/cmss/icc_profile.h>
#include <zel/errors.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const zel::cmss::_icc_profile profile(data, size);
        for (const auto& [tag, object] : profile.tags) {
            try {
                (void)profile.get_tag<zel::cmss::_type_curve>(tag);
            } catch (const zel::_nvserror&) {
            }
            (void)object->signature();
        }
    } catch (const zel::_nvserror&) {
    }
    return 0;
}
