// Identity tests of curves.
#include <zel/cmss/tagdata.h>

#include <cmath>

namespace zel::cmss {

_tagdata_itf::~_tagdata_itf() = default;

// Sampled curves count as the identity only as the two-point table 0, 1. Functional ones count
// when the upper segment is y = x and either d <= 0 or the lower segment is also y = x. Any other
// kind returns true.
bool curve_data::is_identity() const {
    constexpr float eps = 1.1920929e-7f;
    if (kind == SAMPLED) return samples.size() == 2 && samples[0] == 0.0f && samples[1] == 1.0f;
    if (kind == FUNCTIONAL) {
        const bool upper = std::fabs(g - 1) < eps && std::fabs(a - 1) < eps && std::fabs(b) < eps &&
                           std::fabs(e) < eps;
        return upper && (d <= 0 || (std::fabs(c - 1) < eps && std::fabs(f) < eps));
    }
    return true;
}

// Empty input gives true. The first non-identity curve stops the scan.
bool all_identity(const std::vector<curve_data>& curves) {
    for (const curve_data& c : curves)
        if (!c.is_identity()) return false;
    return true;
}

}  // namespace zel::cmss
