// The band layout of legacy payloads.
#include <zel/iQor/iqor_decompressor.h>

namespace zel::iQor {

// While a side is 20 or more, its right or lower half (a / 2 or b / 2 samples) becomes a band,
// width first. The lowest band goes last, as readers pop from the back.
std::vector<_tile_rect> legacy_tile_scheme(int width, int height) {
    std::vector<_tile_rect> scheme;
    int a = width;
    int b = height;
    while (a >= 20 || b >= 20) {
        if (a >= 20) {
            scheme.push_back({(a + 1) / 2, 0, a / 2, b});
            a = (a + 1) / 2;
        }
        if (b >= 20) {
            scheme.push_back({0, (b + 1) / 2, a, b / 2});
            b = (b + 1) / 2;
        }
    }
    scheme.push_back({0, 0, a, b});
    return scheme;
}

}  // namespace zel::iQor
