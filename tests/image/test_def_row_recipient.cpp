// Rows of DEF colours into a working image: the B0 choice, the lin-log B
// plane, both row forms, progress and errors.
#include <zel/image/def_row_recipient.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>
#include <zel/threads.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <random>
#include <vector>

#include "image/working_image_support.h"

namespace {

using namespace zel::image;
using zel::_channel;
using zel::color::_color;
using working_image_test::error_of;
using working_image_test::new_image;

class DefRowRecipient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { working_image_test::start_library(); }
};

// A scene given in Qor (B, e, f) per pixel; its DEF form is
// D = B sqrt(1 - e^2 - f^2), E = B e, F = B f.
struct scene {
    int width, height;
    std::vector<double> B, e, f;

    scene(int w, int h) : width(w), height(h), B(w * h), e(w * h), f(w * h) {}

    _color def(int col, int row) const {
        const int i = row * width + col;
        const double d = B[i] * std::sqrt(1.0 - e[i] * e[i] - f[i] * f[i]);
        return _color(zel::color::CCS_DEF, static_cast<float>(d), static_cast<float>(B[i] * e[i]),
                      static_cast<float>(B[i] * f[i]));
    }
    std::vector<_color> row(int r) const {
        std::vector<_color> out;
        for (int c = 0; c < width; ++c) out.push_back(def(c, r));
        return out;
    }
};

// b relative to B0, in double: linear up to B0, logarithmic above.
double recipient_expected_b(double B, double B0) { return B <= B0 ? B / B0 : 1.0 + std::log(B / B0); }

void put_all_rows(_DEF_row_recipient& recipient, const scene& s) {
    // From the worker threads, in any order.
    zel::threads::parallel_for(0, s.height, [&](int begin, int end) {
        for (int r = end - 1; r >= begin; --r) {
            const std::vector<_color> values = s.row(r);
            recipient.put_row(r, values.data());
        }
    });
}

void expect_planes_follow_scene(const _internal_image& image, const scene& s, double B0) {
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c) {
            const int i = r * s.width + c;
            const _color p = image.get_pixel(c, r);
            ASSERT_NEAR(p.components[0], recipient_expected_b(s.B[i], B0), 2e-6 * (1 + s.B[i] / B0))
                << c << ", " << r;
            ASSERT_NEAR(p.components[1], s.e[i], 1e-6) << c << ", " << r;
            ASSERT_NEAR(p.components[2], s.f[i], 1e-6) << c << ", " << r;
        }
}

// Records every progress report (from any thread); from report number
// `cancel_at` on (0: never) every report raises, as a user's Cancel stays in
// force.
class recipient_recording_controller : public zel::_task_controller {
public:
    void set_progress(float fraction) override {
        std::lock_guard<std::mutex> lock(mutex_);
        reports.push_back(fraction);
        if (cancel_at > 0 && static_cast<int>(reports.size()) >= cancel_at) zel::raise_cancelled();
    }
    std::vector<float> reports;
    int cancel_at = 0;

private:
    std::mutex mutex_;
};

}  // namespace

TEST_F(DefRowRecipient, AveragingRadiusRule) {
    struct row {
        int w, h;
        float r;
    };
    const row rows[] = {
        {1, 1, 3.f},       {100, 100, 3.f},   {300, 5000, 3.f},  {5000, 300, 3.f},
        {301, 400, 3.01f}, {500, 800, 5.f},   {800, 500, 5.f},   {999, 2000, 9.99f},
        {1000, 1000, 10.f}, {6000, 4000, 10.f},
    };
    for (const row& r : rows)
        EXPECT_FLOAT_EQ(_internal_image_DEF_row_recipient::averaging_radius(r.w, r.h), r.r)
            << r.w << " x " << r.h;
}

// Dark half 0.5, bright half 8: B0 is the dark level (the averaged plane
// never goes below it), the B plane is B / B0 there and 1 + ln(16) in the
// bright half.
TEST_F(DefRowRecipient, FinishChoosesTheDarkestAverageAsB0) {
    scene s(64, 48);
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c) {
            const int i = r * s.width + c;
            s.B[i] = c < 32 ? 0.5 : 8.0;
            s.e[i] = 0.3 * (c - 32) / 32.0;
            s.f[i] = -0.2 * (r - 24) / 24.0;
        }
    const auto image = new_image(64, 48, 1.f);
    _internal_image_DEF_row_recipient recipient(image.get());
    put_all_rows(recipient, s);
    zel::_task_controller_dummy none;
    recipient.finish(none);
    EXPECT_NEAR(image->get_B0(), 0.5, 0.5 * 1e-5);
    expect_planes_follow_scene(*image, s, image->get_B0());
    EXPECT_NEAR(image->get_pixel(40, 10).components[0], 1.0 + std::log(16.0), 1e-5);
}

// One dark pixel in a field of 1: B0 is the Gaussian average at that pixel,
// 1 - 0.99 w0^2 with w0 the centre weight of the radius-3 kernel (scale 3.5,
// half-width 8), which is what a 120 x 90 image must use.
TEST_F(DefRowRecipient, FinishAveragesWithTheRadiusRule) {
    scene s(120, 90);
    std::fill(s.B.begin(), s.B.end(), 1.0);
    s.B[45 * 120 + 60] = 0.01;
    const auto image = new_image(120, 90, 1.f);
    _internal_image_DEF_row_recipient recipient(image.get());
    put_all_rows(recipient, s);
    zel::_task_controller_dummy none;
    recipient.finish(none);

    double sum = 0;
    for (int i = -8; i <= 8; ++i) sum += std::exp(-(i * i) / (3.5 * 3.5));
    const double w0 = 1.0 / sum;
    EXPECT_NEAR(image->get_B0(), 1.0 - 0.99 * w0 * w0, 1e-5);
}

// A large image uses radius 10 on a downsampled plane: B0 is the smallest
// positive value of exactly that average.
TEST_F(DefRowRecipient, FinishOnALargeImageUsesRadiusTen) {
    scene s(1000, 1003);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(0.0, 4.0);
    for (double& v : s.B) v = value(random);
    const auto image = new_image(1000, 1003, 1.f);
    _internal_image_DEF_row_recipient recipient(image.get());
    put_all_rows(recipient, s);

    // The linear brightness the recipient holds is what DEF -> Qor gives.
    _channel<float> linear(1000, 1003);
    for (int r = 0; r < 1003; ++r)
        for (int c = 0; c < 1000; ++c) {
            const _color d = s.def(c, r);
            linear[r][c] = std::sqrt(d.components[0] * d.components[0] +
                                     d.components[1] * d.components[1] +
                                     d.components[2] * d.components[2]);
        }
    zel::_task_controller_dummy none;
    _channel<float> averaged(0, 0);
    averaged.gauss_average(linear, none, 10.f);
    float expected = std::numeric_limits<float>::infinity();
    for (std::int64_t i = 0; i < averaged.size(); ++i)
        if (averaged.data()[i] > FLT_MIN) expected = std::min(expected, averaged.data()[i]);

    recipient.finish(none);
    EXPECT_NEAR(image->get_B0(), expected, expected * 1e-5);
}

TEST_F(DefRowRecipient, AllZeroInputGetsTheDefaultB0) {
    const auto image = new_image(10, 7, 1.f);
    _internal_image_DEF_row_recipient recipient(image.get());
    const std::vector<_color> zeros(10, _color(zel::color::CCS_DEF, 0.f, 0.f, 0.f));
    for (int r = 0; r < 7; ++r) recipient.put_row(r, zeros.data());
    zel::_task_controller_dummy none;
    recipient.finish(none);
    // Stored as text with 6 significant digits: 0.0885232.
    EXPECT_NEAR(image->get_B0(), 0.08852325f, 1e-7f);
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 10; ++c) {
            const _color p = image->get_pixel(c, r);
            EXPECT_EQ(p.components[0], 0.f);
            EXPECT_EQ(p.components[1], 0.f);
            EXPECT_EQ(p.components[2], 0.f);
        }
}

TEST_F(DefRowRecipient, FinishWithB0MapsEveryValue) {
    // B around B0 = 2, an out-of-gamut chromaticity and a value below FLT_MIN.
    const std::vector<_color> row = {
        _color(zel::color::CCS_DEF, 0.f, 0.f, 0.f),
        _color(zel::color::CCS_DEF, 1.f, 0.f, 0.f),
        _color(zel::color::CCS_DEF, 2.f, 0.f, 0.f),
        _color(zel::color::CCS_DEF, static_cast<float>(2 * std::exp(1.0)), 0.f, 0.f),
        _color(zel::color::CCS_DEF, 60.f, 0.f, 80.f),  // B 100, f 0.8
        _color(zel::color::CCS_DEF, 0.f, 1.f, 0.f),    // e 1 pulled in to 0.96
        _color(zel::color::CCS_DEF, 1e-39f, 0.f, 0.f),  // below FLT_MIN: black
    };
    const auto image = new_image(7, 1, 1.f);
    _internal_image_DEF_row_recipient recipient(image.get());
    recipient.put_row(0, row.data());
    zel::_task_controller_dummy none;
    recipient.finish_with_B0(2.f, none);
    EXPECT_EQ(image->get_B0(), 2.f);
    const double expected[][3] = {{0, 0, 0},
                                  {0.5, 0, 0},
                                  {1, 0, 0},
                                  {2, 0, 0},
                                  {1 + std::log(50.0), 0, 0.8},
                                  {0.5, 0.96, 0},
                                  {0, 0, 0}};
    for (int c = 0; c < 7; ++c)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(image->get_pixel(c, 0).components[k], expected[c][k], 2e-6)
                << "pixel " << c << " component " << k;
}

// Both row forms and any order of rows over threads give the same image.
TEST_F(DefRowRecipient, RowFormsAndOrderDoNotMatter) {
    scene s(37, 29);
    std::mt19937 random(9);
    std::uniform_real_distribution<double> B(0.0, 50.0), ef(-0.6, 0.6);
    for (int i = 0; i < 37 * 29; ++i) {
        s.B[i] = B(random);
        s.e[i] = ef(random);
        s.f[i] = ef(random);
    }
    zel::_task_controller_dummy none;

    const auto serial = new_image(37, 29, 1.f);
    {
        _internal_image_DEF_row_recipient recipient(serial.get());
        for (int r = 0; r < 29; ++r) recipient.put_row(r, s.row(r).data());
        recipient.finish(none);
    }
    const auto parallel = new_image(37, 29, 1.f);
    {
        _internal_image_DEF_row_recipient recipient(parallel.get());
        put_all_rows(recipient, s);
        recipient.finish(none);
    }
    // Interleaved: 16 floats per pixel (the colour engine's pixel buffer) and
    // packed 3 floats per pixel.
    for (const int floats_per_pixel : {16, 3}) {
        const auto interleaved = new_image(37, 29, 1.f);
        _internal_image_DEF_row_recipient recipient(interleaved.get());
        std::vector<float> buffer(37 * floats_per_pixel, -7.f);
        for (int r = 28; r >= 0; --r) {
            for (int c = 0; c < 37; ++c) {
                const _color d = s.def(c, r);
                std::copy(d.components, d.components + 3, &buffer[c * floats_per_pixel]);
            }
            recipient.put_row(r, buffer.data(), floats_per_pixel * static_cast<int>(sizeof(float)));
        }
        recipient.finish(none);
        EXPECT_EQ(interleaved->get_B0(), serial->get_B0());
        for (int r = 0; r < 29; ++r)
            for (int c = 0; c < 37; ++c)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(interleaved->get_pixel(c, r).components[k],
                              serial->get_pixel(c, r).components[k]);
    }
    EXPECT_EQ(parallel->get_B0(), serial->get_B0());
    for (int r = 0; r < 29; ++r)
        for (int c = 0; c < 37; ++c)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(parallel->get_pixel(c, r).components[k],
                          serial->get_pixel(c, r).components[k]);
    expect_planes_follow_scene(*serial, s, serial->get_B0());
}

TEST_F(DefRowRecipient, ProgressCoversBothHalves) {
    scene s(40, 30);
    std::fill(s.B.begin(), s.B.end(), 1.0);
    const auto image = new_image(40, 30, 1.f);
    _internal_image_DEF_row_recipient recipient(image.get());
    put_all_rows(recipient, s);
    recipient_recording_controller progress;
    recipient.finish(progress);
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.back(), 1.f);
    // Averaging reports stay within [0, 0.5]; then one report per row of the
    // conversion, strictly increasing up to 1.
    std::size_t first_upper = 0;
    while (first_upper < progress.reports.size() && progress.reports[first_upper] <= 0.5f) {
        EXPECT_GE(progress.reports[first_upper], 0.f);
        ++first_upper;
    }
    EXPECT_GT(first_upper, 0u);
    ASSERT_EQ(progress.reports.size() - first_upper, 30u);
    for (std::size_t i = first_upper + 1; i < progress.reports.size(); ++i)
        EXPECT_GT(progress.reports[i], progress.reports[i - 1]);

    const auto other = new_image(40, 30, 1.f);
    _internal_image_DEF_row_recipient given(other.get());
    put_all_rows(given, s);
    recipient_recording_controller direct;
    given.finish_with_B0(1.f, direct);
    ASSERT_EQ(direct.reports.size(), 30u);
    for (int k = 0; k < 30; ++k) EXPECT_FLOAT_EQ(direct.reports[k], (k + 1) / 30.f);
}

TEST_F(DefRowRecipient, CancellationReachesTheCaller) {
    scene s(20, 50);
    std::fill(s.B.begin(), s.B.end(), 1.0);
    const auto image = new_image(20, 50, 1.f);
    _internal_image_DEF_row_recipient recipient(image.get());
    put_all_rows(recipient, s);
    recipient_recording_controller progress;
    progress.cancel_at = 3;
    EXPECT_EQ(error_of([&] { recipient.finish_with_B0(1.f, progress); }),
              "cancelled: Cancelled by user");
}

TEST_F(DefRowRecipient, ChecksRowsAndB0) {
    const auto image = new_image(4, 3, 0.7f);
    _internal_image_DEF_row_recipient recipient(image.get());
    EXPECT_EQ(image->get_B0(), -1.f);  // not chosen yet
    const std::vector<_color> row(4, _color(zel::color::CCS_DEF, 1.f, 0.f, 0.f));
    for (const int bad : {-1, 3})
        EXPECT_EQ(error_of([&] { recipient.put_row(bad, row.data()); }),
                  "logic: Assertion '( 0 <= row ) && ( row < m_height )'");
    const float packed[12] = {};
    EXPECT_EQ(error_of([&] { recipient.put_row(3, packed, 12); }),
              "logic: Assertion '( 0 <= row ) && ( row < m_height )'");
    zel::_task_controller_dummy none;
    EXPECT_EQ(error_of([&] { recipient.finish_with_B0(0.f, none); }),
              "logic: Assertion '0.f < B0'");
    EXPECT_EQ(error_of([] { _internal_image_DEF_row_recipient null_target(nullptr); }),
              "logic: Assertion 'nullptr != image'");
}
