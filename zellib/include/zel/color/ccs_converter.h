// Coordinate-system converters, the registry of conversion paths and the
// converter object that runs one path over values, records or planes.
#pragma once

#include <zel/color/color.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zel::color {

// One registered conversion step between two coordinate systems. Steps
// convert in place and hold no mutable state, so any number of threads may
// run them at once.
class _ccs2ccs_itf {
public:
    virtual ~_ccs2ccs_itf() = default;
    virtual int source_system() const = 0;
    virtual int target_system() const = 0;
    // n values held in three planes (value i is p0[i], p1[i], p2[i]).
    virtual void convert_planar(float* p0, float* p1, float* p2, int n, float t) const = 0;
    // n records; record i starts stride * i bytes after data.
    virtual void convert_interleaved(float* data, int stride, int n, float t) const = 0;
};

// A conversion path: the steps run in order, and the largest component
// count met on the way (how many planes or floats per record the path
// touches).
struct _ccs_path {
    int planes = 0;
    std::vector<_ccs2ccs_itf*> steps;  // not owned
};

using _ccs_path_map = std::map<std::pair<int, int>, _ccs_path>;

// The route table: (from id, to id) -> path, for every ordered pair of
// registered systems. Created by register_converters() at library start-up
// and only read afterwards; null before that.
extern _ccs_path_map* G_CONV_MAP;

// Registers the library's 22 converters and composes all paths. Runs once per
// process; later calls do nothing. Called by library start-up before any
// conversion; tests may call it directly.
void register_converters();

// Appends a converter (the registry takes ownership) and composes every path
// anew; path records already handed out stay valid. Not thread-safe:
// start-up only.
void register_converter(_ccs2ccs_itf* converter);

// Converts between two coordinate systems along the registered path.
// Strides are in bytes. For a two-component source the third source plane
// may be null; for a two-component target the third destination plane may be
// null. One converter is used by one thread at a time.
class _ccs_converter {
public:
    // Looks the pair up in G_CONV_MAP (registering the library's converters
    // first if start-up has not). Raises _nvserror_logic "Assertion 'iter !=
    // G_CONV_MAP->end()'" when no path exists (an id outside 0..7).
    _ccs_converter(int from, int to);
    ~_ccs_converter();
    _ccs_converter(const _ccs_converter&) = delete;
    _ccs_converter& operator=(const _ccs_converter&) = delete;

    int from_system() const;
    int to_system() const;

    // Planes to planes; source and destination planes may coincide.
    void convert_planar(const float* s0, const float* s1, const float* s2, float* d0, float* d1,
                        float* d2, int n, float t) const;
    void convert_interleaved_to_planar(const float* src, int src_stride, float* d0, float* d1,
                                       float* d2, int n, float t) const;
    void convert_planar_to_interleaved(const float* s0, const float* s1, const float* s2,
                                       float* dst, int dst_stride, int n, float t) const;
    // The components of n consecutive colour values to planes.
    void convert_colors_to_planar(const _color* values, float* d0, float* d1, float* d2, int n,
                                  float t) const;
    // Records to records; src == dst converts in place.
    void convert_interleaved(const float* src, int src_stride, float* dst, int dst_stride, int n,
                             float t) const;

private:
    struct _record {
        int from;
        int to;
        const _ccs_path* path;
    };
    std::unique_ptr<_record> m_rec;
};

}  // namespace zel::color
