// The converter object: runs one registered path over planes or records.
#include <zel/color/ccs_converter.h>

#include <zel/errors.h>
#include <zel/utils/autobuf.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zel::color {

namespace {

// Record i starts stride * i bytes after data, so the stride is in bytes and may be wider than the
// components (convert_colors_to_planar passes sizeof(_color)). The product is taken in
// std::ptrdiff_t, so a large stride times a large i does not overflow int.
inline const float* converter_record(const float* data, int stride, int i) noexcept {
    return reinterpret_cast<const float*>(reinterpret_cast<const char*>(data) +
                                          static_cast<std::ptrdiff_t>(stride) * i);
}

// The writable twin of the record lookup above, with the same byte-stride rule.
inline float* converter_record(float* data, int stride, int i) noexcept {
    return reinterpret_cast<float*>(reinterpret_cast<char*>(data) +
                                    static_cast<std::ptrdiff_t>(stride) * i);
}

// Copying a plane onto itself is skipped, which is what lets the in-place planar calls pass their
// own planes. std::memmove still gives the right result when two different planes overlap.
void converter_copy_plane(float* to, const float* from, int n) noexcept {
    if (to != from)
        std::memmove(to, from, static_cast<std::size_t>(n) * sizeof(float));
}

// Each step rewrites the planes in place, in path order, so every step sees the previous step's
// output. An empty path (a system converted to itself) leaves the planes as they are.
void run_planar(const _ccs_path& path, float* p0, float* p1, float* p2, int n, float t) {
    for (const _ccs2ccs_itf* step : path.steps)
        step->convert_planar(p0, p1, p2, n, t);
}

void run_interleaved(const _ccs_path& path, float* data, int stride, int n, float t) {
    for (const _ccs2ccs_itf* step : path.steps)
        step->convert_interleaved(data, stride, n, t);
}

// Byte stride of a scratch record of three packed floats: 12 bytes.
constexpr int RECORD3 = 3 * static_cast<int>(sizeof(float));

// Runs a path that passes through three components for records that keep
// only two: the records travel as three floats in scratch memory and come
// back as two. read(i, out) gives record i's three source components.
template <typename Read>
void run_through_scratch(const _ccs_path& path, Read&& read, float* dst, int dst_stride, int n,
                         float t) {
    // Three floats per record. The size is widened to 64 bits before multiplying, so 3 * n cannot
    // overflow int.
    utils::_autobuf<float> scratch(3 * static_cast<std::int64_t>(n));
    float* tmp = scratch.data();
    for (int i = 0; i < n; ++i)
        read(i, tmp + 3 * i);
    run_interleaved(path, tmp, RECORD3, n, t);
    // Only the first two components go back to the destination. The third scratch component is
    // dropped, because the target system keeps two.
    for (int i = 0; i < n; ++i) {
        float* r = converter_record(dst, dst_stride, i);
        r[0] = tmp[3 * i];
        r[1] = tmp[3 * i + 1];
    }
}

}  // namespace

// Registration runs first, because the map is empty until then. A pair with no registered path
// fails the assertion. The record points into the map's node, and the registry updates entries in
// place, so the pointer stays valid when more converters are registered.
_ccs_converter::_ccs_converter(int from, int to) {
    register_converters();
    const auto iter = G_CONV_MAP->find({from, to});
    ZEL_ASSERT(iter != G_CONV_MAP->end());
    m_rec.reset(new _record{from, to, &iter->second});
}

_ccs_converter::~_ccs_converter() = default;

int _ccs_converter::from_system() const {
    return m_rec->from;
}

int _ccs_converter::to_system() const {
    return m_rec->to;
}

void _ccs_converter::convert_planar(const float* s0, const float* s1, const float* s2, float* d0,
                                    float* d1, float* d2, int n, float t) const {
    if (n <= 0)
        return;
    const _ccs_path& path = *m_rec->path;
    const int count_from = ccs_component_count(m_rec->from);
    const int count_to = ccs_component_count(m_rec->to);
    // In place is only possible when every plane the path touches belongs to the caller. Example:
    // a path with planes == 3 between a two-component and a three-component system gives max(2, 3)
    // = 3 >= 3, so the caller's third plane serves as the path's third plane.
    if (d0 == s0 && d1 == s1 && d2 == s2 && std::max(count_from, count_to) >= path.planes) {
        ZEL_ASSERT(d0 != nullptr && d1 != nullptr && (path.planes < 3 || d2 != nullptr));
        run_planar(path, d0, d1, d2, n, t);
        return;
    }
    // The recursive call gets a non-null d2, so it cannot come back here. It takes the copy branch
    // below, with the scratch buffer as the third plane.
    if (path.planes == 3 && count_to == 2 && d2 == nullptr) {
        // The path passes through a three-component system but the caller
        // keeps only two planes: work on a scratch third plane.
        utils::_autobuf<float> scratch(n);
        convert_planar(s0, s1, s2, d0, d1, scratch.data(), n, t);
        return;
    }
    ZEL_ASSERT(s0 != nullptr && s1 != nullptr && (count_from < 3 || s2 != nullptr));
    ZEL_ASSERT(d0 != nullptr && d1 != nullptr && (path.planes < 3 || d2 != nullptr));
    // Sources are copied into the destination first and the path then runs there, so the sources
    // are never written. A third source plane is copied only when the source system has three
    // components.
    converter_copy_plane(d0, s0, n);
    converter_copy_plane(d1, s1, n);
    if (count_from == 3)
        converter_copy_plane(d2, s2, n);
    run_planar(path, d0, d1, d2, n, t);
}

void _ccs_converter::convert_interleaved_to_planar(const float* src, int src_stride, float* d0,
                                                   float* d1, float* d2, int n, float t) const {
    if (n <= 0)
        return;
    const _ccs_path& path = *m_rec->path;
    const int count_from = ccs_component_count(m_rec->from);
    const int count_to = ccs_component_count(m_rec->to);
    // The same scratch third plane as in convert_planar, for a caller that keeps only two
    // destination planes.
    if (path.planes == 3 && count_to == 2 && d2 == nullptr) {
        utils::_autobuf<float> scratch(n);
        convert_interleaved_to_planar(src, src_stride, d0, d1, scratch.data(), n, t);
        return;
    }
    ZEL_ASSERT(src != nullptr);
    ZEL_ASSERT(d0 != nullptr && d1 != nullptr && (path.planes < 3 || d2 != nullptr));
    // Records are spread into planes by byte stride. r[2] is read only for three-component
    // sources.
    for (int i = 0; i < n; ++i) {
        const float* r = converter_record(src, src_stride, i);
        d0[i] = r[0];
        d1[i] = r[1];
        if (count_from == 3)
            d2[i] = r[2];
    }
    // The path then runs in place on the destination planes.
    run_planar(path, d0, d1, d2, n, t);
}

void _ccs_converter::convert_planar_to_interleaved(const float* s0, const float* s1,
                                                   const float* s2, float* dst, int dst_stride,
                                                   int n, float t) const {
    if (n <= 0)
        return;
    const _ccs_path& path = *m_rec->path;
    const int count_from = ccs_component_count(m_rec->from);
    const int count_to = ccs_component_count(m_rec->to);
    ZEL_ASSERT(s0 != nullptr && s1 != nullptr && (count_from < 3 || s2 != nullptr));
    ZEL_ASSERT(dst != nullptr);
    // Two-float destination records have no room for the third component the path passes through,
    // so the work goes through three-float scratch records.
    if (path.planes == 3 && count_to == 2) {
        // Three floats per record on the way, two in the destination.
        run_through_scratch(
            path,
            [&](int i, float* out) {
                out[0] = s0[i];
                out[1] = s1[i];
                // A missing third source component enters the path as 0.
                out[2] = count_from == 3 ? s2[i] : 0.0f;
            },
            dst, dst_stride, n, t);
        return;
    }
    // Record components are written first and the path then runs in place on the destination
    // records, using their stride.
    for (int i = 0; i < n; ++i) {
        float* r = converter_record(dst, dst_stride, i);
        r[0] = s0[i];
        r[1] = s1[i];
        if (count_from == 3)
            r[2] = s2[i];
    }
    run_interleaved(path, dst, dst_stride, n, t);
}

void _ccs_converter::convert_colors_to_planar(const _color* values, float* d0, float* d1,
                                              float* d2, int n, float t) const {
    if (n <= 0)
        return;
    ZEL_ASSERT(values != nullptr);
    // Each _color is one record. Its components begin the record and the stride is the whole
    // struct, so this routes through the interleaved-to-planar code.
    convert_interleaved_to_planar(values->components, static_cast<int>(sizeof(_color)), d0, d1,
                                  d2, n, t);
}

void _ccs_converter::convert_interleaved(const float* src, int src_stride, float* dst,
                                         int dst_stride, int n, float t) const {
    if (n <= 0)
        return;
    const _ccs_path& path = *m_rec->path;
    const int count_from = ccs_component_count(m_rec->from);
    const int count_to = ccs_component_count(m_rec->to);
    ZEL_ASSERT(src != nullptr && dst != nullptr);
    // For the same buffer, when the record holds every component the path uses, there is no copy
    // and the path runs directly on it with the destination stride.
    if (src == dst && std::max(count_from, count_to) >= path.planes) {
        run_interleaved(path, dst, dst_stride, n, t);
        return;
    }
    // As in convert_planar_to_interleaved, two-component destination records go through
    // three-float scratch records.
    if (path.planes == 3 && count_to == 2) {
        run_through_scratch(
            path,
            [&](int i, float* out) {
                const float* r = converter_record(src, src_stride, i);
                out[0] = r[0];
                out[1] = r[1];
                out[2] = count_from == 3 ? r[2] : 0.0f;
            },
            dst, dst_stride, n, t);
        return;
    }
    for (int i = 0; i < n; ++i) {
        // Through a local copy, so a source record that overlaps its
        // destination record is read whole before it is written.
        const float* r = converter_record(src, src_stride, i);
        // v2 is read only from three-component sources.
        const float v0 = r[0], v1 = r[1], v2 = count_from == 3 ? r[2] : 0.0f;
        float* w = converter_record(dst, dst_stride, i);
        w[0] = v0;
        w[1] = v1;
        if (count_from == 3)
            w[2] = v2;
    }
    // With the records now in the destination, the path runs in place there.
    run_interleaved(path, dst, dst_stride, n, t);
}

}  // namespace zel::color
