// Multilinear interpolation in an n-dimensional grid of output vectors.
// Nodes are stored padded to a multiple of four floats so the vector path
// accumulates four outputs per step; both paths add the corners in the same
// order with the same weights, so they give the same values.
#include <zel/cmss/mdlut.h>

#include <zel/errors.h>
#include <zel/utils/cpu_features.h>
#include <zel/utils/mformat.h>

#include <cstdint>

#include <emmintrin.h>

namespace zel::cmss {
namespace elem_mdlut {

namespace {

[[noreturn]] void refuse_table() {
    raise_runtime_error_str(ZEL_HERE, utils::translate("zel_cmss", "Invalid lookup table in ICC profile"));
}

}  // namespace

// The node count is checked against the value count after each grid size is multiplied in, so an
// oversized grid is refused before the product can grow further. The final test requires nodes
// times outputs to equal the value count exactly.
_mdlut::_mdlut(const clut_data& table) {
    if (table.inputs < 1 || table.inputs > 16 || table.outputs < 1 || table.outputs > 16) refuse_table();
    inputs_ = unsigned(table.inputs);
    outputs_ = unsigned(table.outputs);
    // The node size is rounded up to whole groups of four, so 3 outputs give 4 and 5 give 8. The
    // padding floats stay zero.
    node_size_ = (outputs_ + 3) / 4 * 4;

    std::uint64_t nodes = 1;
    for (unsigned k = 0; k < 16; ++k) {
        grid_[k] = k < inputs_ ? table.grid[k] : 0;
        strides_[k] = 0;
    }
    for (unsigned k = 0; k < inputs_; ++k) {
        if (grid_[k] < 2) refuse_table();
        nodes *= std::uint64_t(grid_[k]);
        if (nodes * outputs_ > table.values.size()) refuse_table();
    }
    if (nodes * outputs_ != table.values.size()) refuse_table();

    strides_[inputs_ - 1] = 1;
    // Strides are row-major with the last input fastest. For example, a grid {3,5} gives strides
    // {5,1}.
    for (unsigned k = inputs_ - 1; k > 0; --k) strides_[k - 1] = grid_[k] * strides_[k];

    nodes_.assign(nodes * node_size_, 0.0f);
    for (std::uint64_t i = 0; i < nodes; ++i)
        for (unsigned j = 0; j < outputs_; ++j) nodes_[i * node_size_ + j] = table.values[i * outputs_ + j];

    // Bit k of corner c steps input inputs_-1-k up a node. Its code entry for input k indexes that
    // input's lower or upper weight in scratch. With 2 inputs, c = 1 gives offset 1 and codes
    // {0,3}, that is w0 of input 0 times w1 of input 1.
    corners_ = 1u << inputs_;
    corner_offsets_.assign(corners_, 0);
    corner_codes_.assign(std::size_t(16) * corners_, 0);
    for (unsigned c = 0; c < corners_; ++c) {
        int offset = 0;
        for (unsigned k = 0; k < inputs_; ++k) {
            if (c & (1u << k)) offset += strides_[inputs_ - 1 - k];
            corner_codes_[16 * c + k] = int(2 * k + ((c >> (inputs_ - 1 - k)) & 1u));
        }
        corner_offsets_[c] = offset;
    }
}

namespace {

// Cell and weights of one input; NaN counts as below 0.
inline int locate(float x, int G, float* w) {
    // A negative input or a NaN puts all the weight on the first node. An input of 1 or more puts
    // all the weight on the last node.
    if (!(x >= 0)) {
        w[0] = 1;
        w[1] = 0;
        return 0;
    }
    if (x >= 1) {
        w[0] = 0;
        w[1] = 1;
        return G - 2;
    }
    // With G = 5 and x = 0.6, t = 2.4, so the cell is 2 and the weights are {0.6, 0.4}. The clamp
    // catches a t that rounds up to G-1 for x just below 1.
    const float t = x * float(G - 1);
    int cell = int(t);
    if (cell > G - 2) cell = G - 2;
    const float up = t - float(cell);
    w[0] = 1 - up;
    w[1] = up;
    return cell;
}

}  // namespace

// All inputs are located before any output is written, so writing outputs over the input channels
// is possible. Scratch needs two weights per input, which is 32 floats for 16 inputs. Padding
// columns are accumulated but not copied out.
void _mdlut::interpolate(float* pixel, float* scratch) const {
    int base = 0;
    for (unsigned k = 0; k < inputs_; ++k) base += locate(pixel[k], grid_[k], scratch + 2 * k) * strides_[k];
    float acc[16] = {};
    for (unsigned c = 0; c < corners_; ++c) {
        const int* code = &corner_codes_[16 * c];
        float w = scratch[code[0]];
        for (unsigned k = 1; k < inputs_; ++k) w *= scratch[code[k]];
        const float* node = &nodes_[std::size_t(base + corner_offsets_[c]) * node_size_];
        for (unsigned j = 0; j < node_size_; ++j) acc[j] += w * node[j];
    }
    for (unsigned j = 0; j < outputs_; ++j) pixel[j] = acc[j];
}

void _mdlut::apply_scalar(_pixel_buffer& buffer) const {
    float scratch[32];
    for (int i = 0; i < buffer.count; ++i) interpolate(buffer.pixel(i), scratch);
}

// The corner weights are formed and added in the same order as interpolate, and each group of four
// outputs is accumulated like the scalar loop.
void _mdlut::apply_sse(_pixel_buffer& buffer) const {
    float scratch[32];
    const unsigned groups = node_size_ / 4;
    for (int i = 0; i < buffer.count; ++i) {
        float* pixel = buffer.pixel(i);
        int base = 0;
        for (unsigned k = 0; k < inputs_; ++k) base += locate(pixel[k], grid_[k], scratch + 2 * k) * strides_[k];
        __m128 acc[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        for (unsigned c = 0; c < corners_; ++c) {
            const int* code = &corner_codes_[16 * c];
            float w = scratch[code[0]];
            for (unsigned k = 1; k < inputs_; ++k) w *= scratch[code[k]];
            const __m128 wv = _mm_set1_ps(w);
            const float* node = &nodes_[std::size_t(base + corner_offsets_[c]) * node_size_];
            for (unsigned g = 0; g < groups; ++g)
                acc[g] = _mm_add_ps(acc[g], _mm_mul_ps(wv, _mm_loadu_ps(node + 4 * g)));
        }
        alignas(16) float out[16];
        for (unsigned g = 0; g < groups; ++g) _mm_store_ps(out + 4 * g, acc[g]);
        for (unsigned j = 0; j < outputs_; ++j) pixel[j] = out[j];
    }
}

_pixel_buffer& _mdlut::apply(_pixel_buffer& buffer) const {
    if (utils::has_sse())
        apply_sse(buffer);
    else
        apply_scalar(buffer);
    return buffer;
}

// Only the first three values of each node are scaled.
void _mdlut::merge_next_scale3(float s0, float s1, float s2) {
    const float s[3] = {s0, s1, s2};
    for (std::size_t i = 0; i < nodes_.size(); i += node_size_)
        for (unsigned j = 0; j < 3 && j < node_size_; ++j) nodes_[i + j] *= s[j];
}

// The row-major 3x3 matrix b multiplies the first three values of every node. Because the node
// size is at least 4, n[1] and n[2] exist even for a one-output table; there they read padding
// zeros.
void _mdlut::merge_next_matrix3(const std::vector<float>& b) {
    for (std::size_t i = 0; i < nodes_.size(); i += node_size_) {
        float* n = &nodes_[i];
        const float u0 = n[0], u1 = n[1], u2 = n[2];
        n[0] = b[0] * u0 + b[1] * u1 + b[2] * u2;
        n[1] = b[3] * u0 + b[4] * u1 + b[5] * u2;
        n[2] = b[6] * u0 + b[7] * u1 + b[8] * u2;
    }
    // The folded matrix yields three values even from a narrower table.
    if (outputs_ < 3) outputs_ = 3;
}

}  // namespace elem_mdlut

_element_ptr make_mdlut(const clut_data& table) { return std::make_unique<elem_mdlut::_mdlut>(table); }

}  // namespace zel::cmss
