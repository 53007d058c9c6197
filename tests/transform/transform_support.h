// Shared helpers of the transformation tests: library set-up, small working
// images built from known colours, a controller that records (and can
// cancel), and the closed forms of the brightness mappings in double.
#pragma once

#include <zel/channel.h>
#include <zel/color/ccs_converter.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>
#include <zel/transformation/transformations.h>
#include <zel/utils/locus.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace transform_test {

// The catalogue, registered as the application's start-up registers it (its
// pool filled on first use), once per test program; the converters and the
// hue table are made by their first user.
inline void set_up_library() {
    static std::once_flag once;
    std::call_once(once, [] { zel::transformation::register_transformations_on_first_use(); });
}

using image_ptr = std::unique_ptr<zel::image::_internal_image>;

inline image_ptr make_image(int width, int height, float B0) {
    return std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, B0));
}

// Linear brightness B -> lin-log b relative to B0, and back, in double.
inline double linlog(double B, double B0) {
    if (B <= 0) return 0;
    return B <= B0 ? B / B0 : 1 + std::log(B / B0);
}
inline double linear(double b, double B0) {
    if (b <= 0) return 0;
    return b <= 1 ? b * B0 : std::exp(b - 1) * B0;
}

// A pixel given in Qor (linear B, e, f) stored into the image's planes.
inline void set_Qor(zel::image::_internal_image& image, int col, int row, double B, double e,
                    double f) {
    const double B0 = image.get_B0();
    image.get_channel_B()[row][col] = static_cast<float>(linlog(B, B0));
    image.get_channel_e()[row][col] = static_cast<float>(e);
    image.get_channel_f()[row][col] = static_cast<float>(f);
}

struct Qor {
    double B, e, f;
};

// The pixel read back as (linear B, e, f).
inline Qor get_Qor(const zel::image::_internal_image& image, int col, int row) {
    const double B0 = image.get_B0();
    return {linear(image.get_channel_B()[row][col], B0), image.get_channel_e()[row][col],
            image.get_channel_f()[row][col]};
}

// DEF of a Qor value: D = B sqrt(1 - e^2 - f^2), E = B e, F = B f.
struct DEF {
    double D, E, F;
};
inline DEF to_DEF(const Qor& q) {
    return {q.B * std::sqrt(std::max(0.0, 1 - q.e * q.e - q.f * q.f)), q.B * q.e, q.B * q.f};
}
inline Qor to_Qor(const DEF& d) {
    const double B = std::sqrt(d.D * d.D + d.E * d.E + d.F * d.F);
    if (B == 0) return {0, 0, 0};
    return {B, d.E / B, d.F / B};
}
inline void set_DEF(zel::image::_internal_image& image, int col, int row, const DEF& d) {
    const Qor q = to_Qor(d);
    set_Qor(image, col, row, q.B, q.e, q.f);
}
inline DEF get_DEF(const zel::image::_internal_image& image, int col, int row) {
    return to_DEF(get_Qor(image, col, row));
}

// Bitwise equality of the three planes and B0.
inline bool same_image(const zel::image::_internal_image& a, const zel::image::_internal_image& b) {
    auto same = [](const zel::_channel<float>& x, const zel::_channel<float>& y) {
        return x.width() == y.width() && x.height() == y.height() &&
               std::memcmp(x.data(), y.data(), sizeof(float) * x.size()) == 0;
    };
    return same(a.get_channel_B(), b.get_channel_B()) &&
           same(a.get_channel_e(), b.get_channel_e()) &&
           same(a.get_channel_f(), b.get_channel_f()) && a.get_B0() == b.get_B0();
}

inline image_ptr copy_image(const zel::image::_internal_image& source) {
    image_ptr copy = make_image(source.get_channel_B().width(), source.get_channel_B().height(),
                                source.get_B0());
    copy->set_channels(source.get_channel_B().width(), source.get_channel_B().height(),
                       source.get_channel_B(), source.get_channel_e(), source.get_channel_f());
    return copy;
}

// Records every report; from report number `cancel_at` on (1-based; 0
// never) every report raises _nvserror_cancelled, as a user's Cancel stays
// in force. Reports arrive one at a time (the progress counter's lock).
class recording_controller : public zel::_task_controller {
public:
    explicit recording_controller(int cancel_at = 0) : cancel_at_(cancel_at) {}
    void set_progress(float fraction) override {
        reports.push_back(fraction);
        if (cancel_at_ > 0 && static_cast<int>(reports.size()) >= cancel_at_)
            zel::raise_cancelled();
    }
    std::vector<float> reports;

private:
    int cancel_at_;
};

// Runs a transformation by name with caller-side keys ("<name>.<param>").
inline void run(const std::string& name, zel::image::_internal_image& image,
                const zel::_config_params& params, zel::_task_controller& controller) {
    zel::transformation::_transform_driver driver;
    driver.run(name, &image, params, &controller);
}

// A mask plane filled by a function of (col, row).
inline zel::_channel<float> make_mask(int width, int height,
                                      const std::function<float(int, int)>& weight) {
    zel::_channel<float> mask(width, height);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) mask[row][col] = weight(col, row);
    return mask;
}

}  // namespace transform_test
