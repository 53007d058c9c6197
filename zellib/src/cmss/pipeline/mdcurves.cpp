// One tone curve per channel, each precomputed into 65536 values at
// i / 65535. A lookup interpolates linearly between the two neighbouring
// entries, so 16-bit data keeps its precision through a curve and its
// inverse; a functional curve's first cells, where a power below 1 bends
// too fast for that, are evaluated. Inputs are limited to 0..1; NaN counts
// as 0.
#include <zel/cmss/mdlut.h>

#include "cmss/pipeline/curve_table_lookup.h"
#include "cmss/pipeline/mdcurves_avx2.h"

#include <zel/errors.h>
#include <zel/threads.h>
#include <zel/utils/cpu_features.h>
#include <zel/utils/mformat.h>

#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace zel::cmss {
namespace elem_mdcurves {

using detail::curve_table_lookup;

_1d_basic::~_1d_basic() = default;

namespace {

// The start of a functional curve's upper segment on the output side, and
// its inverse given that start: inverse() computes the start each time, a
// table takes it once.
float functional_start(const _1d_functional& k) { return std::pow(k.a * k.d + k.b, k.g) + k.e; }

float functional_inverse(const _1d_functional& k, float y, float y0) {
    if (y > y0) return (std::pow(y - k.e, 1.0f / k.g) - k.b) / k.a;
    // A flat lower segment has no inverse: take the start of the upper one.
    if (k.c == 0) return k.d;
    return (y - k.f) / k.c;
}

}  // namespace

// Rebuilds all SIZE entries as value(i / 65535), or as the inverse when inverted_table is set.
// scale returns to 1 because the new table holds no scaling.
void _1d_basic::fill(bool inverted_table) {
    inverted = inverted_table;
    scale = 1.0f;
    table.resize(SIZE);
    // A functional curve costs a power or two an entry: a converter to a
    // gamma space would spend milliseconds here on one thread. Entries are
    // independent, so the table is the same however the range is split.
    float* out = table.data();
    // Only inverted functional curves take this route; y0 is computed here once instead of inside
    // inverse() for every entry.
    const auto* functional = inverted ? dynamic_cast<const _1d_functional*>(this) : nullptr;
    const float y0 = functional ? functional_start(*functional) : 0.0f;
    // The range is split into blocks of FILL_GRAIN entries, so SIZE must be a multiple of
    // FILL_GRAIN for every entry to be written.
    threads::parallel_for(0, SIZE / FILL_GRAIN, [this, out, functional, y0](int first, int last) {
        for (int i = first * FILL_GRAIN; i < last * FILL_GRAIN; ++i) {
            const float x = float(i) / 65535.0f;
            out[i] = functional ? functional_inverse(*functional, x, y0) : inverted ? inverse(x) : value(x);
        }
    });
}

// Evaluates directly without the table, scaled the same way the table is after merge_next_scale3.
float _1d_basic::exact(float x) const { return (inverted ? inverse(x) : value(x)) * scale; }

// With exact_low set, inputs strictly inside the first EXACT_CELLS cells skip the table. Zero,
// negatives, NaN and larger inputs still interpolate.
float _1d_basic::lookup(float x) const {
    if (exact_low) {
        const float v = x * 65535.0f;
        if (v > 0 && v < float(EXACT_CELLS)) return exact(x);
    }
    return curve_table_lookup(table.data(), x);
}

float _1d_functional::value(float x) const {
    if (x >= d) {
        const float base = a * x + b;
        return std::pow(base, g) + e;
    }
    return c * x + f;
}

float _1d_functional::inverse(float y) const { return functional_inverse(*this, y, functional_start(*this)); }

namespace {

// Piecewise-linear lookup of x in the ascending list xs giving ys.
float tabular_lookup(const std::vector<float>& xs, const std::vector<float>& ys, float x) {
    // xs must ascend. At or below the first x, and for NaN through the negated test, the result is
    // ys[0]; at or past the last x it is ys[n - 1].
    const std::size_t n = xs.size();
    if (!(x > xs[0])) return ys[0];
    if (x >= xs[n - 1]) return ys[n - 1];
    // Bisection keeps xs[lo] < x <= xs[hi] until the two indices are neighbours.
    std::size_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (x <= xs[mid])
            hi = mid;
        else
            lo = mid;
    }
    const float span = xs[hi] - xs[lo];
    // Equal neighbouring xs, such as a flat stretch being inverted, return the lower y instead of
    // dividing by zero.
    if (span == 0) return ys[lo];
    // For example, xs 0, 0.5 with ys 0, 0.2 give 0.1 at x = 0.25.
    return ((x - xs[lo]) * ys[hi] + (xs[hi] - x) * ys[lo]) / span;
}

}  // namespace

// Samples are spread evenly over 0..1, so five samples give xs 0, 0.25, 0.5, 0.75, 1. Fewer than
// two raise an error.
_1d_tabular::_1d_tabular(const std::vector<float>& samples) : ys(samples) {
    if (samples.size() < 2)
        raise_runtime_error_str(ZEL_HERE, utils::translate("zel_cmss", "Invalid 1d table"));
    xs.resize(samples.size());
    const double last = double(samples.size() - 1);
    for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = static_cast<float>(double(i) / last);
}

float _1d_tabular::value(float x) const { return tabular_lookup(xs, ys, x); }
// The inverse swaps the two lists, so it needs ys to ascend as well.
float _1d_tabular::inverse(float y) const { return tabular_lookup(ys, xs, y); }

namespace {

// Compares bits, so 0.0 and -0.0 differ while a NaN with the same bits matches itself.
bool same_bits(const std::vector<float>& x, const std::vector<float>& y) {
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0);
}

// Two curves whose tables are the same, value for value: the same kind and
// the same parameters or samples, bit for bit.
bool same_curve(const _1d_basic& x, const _1d_basic& y) {
    // Kinds are told apart with dynamic_cast; curves of two different kinds are never the same.
    if (dynamic_cast<const _1d_id*>(&x) && dynamic_cast<const _1d_id*>(&y)) return true;
    const auto* fx = dynamic_cast<const _1d_functional*>(&x);
    const auto* fy = dynamic_cast<const _1d_functional*>(&y);
    if (fx && fy) {
        // All seven parameters sit in one buffer so that memcmp compares them bit for bit.
        const float px[7] = {fx->g, fx->a, fx->b, fx->e, fx->c, fx->f, fx->d};
        const float py[7] = {fy->g, fy->a, fy->b, fy->e, fy->c, fy->f, fy->d};
        return std::memcmp(px, py, sizeof px) == 0;
    }
    const auto* tx = dynamic_cast<const _1d_tabular*>(&x);
    const auto* ty = dynamic_cast<const _1d_tabular*>(&y);
    return tx && ty && same_bits(tx->xs, ty->xs) && same_bits(tx->ys, ty->ys);
}

// Fills every curve's table; a curve equal to an earlier one copies its table
// (the channels of most spaces share one curve).
void fill_all(std::vector<std::unique_ptr<_1d_basic>>& curves, bool inverted) {
    for (std::size_t k = 0; k < curves.size(); ++k) {
        // Finds the first earlier curve with the same definition; the search is quadratic in the
        // channel count.
        std::size_t j = 0;
        while (j < k && !same_curve(*curves[j], *curves[k])) ++j;
        if (j < k) {
            // The copy takes the table, direction and scale of 1, just as fill would have set
            // them.
            curves[k]->table = curves[j]->table;
            curves[k]->inverted = inverted;
            curves[k]->scale = 1.0f;
        } else {
            curves[k]->fill(inverted);
        }
    }
}

}  // namespace

// Identity curves become _1d_id, functional ones get exact low cells, sampled ones become
// _1d_tabular, and any other kind becomes the identity.
_elem_mdcurve::_elem_mdcurve(const std::vector<curve_data>& curves) : count_(unsigned(curves.size())) {
    for (const curve_data& c : curves) {
        if (c.is_identity())
            curves_.push_back(std::make_unique<_1d_id>());
        else if (c.kind == curve_data::FUNCTIONAL) {
            curves_.push_back(std::make_unique<_1d_functional>(c));
            curves_.back()->exact_low = true;
        }
        else if (c.kind == curve_data::SAMPLED)
            curves_.push_back(std::make_unique<_1d_tabular>(c.samples));
        else
            curves_.push_back(std::make_unique<_1d_id>());
    }
    while (curves_.size() % 4 != 0 || curves_.empty()) curves_.push_back(std::make_unique<_1d_id>());
    // Curves were padded above to a multiple of four, at least four, so the vector paths see whole
    // groups. The forward tables are then filled.
    fill_all(curves_, false);
}

_elem_mdcurve::~_elem_mdcurve() = default;

// Channels match when both are plain identities, or when their tables are identical and exact_low
// agrees. With exact_low set, the definition, direction and scale must also agree, since the exact
// path skips the table.
bool _elem_mdcurve::same_channel(std::size_t j, std::size_t k) const {
    const _1d_basic& x = *curves_[j];
    const _1d_basic& y = *curves_[k];
    if (x.plain_identity || y.plain_identity) return x.plain_identity && y.plain_identity;
    if (!same_bits(x.table, y.table) || x.exact_low != y.exact_low) return false;
    return !x.exact_low || (same_curve(x, y) && x.inverted == y.inverted && x.scale == y.scale);
}

void _elem_mdcurve::apply_scalar(_pixel_buffer& buffer) const {
    // Channels beyond FLOATS are never touched.
    const std::size_t n = std::min<std::size_t>(curves_.size(), _pixel_buffer::FLOATS);
    for (std::size_t k = 0; k < n; ++k) {
        const _1d_basic& c = *curves_[k];
        if (c.plain_identity) continue;
        float* p = buffer.data + k;
        // exact_low curves go through lookup value by value; the others read the table directly.
        if (c.exact_low) {
            for (int i = 0; i < buffer.count; ++i, p += _pixel_buffer::FLOATS) *p = c.lookup(*p);
        } else {
            const float* t = c.table.data();
            for (int i = 0; i < buffer.count; ++i, p += _pixel_buffer::FLOATS) *p = curve_table_lookup(t, *p);
        }
    }
}

void _elem_mdcurve::apply_sse(_pixel_buffer& buffer) const {
    // Four channels per group; since curves_ is padded to a multiple of four, the groups cover
    // every channel up to FLOATS.
    const std::size_t groups = std::min<std::size_t>(curves_.size(), _pixel_buffer::FLOATS) / 4;
    for (std::size_t g = 0; g < groups; ++g) {
        const float* t[4];
        int lanes[4], exact_lanes[4];
        bool any = false;
        for (int l = 0; l < 4; ++l) {
            const _1d_basic& c = *curves_[4 * g + l];
            t[l] = c.table.data();
            // Lanes of curves that change values get all ones; identity lanes keep their input.
            lanes[l] = c.plain_identity ? 0 : -1;
            exact_lanes[l] = !c.plain_identity && c.exact_low ? -1 : 0;
            any = any || !c.plain_identity;
        }
        if (!any) continue;
        const __m128 replace = _mm_castsi128_ps(_mm_setr_epi32(lanes[0], lanes[1], lanes[2], lanes[3]));
        const __m128 exact =
            _mm_castsi128_ps(_mm_setr_epi32(exact_lanes[0], exact_lanes[1], exact_lanes[2], exact_lanes[3]));
        const __m128 zero = _mm_setzero_ps();
        const __m128 top = _mm_set1_ps(65535.0f);
        const __m128 top_cell = _mm_set1_ps(65534.0f);
        const __m128 exact_cells = _mm_set1_ps(float(_1d_basic::EXACT_CELLS));
        float* p = buffer.data + 4 * g;
        for (int i = 0; i < buffer.count; ++i, p += _pixel_buffer::FLOATS) {
            const __m128 x = _mm_load_ps(p);
            // _mm_max_ps returns its second operand when either is NaN, so a NaN input becomes 0,
            // as in the scalar lookup.
            __m128 v = _mm_max_ps(_mm_mul_ps(x, top), zero);  // NaN gives 0
            v = _mm_min_ps(v, top);
            // The cell is capped at 65534 so that idx + 1 stays inside the table. v = 65535 gives
            // cell 65534 with frac 1, which is the last entry.
            const __m128i cell = _mm_cvttps_epi32(_mm_min_ps(v, top_cell));
            const __m128 frac = _mm_sub_ps(v, _mm_cvtepi32_ps(cell));
            alignas(16) int idx[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(idx), cell);
            const __m128 lo = _mm_setr_ps(t[0][idx[0]], t[1][idx[1]], t[2][idx[2]], t[3][idx[3]]);
            const __m128 hi =
                _mm_setr_ps(t[0][idx[0] + 1], t[1][idx[1] + 1], t[2][idx[2] + 1], t[3][idx[3] + 1]);
            __m128 y = _mm_add_ps(lo, _mm_mul_ps(frac, _mm_sub_ps(hi, lo)));
            // exact_low lanes with v strictly between 0 and EXACT_CELLS are recomputed from the
            // original p value, matching lookup.
            const int low = _mm_movemask_ps(
                _mm_and_ps(exact, _mm_and_ps(_mm_cmpgt_ps(v, zero), _mm_cmplt_ps(v, exact_cells))));
            if (low) {
                alignas(16) float ys[4];
                _mm_store_ps(ys, y);
                for (int l = 0; l < 4; ++l)
                    if (low & (1 << l)) ys[l] = curves_[4 * g + l]->exact(p[l]);
                y = _mm_load_ps(ys);
            }
            // Curved lanes take y, while identity lanes keep x bit for bit, NaN included.
            _mm_store_ps(p, _mm_or_ps(_mm_and_ps(replace, y), _mm_andnot_ps(replace, x)));
        }
    }
}

_pixel_buffer& _elem_mdcurve::apply(_pixel_buffer& buffer) const {
    const std::size_t groups = std::min<std::size_t>(curves_.size(), _pixel_buffer::FLOATS) / 4;
    // AVX2 handles up to four groups, which is 16 channels; otherwise the SSE path runs, and the
    // scalar path without SSE.
    if (utils::has_avx2_fma() && groups <= 4) {
        const _1d_basic* curves[_pixel_buffer::FLOATS];
        const float* tables[_pixel_buffer::FLOATS];
        bool replace[_pixel_buffer::FLOATS];
        for (std::size_t k = 0; k < 4 * groups; ++k) {
            curves[k] = curves_[k].get();
            tables[k] = curves_[k]->table.data();
            replace[k] = !curves_[k]->plain_identity;
        }
        cmss::detail::apply_curves_avx2(curves, tables, replace, int(groups), buffer.data, buffer.count);
    } else if (utils::has_sse()) {
        apply_sse(buffer);
    } else {
        apply_scalar(buffer);
    }
    return buffer;
}

// Each non-plain table must stay within half a 16-bit code of i / 65535, so entry 1000 times 65535
// must lie within 999.5..1000.5. A NaN fails the check.
bool _elem_mdcurve::is_identity() const {
    for (const auto& c : curves_) {
        if (c->plain_identity) continue;
        for (int i = 0; i < _1d_basic::SIZE; ++i)
            if (!(std::fabs(c->table[i] * 65535.0f - float(i)) <= 0.5f)) return false;
    }
    return true;
}

// fill_all resets scale to 1, so plain_identity can be decided again from the curve's type alone.
void _elem_mdcurve::invert() {
    fill_all(curves_, true);
    for (auto& c : curves_) c->plain_identity = dynamic_cast<const _1d_id*>(c.get()) != nullptr;
}

// Folds a following scale into the first three tables. scale also records the factor so the exact
// low path matches, and any factor other than 1 clears plain_identity, since even a _1d_id now
// scales.
void _elem_mdcurve::merge_next_scale3(float s0, float s1, float s2) {
    const float s[3] = {s0, s1, s2};
    for (int k = 0; k < 3; ++k) {
        if (s[k] == 1.0f) continue;
        for (float& v : curves_[k]->table) v *= s[k];
        curves_[k]->scale *= s[k];
        curves_[k]->plain_identity = false;
    }
}

}  // namespace elem_mdcurves

// The constructor fills the forward tables, so the element is ready to apply as soon as it is
// returned.
_element_ptr make_mdcurves(const std::vector<curve_data>& curves) {
    return std::make_unique<elem_mdcurves::_elem_mdcurve>(curves);
}

}  // namespace zel::cmss
