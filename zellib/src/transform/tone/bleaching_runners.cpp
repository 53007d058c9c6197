/*
 * Applies per-pixel changes of D to the working image, one row at a time, with rows in parallel.
 * run_add, run_mult and run_set each wrap their row rule (add_row, mult_row or set_row) in a
 * lambda and pass it to run_rows. run_rows checks the mask against the B plane, creates one
 * progress counter of height steps and runs _def_row_runner over every row. For each row, the
 * runner converts b, e and f into scratch D, E and F buffers, applies the change with the row's
 * weights, writes the converted result back into the image planes and caps b.
 * mean_linear_brightness separately reduces the B plane through _mean_calculator.
 */
#include "transform/tone/bleaching_runners.h"

#include <zel/color/brightness.h>
#include <zel/color/ccs_converter.h>
#include <zel/image/internal_image.h>
#include <zel/threads.h>
#include <zel/utils/locus.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "transform/framework/framework.h"

namespace zel::transformation::bleaching {

namespace {

// Below this squared chroma (E^2 + F^2, a subnormal float) a pixel counts as
// neutral.
constexpr float NEUTRAL_CHROMA2 = 9.99994610111476e-41f;

// The row frame: qor -> DEF, change D (and for neutral pixels E, F), DEF -> qor,
// with b held at 1 + ln(FLT_MAX / B0).
template <typename Change>
class _def_row_runner {
public:
    // bmax_ is the limit of the b-to-B mapping for this image's B0, computed once per runner
    // rather than per row.
    _def_row_runner(image::_internal_image& image, const _channel<float>* mask,
                    const _task_progress_counter& counter, Change change)
        : image_(&image),
          mask_(mask),
          B0_(image.get_B0()),
          bmax_(color::_b2B_mapping(B0_).limit()),
          counter_(counter),
          change_(change) {}

    // Each call has its own D, E and F scratch buffers and converters, so concurrent calls share
    // only the image planes, and each call works on its own rows.
    void operator()(int begin, int end) const {
        _channel<float>& B = image_->get_channel_B();
        _channel<float>& e = image_->get_channel_e();
        _channel<float>& f = image_->get_channel_f();
        const int width = B.width();
        const color::_ccs_converter to_def(color::CCS_qor, color::CCS_DEF);
        const color::_ccs_converter to_qor(color::CCS_DEF, color::CCS_qor);
        std::vector<float> D(width), E(width), F(width);
        for (int row = begin; row < end; ++row) {
            counter_.step();
            float* b_row = B[row];
            float* e_row = e[row];
            float* f_row = f[row];
            to_def.convert_planar(b_row, e_row, f_row, D.data(), E.data(), F.data(), width, B0_);
            // Without a mask the row pointer is null, and every row rule then applies the full
            // change to every pixel.
            change_(D.data(), E.data(), F.data(), mask_ ? (*mask_)[row] : nullptr, width);
            to_qor.convert_planar(D.data(), E.data(), F.data(), b_row, e_row, f_row, width, B0_);
            // A D near the largest float can make the length overflow;
            // keep b at the brightness of the largest float.
            for (int i = 0; i < width; ++i)
                if (b_row[i] > bmax_) b_row[i] = bmax_;
        }
    }

private:
    image::_internal_image* image_;
    const _channel<float>* mask_;
    float B0_;
    float bmax_;
    // Mutable because operator() is const but must step the counter.
    mutable _task_progress_counter counter_;
    Change change_;
};

// The mask is checked before the counter is built or any thread starts.
template <typename Change>
void run_rows(image::_internal_image& image, _task_controller& controller,
              const _channel<float>* mask, Change change) {
    const int height = image.get_channel_B().height();
    framework::check_mask(mask, image.get_channel_B());
    const _task_progress_counter counter(controller, height);
    threads::parallel_for(0, height, _def_row_runner<Change>(image, mask, counter, change));
}

// Parallel sum of the linear brightness above FLT_MIN.
class _mean_calculator {
public:
    _mean_calculator(const image::_internal_image& image, const _channel<float>* mask,
                     const _task_progress_counter& counter)
        : plane_(&image.get_channel_B()),
          mask_(mask),
          to_linear_(image.get_B0()),
          counter_(counter) {}
    // The splitting constructor copies the plane, mask, mapping and counter, but sum_ and count_
    // start at 0 from their initialisers, so join adds each part exactly once.
    _mean_calculator(_mean_calculator& other, tbb::split)
        : plane_(other.plane_),
          mask_(other.mask_),
          to_linear_(other.to_linear_),
          counter_(other.counter_) {}

    void operator()(const tbb::blocked_range<int>& rows) {
        const int width = plane_->width();
        for (int row = rows.begin(); row < rows.end(); ++row) {
            counter_.step();
            const float* b = (*plane_)[row];
            const float* w = mask_ ? (*mask_)[row] : nullptr;
            for (int i = 0; i < width; ++i) {
                // A weight of 0, a negative weight or a NaN weight skips the pixel.
                if (w && !(w[i] > 0.0f)) continue;
                const float B = to_linear_.map(b[i]);
                // Zero, denormal and NaN brightness are left out of both the sum and the count.
                if (B > FLT_MIN) {
                    sum_ += B;
                    ++count_;
                }
            }
        }
    }

    void join(const _mean_calculator& other) {
        sum_ += other.sum_;
        count_ += other.count_;
    }

    // For example, two counted pixels with B 0.2 and 0.6 give 0.4. An all-masked or empty image
    // gives -1.
    double mean() const { return count_ ? sum_ / static_cast<double>(count_) : -1.0; }

private:
    const _channel<float>* plane_;
    const _channel<float>* mask_;
    color::_b2B_mapping to_linear_;
    _task_progress_counter counter_;
    double sum_ = 0.0;
    std::int64_t count_ = 0;
};

}  // namespace

// A NaN amount or weight reaches the first branch and makes D NaN.
void add_row(float* D, float* E, float* F, const float* w, int n, float amount) {
    const utils::locus::_hue_table& hues = utils::locus::get_hue_table();
    for (int i = 0; i < n; ++i) {
        const float u = w ? amount * w[i] : amount;
        if (!(u < 0.0f)) {  // adding white, or NaN
            D[i] = D[i] + u;
            continue;
        }
        // Removing white: not below the D at which the chroma r / n reaches
        // the locus maximum m of the pixel's hue.
        float floor = 0.0f;
        const float s = E[i] * E[i] + F[i] * F[i];
        // A neutral pixel has its chroma cleared and keeps floor 0, so D becomes max(0, D + u).
        if (s < NEUTRAL_CHROMA2) {
            E[i] = 0.0f;
            F[i] = 0.0f;
        } else {
            const float r = std::sqrt(s);
            const float length = std::sqrt(D[i] * D[i] + E[i] * E[i] + F[i] * F[i]);
            const float m = hues.max_chroma(std::atan2(F[i], E[i]));
            // This equals r * sqrt(1 - m^2) / m, the D at which r / sqrt(D^2 + r^2) = m. For
            // example, r 0.3 and m 0.6 give floor 0.4, where the length is 0.5 and r / length is
            // 0.6.
            floor = std::sqrt(1.0f - m * m) * length * (r / length) / m;
        }
        const float lowered = D[i] + u;
        D[i] = floor > lowered ? floor : lowered;  // NaN on either side keeps D + u
    }
}

// With a mask, weight 0 leaves D as it is and weight 1 applies the full factor. Factor 3 at weight
// 0.5 multiplies D by 2.
void mult_row(float* D, const float* w, int n, float factor) {
    if (!w) {
        for (int i = 0; i < n; ++i) D[i] *= factor;
        return;
    }
    for (int i = 0; i < n; ++i) D[i] *= (factor - 1.0f) * w[i] + 1.0f;
}

// Only a weight exactly 0 keeps D; negative and NaN weights also take the value.
void set_row(float* D, const float* w, int n, float value) {
    for (int i = 0; i < n; ++i)
        if (!w || !(w[i] == 0.0f)) D[i] = value;
}

// Each lambda captures its amount, factor or value by copy, so every row runner gets its own copy.
void run_add(image::_internal_image& image, _task_controller& controller, float amount,
             const _channel<float>* mask) {
    run_rows(image, controller, mask,
             [amount](float* D, float* E, float* F, const float* w, int n) {
                 add_row(D, E, F, w, n, amount);
             });
}

void run_mult(image::_internal_image& image, _task_controller& controller, float factor,
              const _channel<float>* mask) {
    run_rows(image, controller, mask, [factor](float* D, float*, float*, const float* w, int n) {
        mult_row(D, w, n, factor);
    });
}

void run_set(image::_internal_image& image, _task_controller& controller, float value,
             const _channel<float>* mask) {
    run_rows(image, controller, mask,
             [value](float* D, float*, float*, const float* w, int n) { set_row(D, w, n, value); });
}

// Checks the mask, then reduces all rows with one progress step per row, and reads the mean from
// the calculator after the reduction.
double mean_linear_brightness(const image::_internal_image& image, _task_controller& controller,
                              const _channel<float>* mask) {
    framework::check_mask(mask, image.get_channel_B());
    const int height = image.get_channel_B().height();
    _mean_calculator calculator(image, mask, _task_progress_counter(controller, height));
    threads::parallel_reduce(0, height, calculator);
    return calculator.mean();
}

}  // namespace zel::transformation::bleaching
