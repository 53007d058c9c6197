// Pyramid depth, level sizes and quantiser scales.
#include <zel/iQor/pyramid.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include <zel/errors.h>

namespace zel::iQor {

// Computes depth as ln((min side × 0.1) / ln 3), truncated toward zero and clamped at 0. For
// example, a minimum side of 1000 gives about 91.02, whose log is 4.51, so depth 4. A minimum side
// of 30 gives depth 1, and 20 or less gives 0.
int pyramid_depth(int width, int height) {
    ZEL_ASSERT(width > 0 && height > 0);
    const int m = std::min(width, height);
    const double t = static_cast<double>(m) * static_cast<double>(0.1f);
    const float L = static_cast<float>(std::log(3.0));
    const float q = static_cast<float>(t / static_cast<double>(L));
    const float r = static_cast<float>(std::log(static_cast<double>(q)));
    const int depth = static_cast<int>(r);  // toward zero
    return depth < 0 ? 0 : depth;
}

// Fills the entries from the last to the first, so the last entry gets the full size and each
// earlier entry gets the coarser size of the one after it. Entry 0 is the coarsest.
void size_levels(std::vector<_quant_image>& quants, int width, int height) {
    ZEL_ASSERT(( width > 0 ) && ( height > 0 ));
    ZEL_ASSERT(!quants.empty());
    int w = width;
    int h = height;
    for (std::size_t i = quants.size(); i-- > 0;) {
        quants[i].resize(w, h);
        std::tie(w, h) = coarser_size(w, h);
    }
}

// Precision is clamped to [0.01, 100]. The finest scale is 100 / p, and each coarser level is
// three times the next finer one, capped at 10000. For example, p = 50 and depth 2 give {18, 6,
// 2}.
std::vector<float> quantiser_scales(float precision, int depth) {
    ZEL_ASSERT(depth >= 0);
    float p = precision;
    if (p > 100.f)
        p = 100.f;
    if (p < 0.01f)
        p = 0.01f;
    std::vector<float> s(static_cast<std::size_t>(depth) + 1);
    s[static_cast<std::size_t>(depth)] = static_cast<float>(100.0 / static_cast<double>(p));
    for (int k = depth; k >= 1; --k) {
        float v = static_cast<float>(3.0 * static_cast<double>(s[static_cast<std::size_t>(k)]));
        if (v > 10000.f)
            v = 10000.f;
        s[static_cast<std::size_t>(k - 1)] = v;
    }
    return s;
}

float brightness_multiplier(float scale) {
    return static_cast<float>(static_cast<double>(0.3f) * static_cast<double>(scale));
}

}  // namespace zel::iQor
