// The library's 22 coordinate converters and their registration.
#include <zel/color/ccs_converter.h>

#include "color/chroma_curve.h"
#include "color/def_qor.h"

#include <zel/color/brightness.h>
#include <zel/utils/cpu_features.h>
#include <zel/utils/locus.h>

#include <cstddef>
#include <cstring>
#include <mutex>

namespace zel::color {

namespace {

// Record i of interleaved data: stride * i bytes after data.
inline float* step_record(float* data, int stride, int i) noexcept {
    // Record i of interleaved data is stride * i bytes after data. The stride is in bytes and the
    // product is taken in std::ptrdiff_t.
    return reinterpret_cast<float*>(reinterpret_cast<char*>(data) +
                                    static_cast<std::ptrdiff_t>(stride) * i);
}

// Plain std::memmove with no self-check. The plane-shifting steps use it, and it stays correct if
// the planes overlap.
inline void step_copy_plane(float* to, const float* from, int n) noexcept {
    std::memmove(to, from, static_cast<std::size_t>(n) * sizeof(float));
}

// Each step fixes its source and target system ids as template arguments. The registry keys its
// map by this pair, and a later step of the same pair replaces an earlier one there.
template <int From, int To>
class _step : public _ccs2ccs_itf {
public:
    int source_system() const override { return From; }
    int target_system() const override { return To; }
};

// Algorithms 1 and 2: the fixed linear maps between XYZ and DEF.
void xyz_to_def(float& v0, float& v1, float& v2) noexcept {
    // The components are read into locals before any is written, because v0 is overwritten first
    // and the later rows still need the old X. The float coefficients are promoted to double and
    // each sum is rounded once to float.
    const double X = v0, Y = v1, Z = v2;
    v0 = static_cast<float>(0.20530617f * X + 0.71250737f * Y + 0.46703076f * Z);
    v1 = static_cast<float>(1.8536675f * X - 1.2796593f * Y - 0.4428586f * Z);
    v2 = static_cast<float>(-0.36545104f * X + 1.0119982f * Y - 0.6104245f * Z);
}

void def_to_xyz(float& v0, float& v1, float& v2) noexcept {
    // Same scheme as xyz_to_def: read all three, compute in double, round each result once.
    const double D = v0, E = v1, F = v2;
    v0 = static_cast<float>(0.6711598f * D + 0.4955001f * E + 0.15401706f * F);
    v1 = static_cast<float>(0.7061342f * D + 0.02476116f * E + 0.5222934f * F);
    v2 = static_cast<float>(0.7688592f * D - 0.25559714f * E - 0.8645224f * F);
}

class _XYZ2DEF final : public _step<CCS_XYZ, CCS_DEF> {
public:
    // Both layouts apply the same per-value map, so planar and interleaved results agree.
    void convert_planar(float* p0, float* p1, float* p2, int n, float) const override {
        for (int i = 0; i < n; ++i)
            xyz_to_def(p0[i], p1[i], p2[i]);
    }
    void convert_interleaved(float* data, int stride, int n, float) const override {
        for (int i = 0; i < n; ++i) {
            float* r = step_record(data, stride, i);
            xyz_to_def(r[0], r[1], r[2]);
        }
    }
};

class _DEF2XYZ final : public _step<CCS_DEF, CCS_XYZ> {
public:
    void convert_planar(float* p0, float* p1, float* p2, int n, float) const override {
        for (int i = 0; i < n; ++i)
            def_to_xyz(p0[i], p1[i], p2[i]);
    }
    void convert_interleaved(float* data, int stride, int n, float) const override {
        for (int i = 0; i < n; ++i) {
            float* r = step_record(data, stride, i);
            def_to_xyz(r[0], r[1], r[2]);
        }
    }
};

// Algorithms 3 and 5: planes four at a time when SSE is on.
class _DEF2Qor final : public _step<CCS_DEF, CCS_Qor> {
public:
    // The three limits are kept as given and passed unchanged to every detail call. register_all
    // gives 0.9216, 1.7014117e38 and FLT_MIN.
    _DEF2Qor(float sq_limit, float overflow, float tiny) : m_limits{sq_limit, overflow, tiny} {}

    void convert_planar(float* p0, float* p1, float* p2, int n, float) const override {
        // The vector routine is used for four or more values when SSE is present, and the scalar
        // routine otherwise. Interleaved data is always converted value by value.
        if (n >= 4 && utils::has_sse())
            detail::def_to_qor_vector(p0, p1, p2, n, m_limits);
        else
            detail::def_to_qor_scalar(p0, p1, p2, n, m_limits);
    }
    void convert_interleaved(float* data, int stride, int n, float) const override {
        for (int i = 0; i < n; ++i) {
            float* r = step_record(data, stride, i);
            detail::def_to_qor_value(r[0], r[1], r[2], m_limits);
        }
    }

private:
    detail::_def2qor_limits m_limits;
};

// Algorithms 4 and 5.
class _Qor2DEF final : public _step<CCS_Qor, CCS_DEF> {
public:
    void convert_planar(float* p0, float* p1, float* p2, int n, float) const override {
        // Same dispatch as _DEF2Qor: the vector routine from four values with SSE.
        if (n >= 4 && utils::has_sse())
            detail::qor_to_def_vector(p0, p1, p2, n);
        else
            detail::qor_to_def_scalar(p0, p1, p2, n);
    }
    void convert_interleaved(float* data, int stride, int n, float) const override {
        for (int i = 0; i < n; ++i) {
            float* r = step_record(data, stride, i);
            detail::qor_to_def_value(r[0], r[1], r[2]);
        }
    }
};

// Algorithm 6: the first component between linear B and lin-log b.
template <int From, int To>
class _to_lin_log final : public _step<From, To> {
public:
    // Only the first plane changes. The mapping is built per call from t, the brightness reference
    // of this conversion. map_in_place picks its own vector or scalar route.
    void convert_planar(float* p0, float*, float*, int n, float t) const override {
        _B2b_mapping(t).map_in_place(p0, n);
    }
    void convert_interleaved(float* data, int stride, int n, float t) const override {
        // Built once outside the loop, so 1 / t is computed once per call, not per record.
        const _B2b_mapping mapping(t);
        for (int i = 0; i < n; ++i) {
            float* r = step_record(data, stride, i);
            r[0] = mapping.map(r[0]);
        }
    }
};

template <int From, int To>
class _to_linear final : public _step<From, To> {
public:
    void convert_planar(float* p0, float*, float*, int n, float t) const override {
        _b2B_mapping(t).map_in_place(p0, n);
    }
    void convert_interleaved(float* data, int stride, int n, float t) const override {
        // As in _to_lin_log, one mapping per call. Its constructor takes a logarithm of FLT_MAX /
        // t.
        const _b2B_mapping mapping(t);
        for (int i = 0; i < n; ++i) {
            float* r = step_record(data, stride, i);
            r[0] = mapping.map(r[0]);
        }
    }
};

// Algorithm 7: drop the brightness, the chromatic pair moves down.
template <int From, int To>
class _drop_brightness final : public _step<From, To> {
public:
    void convert_planar(float* p0, float* p1, float* p2, int n, float) const override {
        if (n <= 0)
            return;
        // The order matters: p0 takes p1 before p1 takes p2, so each plane is read before it is
        // overwritten. p2 keeps its old contents.
        step_copy_plane(p0, p1, n);
        step_copy_plane(p1, p2, n);
    }
    void convert_interleaved(float* data, int stride, int n, float) const override {
        for (int i = 0; i < n; ++i) {
            float* r = step_record(data, stride, i);
            r[0] = r[1];
            r[1] = r[2];
        }
    }
};

// Algorithm 8: the chromatic pair moves up and the brightness is set: to
// the brightness reference t (linear systems) or to 1, the lin-log value of t
// itself (lin-log systems).
template <int From, int To, bool LinLog>
class _add_brightness final : public _step<From, To> {
public:
    // This is the mirror of _drop_brightness, and the copies run from the top down. Example: (e,
    // f, x) becomes (e, e, f) after p2 <- p1, then (e, e, f) after p1 <- p0, then (t, e, f).
    void convert_planar(float* p0, float* p1, float* p2, int n, float t) const override {
        if (n <= 0)
            return;
        step_copy_plane(p2, p1, n);
        step_copy_plane(p1, p0, n);
        const float value = LinLog ? 1.0f : t;
        for (int i = 0; i < n; ++i)
            p0[i] = value;
    }
    void convert_interleaved(float* data, int stride, int n, float t) const override {
        const float value = LinLog ? 1.0f : t;
        for (int i = 0; i < n; ++i) {
            float* r = step_record(data, stride, i);
            // The same top-down order as the planar copy, so no component is overwritten before it
            // is read.
            r[2] = r[1];
            r[1] = r[0];
            r[0] = value;
        }
    }
};

// Algorithms 9 and 10 on the chromatic pair, which starts at component
// `First` (1 for the systems with a brightness, 0 for ef and ch).
template <int From, int To, int First, bool ToPolar>
class _polar_step final : public _step<From, To> {
public:
    void convert_planar(float* p0, float* p1, float* p2, int n, float) const override {
        if (n <= 0)
            return;
        // The hue table and mean chroma are fetched once per call, not once per value.
        const utils::locus::_hue_table& table = utils::locus::get_hue_table();
        const float mean = utils::locus::get_mean_chroma();
        // First == 0 uses planes 0 and 1, and First == 1 uses planes 1 and 2. The brightness plane
        // is never touched.
        float* a = First == 0 ? p0 : p1;
        float* b = First == 0 ? p1 : p2;
        for (int i = 0; i < n; ++i)
            apply(a[i], b[i], table, mean);
    }
    void convert_interleaved(float* data, int stride, int n, float) const override {
        if (n <= 0)
            return;
        const utils::locus::_hue_table& table = utils::locus::get_hue_table();
        const float mean = utils::locus::get_mean_chroma();
        for (int i = 0; i < n; ++i) {
            float* r = step_record(data, stride, i);
            apply(r[First], r[First + 1], table, mean);
        }
    }

private:
    // The direction is fixed at compile time by ToPolar. Both layouts call this, so they stay
    // identical.
    static void apply(float& x, float& y, const utils::locus::_hue_table& table, float mean) {
        if constexpr (ToPolar)
            ef_to_ch(x, y, table, mean);
        else
            ch_to_ef(x, y, table, mean);
    }
};

// Each call takes ownership of its new object and recomposes every path at once. Order matters in
// two ways: a later converter of a pair replaces an earlier one, and among equal-length paths the
// registry keeps the one found first.
void register_all() {
    register_converter(new _XYZ2DEF());
    register_converter(new _DEF2XYZ());
    register_converter(new _DEF2Qor(0.9216f, 1.7014117e38f, FLT_MIN));
    register_converter(new _Qor2DEF());
    register_converter(new _to_lin_log<CCS_Qor, CCS_qor>());          // _Qor2qor
    register_converter(new _to_linear<CCS_qor, CCS_Qor>());           // _qor2Qor
    register_converter(new _drop_brightness<CCS_Qor, CCS_ef>());      // _Qor2ef
    register_converter(new _add_brightness<CCS_ef, CCS_Qor, false>());  // _ef2Qor
    register_converter(new _drop_brightness<CCS_qor, CCS_ef>());      // _qor2ef
    register_converter(new _add_brightness<CCS_ef, CCS_qor, true>());   // _ef2qor
    register_converter(new _to_lin_log<CCS_Bch, CCS_bch>());          // _Bch2bch
    register_converter(new _to_linear<CCS_bch, CCS_Bch>());           // _bch2Bch
    register_converter(new _drop_brightness<CCS_Bch, CCS_ch>());      // _Bch2ch
    register_converter(new _add_brightness<CCS_ch, CCS_Bch, false>());  // _ch2Bch
    register_converter(new _drop_brightness<CCS_bch, CCS_ch>());      // _bch2ch
    register_converter(new _add_brightness<CCS_ch, CCS_bch, true>());   // _ch2bch
    register_converter(new _polar_step<CCS_Qor, CCS_Bch, 1, true>());   // _Qor2Bch
    register_converter(new _polar_step<CCS_Bch, CCS_Qor, 1, false>());  // _Bch2Qor
    register_converter(new _polar_step<CCS_qor, CCS_bch, 1, true>());   // _qor2bch
    register_converter(new _polar_step<CCS_bch, CCS_qor, 1, false>());  // _bch2qor
    register_converter(new _polar_step<CCS_ef, CCS_ch, 0, true>());     // _ef2ch
    register_converter(new _polar_step<CCS_ch, CCS_ef, 0, false>());    // _ch2ef
}

}  // namespace

void register_converters() {
    // std::call_once runs the registration exactly once, even when converters are constructed from
    // several threads at the same time. Every _ccs_converter constructor calls this before its map
    // lookup.
    static std::once_flag once;
    std::call_once(once, register_all);
}

}  // namespace zel::color
