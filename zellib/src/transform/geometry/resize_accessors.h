// The row sources of resizing: a chain of accessors, each delivering rows of
// linear DEF values computed from the rows of the one before it. The first
// reads the working image; the others enlarge one axis by 3 or reduce it by
// an exact area average. Each accessor keeps one or three rows, never an
// intermediate image.
#pragma once

#include <zel/channel.h>
#include <zel/color/ccs_converter.h>

#include <memory>
#include <vector>

namespace zel::transformation::resize {

// One row of DEF values, one array per component.
struct _row {
    explicit _row(int width) : D(width), E(width), F(width) {}
    std::vector<float> D, E, F;
};

class _accessor_base {
public:
    _accessor_base(int width, int height) : width_(width), height_(height) {}
    virtual ~_accessor_base() = default;
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    // Fills out (of at least width() values) with row y. Any order of rows
    // is allowed; increasing order reuses what was computed for the last row.
    virtual void get_row(int y, _row& out) = 0;

private:
    int width_;
    int height_;
};

// The working image's planes, converted from qor to DEF with B0.
class _accessor_img_id final : public _accessor_base {
public:
    _accessor_img_id(const _channel<float>& B, const _channel<float>& e, const _channel<float>& f,
                     float B0);
    void get_row(int y, _row& out) override;

private:
    const _channel<float>& B_;
    const _channel<float>& e_;
    const _channel<float>& f_;
    float B0_;
    color::_ccs_converter converter_;
};

// Three times as many columns: each pixel split into three thirds that
// follow the parabola through it and its neighbours and average to it.
class _accessor_img_3x final : public _accessor_base {
public:
    explicit _accessor_img_3x(std::unique_ptr<_accessor_base> source);
    void get_row(int y, _row& out) override;

private:
    std::unique_ptr<_accessor_base> source_;
    _row row_;
};

// Three times as many rows, by the same rule.
class _accessor_img_3y final : public _accessor_base {
public:
    explicit _accessor_img_3y(std::unique_ptr<_accessor_base> source);
    void get_row(int y, _row& out) override;

private:
    // Source row j with the edge mirrored (-1 -> 1, h -> h - 2).
    int mirrored(int j) const noexcept;

    std::unique_ptr<_accessor_base> source_;
    _row in_[3];   // source rows j - 1, j, j + 1
    _row out_[3];  // output rows 3j, 3j + 1, 3j + 2
    int cached_ = -100;
};

// Fewer columns: the exact area average of the source columns.
class _accessor_img_shrink_x final : public _accessor_base {
public:
    _accessor_img_shrink_x(std::unique_ptr<_accessor_base> source, int width);
    void get_row(int y, _row& out) override;

private:
    std::unique_ptr<_accessor_base> source_;
    _row row_;
};

// Fewer rows: the exact area average of the source rows. A row that follows
// the previous one continues from the partial source row left over; any
// other row starts afresh at y x s, which gives the same numbers.
class _accessor_img_shrink_y final : public _accessor_base {
public:
    _accessor_img_shrink_y(std::unique_ptr<_accessor_base> source, int height);
    void get_row(int y, _row& out) override;

private:
    std::unique_ptr<_accessor_base> source_;
    float scale_;
    _row edge_;  // the source row holding the current top edge
    _row full_;  // scratch for rows taken whole
    int last_y_ = -1;
    int p_ = -1;
    float frac_ = 0.0f;
};

// The chain from a w x h source to a x b: enlarge columns by 3 while fewer
// than a, average down to a, then the same for rows.
std::unique_ptr<_accessor_base> build_chain(const _channel<float>& B, const _channel<float>& e,
                                            const _channel<float>& f, float B0, int a, int b);

}  // namespace zel::transformation::resize
