/*
 * Moves chosen chromaticities to their targets and drags their surroundings along with them. The
 * constructor turns each move into a source, a target and a radius of influence, and raises when a
 * move is longer than its radius. convert then adds each move's displacement to a point, with a
 * weight that falls from 1 at the source to 0 at the radius. Each radius is capped at half the
 * distance to white and to every other source, so no disc overlaps another disc or reaches white.
 */
#include "transform/color/color_correction_converter.h"

#include <zel/errors.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <cmath>

#include "transform/framework/framework.h"

namespace zel::transformation {

namespace {
float distance(const grid::_point_2d& a, const grid::_point_2d& b) {
    const float de = a.e - b.e;
    const float df = a.f - b.f;
    return std::sqrt(de * de + df * df);
}
}  // namespace

_converter_cc::_converter_cc(const std::vector<_cc_move>& moves) {
    for (const _cc_move& move : moves) {
        sources_.push_back({move.e, move.f});
        targets_.push_back({move.en, move.fn});
    }
    const grid::_point_2d white{0.0f, 0.0f};
    for (size_t k = 0; k < sources_.size(); ++k) {
        // For example, sources (0.2, 0) and (0.2, 0.1) are 0.2 from white, giving 0.1, and 0.1
        // from each other, giving 0.05. So each gets r = 0.05, and a move up to 0.05 long is
        // accepted.
        float r = distance(sources_[k], white) / 2.0f;
        for (size_t j = 0; j < sources_.size(); ++j)
            if (j != k) r = std::min(r, distance(sources_[k], sources_[j]) / 2.0f);
        const float m = distance(targets_[k], sources_[k]);
        // Also refuses moves that are not numbers.
        if (!(r >= m)) {
            const std::string text =
                (utils::mformat(framework::tr("Point {0} movement is too big ")) %
                 static_cast<int>(k))
                    .str();
            raise_runtime_error_str(ZEL_HERE, text);
        }
        // A negligible move gets radius 0. Since d >= 0, convert then always skips it.
        if (m <= 0.00001f) r = 0.0f;
        radii_.push_back(r);
    }
}

grid::_point_2d _converter_cc::convert(const grid::_point_2d& in) const {
    grid::_point_2d out = in;
    for (size_t k = 0; k < sources_.size(); ++k) {
        const float d = distance(in, sources_[k]);
        const float r = radii_[k];
        // Points on or outside the disc are not moved by this source.
        if (r <= d) continue;
        const float de = targets_[k].e - sources_[k].e;
        const float df = targets_[k].f - sources_[k].f;
        // At the centre the full displacement applies, which also avoids dividing r by a distance
        // near zero.
        if (d < 0.0001f) {
            out.e += de;
            out.f += df;
            continue;
        }
        const float kk = r / d;
        // weight = (r/d - 1)/(r/d) = 1 - d/r, so it falls linearly with distance. For example, r =
        // 0.05 and d = 0.025 give kk = 2 and weight 0.5.
        const float weight = (kk - 1.0f) / kk;
        out.e += de * weight;
        out.f += df * weight;
    }
    return out;
}

}  // namespace zel::transformation
