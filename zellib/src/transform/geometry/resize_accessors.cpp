/*
 * Builds the resize accessor chain. The identity accessor converts the image's qor planes to DEF
 * row by row, and each wrapping accessor asks its source for the rows it needs and turns them into
 * one row of its own size. Enlarging splits every value into three parabola-fitted thirds with the
 * same mean: for columns this works within one row, and for rows it uses three cached source rows.
 * Shrinking integrates the source over each output pixel's interval of length s = source size /
 * output size. build_chain stacks the accessors so that columns are finished before rows.
 */
#include "transform/geometry/resize_accessors.h"

#include <zel/errors.h>

#include <cmath>
#include <utility>

namespace zel::transformation::resize {

namespace {

// The three thirds of value b between neighbours a and c.
inline void thirds(float a, float b, float c, float& t0, float& t1, float& t2) noexcept {
    // e carries the curvature and f the slope: with a = 0, b = 3, c = 6, e is 0 and f is 1, giving
    // 2, 3, 4. In every case t0 + t1 + t2 = 3b, because the e terms cancel (+e - 2e + e) and so do
    // the f terms.
    const float e = (a - 2.0f * b + c) / 54.0f;
    const float f = (c - a) / 6.0f;
    t0 = b + e - f;
    t1 = b - 2.0f * e;
    t2 = b + e + f;
}

void triple_row(const std::vector<float>& in, int n, std::vector<float>& out) {
    for (int i = 0; i < n; ++i) {
        // Edges are mirrored: the missing neighbour of column 0 is column 1, and that of column n
        // - 1 is n - 2. A one-value row uses itself on both sides, so all its thirds equal it. out
        // must hold 3n values.
        const int left = i > 0 ? i - 1 : (n > 1 ? 1 : 0);
        const int right = i < n - 1 ? i + 1 : (n > 1 ? n - 2 : 0);
        thirds(in[left], in[i], in[right], out[3 * i], out[3 * i + 1], out[3 * i + 2]);
    }
}

// Output pixel i covers the source interval [s i, s (i + 1)). p and frac carry the index and
// fraction where the previous pixel ended, so each source value is split between neighbouring
// outputs with weights summing to one. With m = 5, n = 2, s = 2.5: pixel 0 takes in[0] + in[1] +
// 0.5 in[2], and pixel 1 takes 0.5 in[2] + in[3] + in[4], each divided by 2.5.
void shrink_row(const std::vector<float>& in, int m, std::vector<float>& out, int n, float s) {
    const float inv = 1.0f / s;
    int p = 0;
    float frac = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float d = s * static_cast<float>(i + 1);
        int r = static_cast<int>(std::floor(d));
        float t = d - static_cast<float>(r);
        // Float rounding can put the last end a little past m; clamping it to m with no fraction
        // keeps the reads inside the row.
        if (r > m) {
            r = m;
            t = 0.0f;
        }
        float sum;
        // Both ends fall inside one source value, so only the piece between them counts.
        if (r == p) {
            sum = in[p] * (t - frac);
        } else {
            sum = in[p] * (1.0f - frac);
            for (int q = p + 1; q < r; ++q) sum += in[q];
            if (r < m) sum += in[r] * t;
        }
        out[i] = sum * inv;
        p = r;
        frac = t;
    }
}

}  // namespace

_accessor_img_id::_accessor_img_id(const _channel<float>& B, const _channel<float>& e,
                                   const _channel<float>& f, float B0)
    : _accessor_base(B.width(), B.height()),
      B_(B),
      e_(e),
      f_(f),
      B0_(B0),
      converter_(color::CCS_qor, color::CCS_DEF) {}

// Rows are read straight from the planes, so any order of rows costs the same.
void _accessor_img_id::get_row(int y, _row& out) {
    converter_.convert_planar(B_[y], e_[y], f_[y], out.D.data(), out.E.data(), out.F.data(),
                              width(), B0_);
}

_accessor_img_3x::_accessor_img_3x(std::unique_ptr<_accessor_base> source)
    : _accessor_base(source->width() * 3, source->height()),
      source_(std::move(source)),
      row_(source_->width()) {}

// row_ holds one source row of the narrower width; out must hold three times as many values.
void _accessor_img_3x::get_row(int y, _row& out) {
    source_->get_row(y, row_);
    const int n = source_->width();
    triple_row(row_.D, n, out.D);
    triple_row(row_.E, n, out.E);
    triple_row(row_.F, n, out.F);
}

_accessor_img_3y::_accessor_img_3y(std::unique_ptr<_accessor_base> source)
    : _accessor_base(source->width(), source->height() * 3),
      source_(std::move(source)),
      in_{_row(source_->width()), _row(source_->width()), _row(source_->width())},
      out_{_row(source_->width()), _row(source_->width()), _row(source_->width())} {}

int _accessor_img_3y::mirrored(int j) const noexcept {
    const int h = source_->height();
    if (h == 1) return 0;
    if (j < 0) return 1;
    if (j >= h) return h - 2;
    return j;
}

void _accessor_img_3y::get_row(int y, _row& out) {
    const int j = y / 3;
    // cached_ starts at -100, far from any j, so the first call loads all three rows. After that,
    // a step of one or two in j reuses the held rows that are still needed.
    if (j != cached_) {
        // in_[k] holds source row j - 1 + k; keep what the last row left.
        const int shift = j - cached_;
        if (shift == 1) {
            std::swap(in_[0], in_[1]);
            std::swap(in_[1], in_[2]);
            source_->get_row(mirrored(j + 1), in_[2]);
        } else if (shift == 2) {
            // After a jump of two, the old in_[2] (row j - 1) is the only held row still needed,
            // and it becomes in_[0].
            std::swap(in_[0], in_[2]);
            source_->get_row(mirrored(j), in_[1]);
            source_->get_row(mirrored(j + 1), in_[2]);
        } else {
            // Any other move, backwards included, reloads all three rows.
            for (int k = 0; k < 3; ++k) source_->get_row(mirrored(j - 1 + k), in_[k]);
        }
        cached_ = j;
        const int w = width();
        for (int x = 0; x < w; ++x) {
            thirds(in_[0].D[x], in_[1].D[x], in_[2].D[x], out_[0].D[x], out_[1].D[x], out_[2].D[x]);
            thirds(in_[0].E[x], in_[1].E[x], in_[2].E[x], out_[0].E[x], out_[1].E[x], out_[2].E[x]);
            thirds(in_[0].F[x], in_[1].F[x], in_[2].F[x], out_[0].F[x], out_[1].F[x], out_[2].F[x]);
        }
    }
    // Output row y is third y - 3j of source row j; for example, y = 7 gives j = 2 and out_[1].
    // Repeated calls within one j only copy.
    const _row& row = out_[y - 3 * j];
    std::copy(row.D.begin(), row.D.end(), out.D.begin());
    std::copy(row.E.begin(), row.E.end(), out.E.begin());
    std::copy(row.F.begin(), row.F.end(), out.F.begin());
}

_accessor_img_shrink_x::_accessor_img_shrink_x(std::unique_ptr<_accessor_base> source, int width)
    : _accessor_base(width, source->height()), source_(std::move(source)), row_(source_->width()) {
    ZEL_ASSERT((0 < width) && (width < source_->width()));
}

void _accessor_img_shrink_x::get_row(int y, _row& out) {
    source_->get_row(y, row_);
    const int m = source_->width();
    const int n = width();
    const float s = static_cast<float>(m) / static_cast<float>(n);
    shrink_row(row_.D, m, out.D, n, s);
    shrink_row(row_.E, m, out.E, n, s);
    shrink_row(row_.F, m, out.F, n, s);
}

_accessor_img_shrink_y::_accessor_img_shrink_y(std::unique_ptr<_accessor_base> source, int height)
    : _accessor_base(source->width(), height),
      source_(std::move(source)),
      scale_(static_cast<float>(source_->height()) / static_cast<float>(height)),
      edge_(source_->width()),
      full_(source_->width()) {
    ZEL_ASSERT((0 < height) && (height < source_->height()));
}

void _accessor_img_shrink_y::get_row(int y, _row& out) {
    const int m = source_->height();
    const int w = width();
    const float s = scale_;
    // Only a direct continuation of the previous row may reuse p_, frac_ and edge_.
    if (last_y_ < 0 || y != last_y_ + 1) {
        // A fresh start at y x s, the value a continuing call would carry.
        const float d0 = static_cast<float>(y) * s;
        // float(y) * s uses the same operands as the previous call's s * float(y + 1), so the
        // start equals what a continuing call would carry. A start at or past m leaves an empty
        // piece of row m - 1.
        p_ = static_cast<int>(std::floor(d0));
        frac_ = d0 - static_cast<float>(p_);
        if (p_ >= m) {
            p_ = m - 1;
            frac_ = 1.0f;
        }
        source_->get_row(p_, edge_);
    }
    const float d = s * static_cast<float>(y + 1);
    int r = static_cast<int>(std::floor(d));
    float t = d - static_cast<float>(r);
    if (r > m) {
        r = m;
        t = 0.0f;
    }
    const float inv = 1.0f / s;
    // On entry edge_ holds source row p_ whenever p_ < m; this branch leaves it there for the next
    // row.
    if (r == p_) {
        const float k = t - frac_;
        for (int x = 0; x < w; ++x) {
            out.D[x] = edge_.D[x] * k * inv;
            out.E[x] = edge_.E[x] * k * inv;
            out.F[x] = edge_.F[x] * k * inv;
        }
    } else {
        const float k = 1.0f - frac_;
        for (int x = 0; x < w; ++x) {
            out.D[x] = edge_.D[x] * k;
            out.E[x] = edge_.E[x] * k;
            out.F[x] = edge_.F[x] * k;
        }
        for (int q = p_ + 1; q < r; ++q) {
            source_->get_row(q, full_);
            for (int x = 0; x < w; ++x) {
                out.D[x] += full_.D[x];
                out.E[x] += full_.E[x];
                out.F[x] += full_.F[x];
            }
        }
        // Row r becomes the next top edge; once r reaches m there is nothing left to read.
        if (r < m) {
            source_->get_row(r, edge_);
            for (int x = 0; x < w; ++x) {
                out.D[x] += edge_.D[x] * t;
                out.E[x] += edge_.E[x] * t;
                out.F[x] += edge_.F[x] * t;
            }
        }
        for (int x = 0; x < w; ++x) {
            out.D[x] *= inv;
            out.E[x] *= inv;
            out.F[x] *= inv;
        }
    }
    // With m = 5, height 2, s = 2.5, row 0 ends at p_ = 2, frac_ = 0.5, so row 1 starts from half
    // of the row 2 that is already held in edge_.
    p_ = r;
    frac_ = t;
    last_y_ = y;
}

// For example, 100 x 80 to 250 x 60: columns go from 100 to 300 by one tripling and are then
// averaged to 250; rows are already above 60, so only shrink_y is added. A size equal to the
// source adds nothing for that axis. get_row changes the cached rows, so one chain must not be
// used by two threads at once.
std::unique_ptr<_accessor_base> build_chain(const _channel<float>& B, const _channel<float>& e,
                                            const _channel<float>& f, float B0, int a, int b) {
    std::unique_ptr<_accessor_base> chain = std::make_unique<_accessor_img_id>(B, e, f, B0);
    while (chain->width() < a) chain = std::make_unique<_accessor_img_3x>(std::move(chain));
    // The tripling loop leaves the width at or above a, so a width that differs is strictly
    // larger, as shrink_x requires.
    if (chain->width() != a) chain = std::make_unique<_accessor_img_shrink_x>(std::move(chain), a);
    while (chain->height() < b) chain = std::make_unique<_accessor_img_3y>(std::move(chain));
    if (chain->height() != b) chain = std::make_unique<_accessor_img_shrink_y>(std::move(chain), b);
    return chain;
}

}  // namespace zel::transformation::resize
