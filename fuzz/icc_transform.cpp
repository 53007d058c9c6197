// Transforms built from ICC profiles (both directions, the rendering intent
// taken from the last byte) run over a few pixels, NaN and out-of-range
// values included.
// fuzz-link: zel
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <string>

#include <zel/cmss/icc_profile.h>
#include <zel/cmss/transformation.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        // Only bytes that parse as a profile go on to build colour spaces.
        const zel::cmss::_icc_profile profile(bytes);
        (void)profile.tags.size();
    } catch (const zel::_nvserror&) {
        return 0;
    }
    try {
        auto device = zel::color::make_colorspace_ICC(bytes);
        auto def = device->clone();
        // The same profile in two states, so the transforms below run device to definition and
        // back.
        device->set_state(zel::color::_colorspace::STATE_DEVICE);
        def->set_state(zel::color::_colorspace::STATE_DEF);
        zel::cmss::_pixel_buffer pixels(5);
        // Five pixels of 16 floats: every 11th is NaN, the rest (i % 7) / 4 - 0.25, from -0.25 to
        // 1.25; for i = 3 that is 0.5.
        for (int i = 0; i < 5 * 16; ++i) pixels.data[i] = i % 11 == 0 ? NAN : float(i % 7) / 4.0f - 0.25f;
        // The loop runs once, with the intent taken as the last byte modulo 4.
        for (int intent = data[size - 1] % 4, once = 0; once < 1; ++once) {
            try {
                // Each direction is caught on its own, so a refused one does not skip the other.
                zel::cmss::_transformation(intent, *device, *def, true).apply(pixels);
            } catch (const zel::_nvserror&) {
            }
            try {
                zel::cmss::_transformation(intent, *def, *device, true).apply(pixels);
            } catch (const zel::_nvserror&) {
            }
        }
    } catch (const zel::_nvserror&) {
    }
    return 0;
}
