// The rules every apply follows: prefix routing by the driver, defaults for
// missing or unparsable values, checks, the null mask, the neutral value and
// cancellation in a row loop.
#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>
#include <zel/config_params.h>
#include <zel/errors.h>

#include <cmath>
#include <limits>
#include <string>

#include "transform/transform_support.h"

namespace {

using transform_test::get_DEF;
using transform_test::make_image;
using transform_test::recording_controller;
using transform_test::run;
using transform_test::same_image;
using zel::_config_params;

// A 5 x 4 image of neutral greys of different brightness.
transform_test::image_ptr grey_image() {
    // Neutral greys (e = f = 0) whose brightness rises by 0.05 per pixel in row-major order, from
    // 0.1 to 1.05.
    auto image = make_image(5, 4, 0.5f);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 5; ++col)
            transform_test::set_Qor(*image, col, row, 0.1 + 0.05 * (row * 5 + col), 0, 0);
    return image;
}

class Framework : public ::testing::Test {
protected:
    void SetUp() override { transform_test::set_up_library(); }
};

// The driver passes only keys of the form name.key to the transformation, so unprefixed keys and
// keys for other transformations are ignored.
TEST_F(Framework, OnlyPrefixedKeysReachTheTransformation) {
    auto image = grey_image();
    const auto before = transform_test::copy_image(*image);
    recording_controller controller;

    _config_params bare;
    bare.set_float("white", 0.1f);
    bare.set_float("brightness.EV", 3.0f);  // meant for another transformation
    run("bleaching-absolute", *image, bare, controller);
    EXPECT_TRUE(same_image(*image, *before));
    // The bare map gives no prefixed white, so bleaching-absolute falls back to its neutral
    // default and does no work.
    EXPECT_TRUE(controller.reports.empty());

    _config_params prefixed;
    prefixed.set_float("bleaching-absolute.white", 0.1f);
    run("bleaching-absolute", *image, prefixed, controller);
    // At pixel (2, 1), D rises by exactly the white value.
    EXPECT_NEAR(get_DEF(*image, 2, 1).D, get_DEF(*before, 2, 1).D + 0.1, 1e-5);
    // B0 is still the make_image value, so the brightness.EV entry from the first map never took
    // effect.
    EXPECT_FLOAT_EQ(image->get_B0(), 0.5f);  // the other map entry was not applied
}

// A value that does not parse is the apply's own default. A NaN cannot travel
// through the map either: its text does not parse.
TEST_F(Framework, UnparsableValuesBecomeDefaults) {
    // reports marks the one transformation whose default still runs a pass that reports progress.
    struct row {
        std::string name, key;
        bool reports;
    } rows[] = {
        {"bleaching-absolute", "white", false},  // 0: neutral
        {"bleaching-baverage", "white", false},  // 0: neutral, not a failed check
        {"contrast", "gamma", false},            // 1: neutral
        {"contrast", "Binvariant", false},       // 0.4 passes its check; gamma 1 is neutral
        {"brightness", "EV", true},              // 0: runs, B0 unchanged
    };
    // A NaN written with set_float and read back with get("x") gives its text form, which then
    // serves as one more unparsable input.
    _config_params nan_text;
    nan_text.set_float("x", std::numeric_limits<float>::quiet_NaN());
    for (const row& r : rows) {
        for (const std::wstring& text :
             {std::wstring(L"abc"), std::wstring(L""), std::wstring(L"1 2"), nan_text.get("x")}) {
            SCOPED_TRACE(r.name + "." + r.key);
            auto image = grey_image();
            const auto before = transform_test::copy_image(*image);
            recording_controller controller;
            _config_params params;
            params.set(r.name + "." + r.key, text);
            run(r.name, *image, params, controller);
            // Even brightness, which runs with EV 0, must leave every bit unchanged.
            EXPECT_TRUE(same_image(*image, *before));
            EXPECT_EQ(controller.reports.empty(), !r.reports);
        }
    }
}

// Each bad value must throw bad_argument with the exact message and empty details, before any
// pixel or progress is touched.
TEST_F(Framework, FailedChecksRaiseBadArgument) {
    struct row {
        std::string name;
        std::string key;
        float value;
        std::string message;
    } rows[] = {
        {"contrast", "gamma", 0.0f, "contrast gamma should be positive"},
        {"contrast", "gamma", -1.0f, "contrast gamma should be positive"},
        {"contrast", "Binvariant", 0.0f, "contrast Binvariant should be positive"},
        {"bleaching-baverage", "white", 100.5f,
         "bleaching-baverage white should be in range [-100,+100]"},
        {"bleaching-baverage", "white", -101.0f,
         "bleaching-baverage white should be in range [-100,+100]"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name + "." + r.key + " = " + std::to_string(r.value));
        auto image = grey_image();
        const auto before = transform_test::copy_image(*image);
        recording_controller controller;
        _config_params params;
        params.set_float(r.name + "." + r.key, r.value);
        try {
            run(r.name, *image, params, controller);
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_bad_argument& e) {
            EXPECT_EQ(std::string(e.what()), r.message);
            EXPECT_STREQ(e.details(), "");
        }
        EXPECT_TRUE(same_image(*image, *before));
        EXPECT_TRUE(controller.reports.empty());
    }
    // The bounds themselves are accepted.
    for (float white : {100.0f, -100.0f}) {
        auto image = grey_image();
        recording_controller controller;
        _config_params params;
        params.set_float("bleaching-baverage.white", white);
        EXPECT_NO_THROW(run("bleaching-baverage", *image, params, controller));
        EXPECT_FLOAT_EQ(controller.reports.back(), 1.0f);
    }
}

// Values within the float epsilon of doing nothing leave the image and the
// progress untouched.
TEST_F(Framework, NeutralValuesReturnAtOnce) {
    // Each listed value must count as doing nothing. The value 1.0f + 1e-8f rounds to exactly
    // 1.0f, because 1e-8 is below half a float step at 1.
    struct row {
        std::string key;
        float value;
    } rows[] = {
        {"bleaching-absolute.white", 0.0f},
        {"bleaching-absolute.white", 1e-8f},
        {"bleaching-absolute.white", -1e-7f},
        {"bleaching-baverage.white", 1e-7f},
        {"bleaching-relative.white", 1e-7f},
        {"bleaching-relative.white", -1.7e-7f},
        {"contrast.gamma", 1.0f},
        {"contrast.gamma", 1.0f + 1e-8f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.key);
        auto image = grey_image();
        const auto before = transform_test::copy_image(*image);
        recording_controller controller;
        _config_params params;
        params.set_float(r.key, r.value);
        // The transformation name is the key's text before its first dot.
        run(r.key.substr(0, r.key.find('.')), *image, params, controller);
        EXPECT_TRUE(same_image(*image, *before));
        EXPECT_TRUE(controller.reports.empty());
    }
}

TEST_F(Framework, NullMaskMeansNoMask) {
    // The map carries values for all four names, but each run reads only its own prefix.
    for (const std::string name : {"bleaching-absolute", "contrast", "toning", "brightness"}) {
        SCOPED_TRACE(name);
        _config_params params;
        params.set_float("bleaching-absolute.white", -0.05f);
        params.set_float("contrast.gamma", 0.7f);
        params.set_float("toning.e", 0.1f);
        params.set_float("brightness.EV", 1.5f);
        auto without = grey_image();
        recording_controller c1;
        run(name, *without, params, c1);

        // An explicit null mask must give the same bits and the same progress reports as no mask
        // entry at all.
        params.set_pointer(name + ".mask", nullptr);
        auto with_null = grey_image();
        recording_controller c2;
        run(name, *with_null, params, c2);
        EXPECT_TRUE(same_image(*without, *with_null));
        EXPECT_EQ(c1.reports, c2.reports);
    }
}

TEST_F(Framework, MaskOfAnotherSizeIsRefused) {
    auto image = grey_image();
    // The image is 5 x 4, so a 4 x 4 mask does not match its size.
    zel::_channel<float> mask(4, 4);
    _config_params params;
    params.set_float("contrast.gamma", 0.7f);
    params.set_pointer("contrast.mask", &mask);
    recording_controller controller;
    EXPECT_THROW(run("contrast", *image, params, controller), zel::_nvserror_logic);
}

// A controller that cancels on its third report ends the row loop; the error
// reaches the caller as itself.
TEST_F(Framework, CancellationInARowLoopReachesTheCaller) {
    // Only names with a row loop are listed; 0.5 is a value that makes each one do work.
    for (const std::string key : {"bleaching-absolute.white", "contrast.gamma",
                                  "bleaching-baverage.white", "bleaching-relative.white"}) {
        SCOPED_TRACE(key);
        // With 200 rows, the third report comes well before the loop's end.
        auto image = make_image(16, 200, 0.5f);
        // The argument 3 makes the controller cancel on its third report.
        recording_controller controller(3);
        _config_params params;
        params.set_float(key, 0.5f);
        try {
            run(key.substr(0, key.find('.')), *image, params, controller);
            ADD_FAILURE() << "not cancelled";
        } catch (const zel::_nvserror_cancelled& e) {
            EXPECT_STREQ(e.what(), "Cancelled by user");
        }
        // How many rows other workers began before the loop stopped depends
        // on the scheduler; what holds is that the cancel was seen and that
        // the reports (one per row at most) never went backwards.
        ASSERT_GE(controller.reports.size(), 3u);
        for (std::size_t i = 1; i < controller.reports.size(); ++i)
            EXPECT_LT(controller.reports[i - 1], controller.reports[i]);
    }
}

// Phases are scaled so that the caller sees one rise from 0 to 1.
TEST_F(Framework, PhasedProgressRisesOnceToOne) {
    // first_phase_end is a report value that must appear exactly once the first phase finishes:
    // 0.99 for contrast and 0.3 for bleaching-baverage.
    struct row {
        std::string key;
        float value;
        float first_phase_end;
    } rows[] = {{"contrast.gamma", 0.8f, 0.99f}, {"bleaching-baverage.white", 20.0f, 0.3f}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.key);
        auto image = grey_image();
        recording_controller controller;
        _config_params params;
        params.set_float(r.key, r.value);
        run(r.key.substr(0, r.key.find('.')), *image, params, controller);
        ASSERT_FALSE(controller.reports.empty());
        for (std::size_t i = 1; i < controller.reports.size(); ++i)
            EXPECT_LT(controller.reports[i - 1], controller.reports[i]);
        EXPECT_FLOAT_EQ(controller.reports.back(), 1.0f);
        // The exact float match requires the phase end to be reported as that very value, not
        // merely passed.
        EXPECT_NE(
            std::find(controller.reports.begin(), controller.reports.end(), r.first_phase_end),
            controller.reports.end());
    }
}

// Rows split over any number of threads give the same bits as one thread.
TEST_F(Framework, ResultsDoNotDependOnTheThreadCount) {
    // Builds the same image and mask on each call, so the two runs differ only in their thread
    // limit.
    auto chain = [] {
        auto image = make_image(37, 300, 0.4f);
        for (int row = 0; row < 300; ++row)
            for (int col = 0; col < 37; ++col)
                transform_test::set_Qor(*image, col, row, 0.001 * (1 + col) * (1 + row),
                                        0.3 * std::sin(0.1 * col), 0.3 * std::cos(0.07 * row));
        // The weights run from 0 to 1 in tenths; for example, column 1 of row 0 gets 7 % 11 / 10 =
        // 0.7.
        zel::_channel<float> mask = transform_test::make_mask(
            37, 300, [](int col, int row) { return ((col * 7 + row) % 11) / 10.0f; });
        _config_params params;
        params.set_float("bleaching-baverage.white", -30.0f);
        params.set_float("bleaching-relative.white", 0.7f);
        params.set_float("contrast.gamma", 0.7f);
        params.set_float("brightness.EV", -1.3f);
        params.set_float("toning.e", 0.1f);
        for (const std::string name : {"bleaching-baverage", "bleaching-relative", "contrast",
                                       "brightness", "toning"})
            params.set_pointer(name + ".mask", &mask);
        recording_controller controller;
        // Five transformations applied in sequence, all under the same mask and controller, so any
        // order-dependent rounding would build up.
        for (const std::string name : {"bleaching-baverage", "bleaching-relative", "contrast",
                                       "brightness", "toning"})
            run(name, *image, params, controller);
        return image;
    };
    // The first chain runs with the scheduler's default parallelism.
    const auto parallel = chain();
    // one_thread stays alive to the end of the test, so the second chain runs on a single thread.
    tbb::global_control one_thread(tbb::global_control::max_allowed_parallelism, 1);
    const auto serial = chain();
    // Bitwise equality demands that splitting rows across threads changes no arithmetic.
    EXPECT_TRUE(same_image(*parallel, *serial));
}

}  // namespace
