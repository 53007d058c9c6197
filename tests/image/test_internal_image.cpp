// The working image: construction, size changes, pixel access, the range
// check and repair, and the mean brightness.
#include <zel/color/colorspace.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tags.h>
#include <zel/utils/cpu_features.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "image/working_image_support.h"

namespace {

using namespace zel::image;
using zel::_channel;
using working_image_test::error_of;
using working_image_test::new_image;

// Tests _internal_image, the working image of three planes B, e and f that keeps its B0 in a meta
// tag and shares one Qor colour space with every other working image. fill writes the ramp base +
// i into a plane, so any pixel's value reveals its index. Construction, reallocate and
// set_channels check sizes before changing anything. A table of single bad values drives is_valid
// and fix_problems, the check tolerating e and f up to 1.01 L while the repair clamps them to L.
// Other tests run the check at every lane position with and without vector code, count repairs
// over a large image and compare mean_brightness with a double-precision sum.
void fill(_channel<float>& plane, float base) {
    for (std::int64_t i = 0; i < plane.size(); ++i)
        plane.data()[i] = base + static_cast<float>(i);
}

}  // namespace

TEST(InternalImage, ConstructionGivesZeroPlanesOfTheMetadataSize) {
    const auto image = new_image(5, 3, 0.25f);
    EXPECT_EQ(image->get_type(), IMGTYPE_INTERNAL);
    EXPECT_EQ(image->get_width(), 5);
    EXPECT_EQ(image->get_height(), 3);
    EXPECT_FLOAT_EQ(image->get_B0(), 0.25f);
    // The metadata stores B0 as a float tag under this fixed name.
    EXPECT_STREQ(b0_tag_name(), "NVS::B0");
    EXPECT_EQ(image->get_meta().get_tag("NVS::B0").get_type(), "meta::type::float");
    // Every plane matches the metadata's size and starts at zero.
    for (const _channel<float>* p :
         {&image->get_channel_B(), &image->get_channel_e(), &image->get_channel_f()}) {
        EXPECT_EQ(p->width(), 5);
        EXPECT_EQ(p->height(), 3);
        for (std::int64_t i = 0; i < p->size(); ++i)
            EXPECT_EQ(p->data()[i], 0.0f);
    }
}

TEST(InternalImage, AllWorkingImagesShareOneQorColourSpace) {
    const auto a = new_image(2, 2, 1.f);
    const auto b = new_image(3, 1, 1.f);
    const zel::color::_colorspace& cs = a->get_meta().get_colorspace();
    // Equal addresses: the colour space is one shared object, not a copy per image.
    EXPECT_EQ(&cs, &b->get_meta().get_colorspace());
    EXPECT_EQ(&cs, &get_internal_colorspace());
    EXPECT_STREQ(cs.get_name(), "Qor");
    // Qor has three data components, matching the three planes.
    EXPECT_EQ(cs.datacount(), 3);
    EXPECT_EQ(a->get_channels(), 3);
}

TEST(InternalImage, RefusesEmptyAndOversizedMetadata) {
    // Zero or negative sizes fail the constructor's assertion.
    EXPECT_EQ(error_of([] { new_image(0, 3, 1.f); }),
              "logic: Assertion '( get_width() > 0 ) && ( get_height() > 0 )'");
    EXPECT_EQ(error_of([] { new_image(3, -1, 1.f); }),
              "logic: Assertion '( get_width() > 0 ) && ( get_height() > 0 )'");
    // Width 1048577 alone is refused, and 65536 x 65536 is refused too although each side is below
    // that width; both raise a runtime error.
    EXPECT_EQ(error_of([] { new_image(1048577, 1, 1.f); }), "runtime: Image is too large");
    EXPECT_EQ(error_of([] { new_image(65536, 65536, 1.f); }), "runtime: Image is too large");
}

TEST(InternalImage, MissingB0TagRaises) {
    const auto image = new_image(1, 1, 1.f);
    // With the tag erased through the map, get_B0 raises instead of returning a default.
    image->get_meta().get_tag_map().erase("NVS::B0");
    EXPECT_EQ(error_of([&] { image->get_B0(); }),
              "runtime: Non-existent meta tag 'NVS::B0' requested");
}

TEST(InternalImage, GetPixelReadsColumnAndRowOfAllPlanes) {
    const auto image = new_image(4, 3, 1.f);
    fill(image->get_channel_B(), 0.f);
    fill(image->get_channel_e(), 100.f);
    fill(image->get_channel_f(), 200.f);
    const zel::color::_color c = image->get_pixel(3, 1);  // index 1 * 4 + 3 = 7
    EXPECT_EQ(c.system, zel::color::CCS_qor);
    // fill puts base + index in each plane, so index 7 reads 7, 107 and 207.
    EXPECT_EQ(c.components[0], 7.f);
    EXPECT_EQ(c.components[1], 107.f);
    EXPECT_EQ(c.components[2], 207.f);
}

TEST(InternalImage, ReallocateZeroFillsAndStoresTheSize) {
    const auto image = new_image(4, 3, 1.f);
    fill(image->get_channel_B(), 1.f);
    fill(image->get_channel_e(), 1.f);
    fill(image->get_channel_f(), 1.f);
    image->reallocate(4, 3);  // same size: still zero-filled
    for (const _channel<float>* p :
         {&image->get_channel_B(), &image->get_channel_e(), &image->get_channel_f()})
        for (std::int64_t i = 0; i < p->size(); ++i)
            EXPECT_EQ(p->data()[i], 0.0f);

    fill(image->get_channel_B(), 1.f);
    // A new size replaces the width and height in the metadata and in every plane.
    image->reallocate(2, 7);
    EXPECT_EQ(image->get_width(), 2);
    EXPECT_EQ(image->get_height(), 7);
    for (const _channel<float>* p :
         {&image->get_channel_B(), &image->get_channel_e(), &image->get_channel_f()}) {
        EXPECT_EQ(p->width(), 2);
        EXPECT_EQ(p->height(), 7);
        for (std::int64_t i = 0; i < p->size(); ++i)
            EXPECT_EQ(p->data()[i], 0.0f);
    }
    // Zero sizes are assertions, an oversized one a runtime error.
    EXPECT_EQ(error_of([&] { image->reallocate(0, 3); }), "logic: Assertion '0 != new_width'");
    EXPECT_EQ(error_of([&] { image->reallocate(3, 0); }), "logic: Assertion '0 != new_height'");
    EXPECT_EQ(error_of([&] { image->reallocate(2000000, 1); }), "runtime: Image is too large");
    EXPECT_EQ(image->get_width(), 2);  // a refused size leaves the image as it was
    EXPECT_EQ(image->get_channel_B().width(), 2);
}

TEST(InternalImage, SetChannelsChecksEveryPlaneThenCopies) {
    const auto image = new_image(2, 2, 1.f);
    // good is 3x2; narrow has the wrong width and low the wrong height for a 3x2 target.
    _channel<float> good(3, 2), narrow(2, 2), low(3, 1);
    struct check {
        int w, h;
        const _channel<float>*b, *e, *f;
        const char* error;
    };
    // Each case breaks one condition; with all three planes too low, B's height is the one
    // reported.
    const check checks[] = {
        {0, 2, &good, &good, &good, "logic: Assertion '0 != new_width'"},
        {3, 0, &good, &good, &good, "logic: Assertion '0 != new_height'"},
        {3, 2, &narrow, &good, &good, "logic: Assertion 'new_width == new_chnb.width()'"},
        {3, 2, &good, &narrow, &good, "logic: Assertion 'new_width == new_chne.width()'"},
        {3, 2, &good, &good, &narrow, "logic: Assertion 'new_width == new_chnf.width()'"},
        {3, 2, &low, &low, &low, "logic: Assertion 'new_height == new_chnb.height()'"},
        {3, 2, &good, &low, &good, "logic: Assertion 'new_height == new_chne.height()'"},
        {3, 2, &good, &good, &low, "logic: Assertion 'new_height == new_chnf.height()'"},
    };
    for (const check& c : checks)
        EXPECT_EQ(error_of([&] { image->set_channels(c.w, c.h, *c.b, *c.e, *c.f); }), c.error);
    // None of the refused calls changed the image.
    EXPECT_EQ(image->get_width(), 2);

    _channel<float> b(3, 2), e(3, 2), f(3, 2);
    fill(b, 0.f);
    fill(e, 10.f);
    fill(f, 20.f);
    // Pixel (2, 1) is index 1 * 3 + 2 = 5, so it reads 5, 15 and 25.
    image->set_channels(3, 2, b, e, f);
    EXPECT_EQ(image->get_width(), 3);
    EXPECT_EQ(image->get_height(), 2);
    const zel::color::_color c = image->get_pixel(2, 1);
    EXPECT_EQ(c.components[0], 5.f);
    EXPECT_EQ(c.components[1], 15.f);
    EXPECT_EQ(c.components[2], 25.f);
    b.data()[5] = -1.f;  // copies, not references
    EXPECT_EQ(image->get_pixel(2, 1).components[0], 5.f);

    // The image's own planes, rotated: B <- e, e <- f, f <- B.
    const _channel<float> old_B(image->get_channel_B());
    // old_B is copied first because B is overwritten with e in the same call; e and f can be
    // passed straight from the image.
    image->set_channels(3, 2, image->get_channel_e(), image->get_channel_f(), old_B);
    EXPECT_EQ(image->get_pixel(2, 1).components[0], 15.f);
    EXPECT_EQ(image->get_pixel(2, 1).components[1], 25.f);
    EXPECT_EQ(image->get_pixel(2, 1).components[2], 5.f);
}

// One value per case placed in an otherwise valid image (B0 = 1, so
// bmax = 1 + ln(FLT_MAX) = 89.72284, L = 0.96, check bound 1.01 L = 0.9696).
namespace {

struct validity_case {
    int plane;  // 0 = B, 1 = e, 2 = f
    float value;
    // Whether is_valid accepts the image before the repair.
    bool valid;
    float repaired;  // stored by fix_problems
    // The count fix_problems returns for this one value.
    int changes;
};

std::vector<validity_case> validity_cases() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // With B0 = 1 the brightness maps back as B = exp(b - 1), which reaches FLT_MAX at b = 1 + ln
    // FLT_MAX.
    const float bmax = static_cast<float>(1.0 + std::log(static_cast<double>(FLT_MAX)));
    const float L = 0.96f;
    // NaN and +inf in B become bmax and negatives 0; in e and f NaN goes to +L and -inf to -L;
    // values between L and 1.01 L pass the check but still count as one repair.
    return {
        {0, 0.f, true, 0.f, 0},
        {0, 1.5f, true, 1.5f, 0},
        {0, bmax, true, bmax, 0},
        {0, std::nextafter(bmax, inf), false, bmax, 1},
        {0, -1e-30f, false, 0.f, 1},
        {0, -5.f, false, 0.f, 1},
        {0, nan, false, bmax, 1},
        {0, inf, false, bmax, 1},
        {1, 0.5f, true, 0.5f, 0},
        {1, 0.96f, true, 0.96f, 0},
        {1, 0.969f, true, L, 1},  // tolerated by the check, clamped by the repair
        {1, -0.969f, true, -L, 1},
        {1, 1.01f * L, true, L, 1},
        {1, 0.97f, false, L, 1},
        {1, 0.98f, false, L, 1},
        {1, -0.98f, false, -L, 1},
        {1, nan, false, L, 1},
        {1, -inf, false, -L, 1},
        {2, -0.96f, true, -0.96f, 0},
        {2, 0.969f, true, L, 1},
        {2, 0.98f, false, L, 1},
        {2, -0.98f, false, -L, 1},
        {2, nan, false, L, 1},
    };
}

}  // namespace

TEST(InternalImage, ValidityCheckAndRepairTable) {
    const float bmax = static_cast<float>(1.0 + std::log(static_cast<double>(FLT_MAX)));
    // Confirms the bound stated above before the table relies on it.
    ASSERT_NEAR(bmax, 89.72284f, 1e-4f);
    using row = validity_case;
    const std::vector<row> rows = validity_cases();
    for (const row& r : rows) {
        const auto image = new_image(3, 2, 1.f);
        _channel<float>* planes[] = {&image->get_channel_B(), &image->get_channel_e(),
                                     &image->get_channel_f()};
        // Index 4 of a 3x2 plane is column 1 of row 1.
        planes[r.plane]->data()[4] = r.value;
        EXPECT_EQ(image->is_valid(), r.valid) << "plane " << r.plane << " value " << r.value;
        EXPECT_EQ(image->fix_problems(), r.changes) << "plane " << r.plane << " value " << r.value;
        EXPECT_EQ(planes[r.plane]->data()[4], r.repaired)
            << "plane " << r.plane << " value " << r.value;
        // After the repair every case passes the check.
        EXPECT_TRUE(image->is_valid());
        // The repair touches no other value in any plane.
        for (int p = 0; p < 3; ++p)
            for (int i = 0; i < 6; ++i)
                if (p != r.plane || i != 4) {
                    EXPECT_EQ(planes[p]->data()[i], 0.f);
                }
    }
}

// The check takes rows eight values at a time where the processor allows
// it: every case gives the same answer in each lane of a group, in the rest
// of a row, and with the vector path switched off.
TEST(InternalImage, ValidityCheckInEveryPositionOfARow) {
    for (const bool scalar : {false, true}) {
        std::optional<zel::utils::_force_scalar_guard> guard;
        if (scalar) guard.emplace();
        for (const validity_case& r : validity_cases())
            for (const int column : {0, 3, 7, 8, 13, 15, 16, 17, 18}) {
                const auto image = new_image(19, 2, 1.f);
                _channel<float>* planes[] = {&image->get_channel_B(), &image->get_channel_e(),
                                             &image->get_channel_f()};
                // Offset 19 puts the value in the second row.
                planes[r.plane]->data()[19 + column] = r.value;
                EXPECT_EQ(image->is_valid(), r.valid)
                    << "plane " << r.plane << " value " << r.value << " column " << column << " scalar " << scalar;
            }
    }
}

TEST(InternalImage, RepairCountsEveryValueOverAWholeImage) {
    // A larger image, so the rows spread over several threads: every planted
    // problem is counted once, a pixel can count up to three.
    const auto image = new_image(517, 389, 0.5f);
    _channel<float>* planes[] = {&image->get_channel_B(), &image->get_channel_e(),
                                 &image->get_channel_f()};
    std::mt19937 random(11);
    // Values lie well inside the valid ranges, so the image starts valid and needs no repair.
    std::uniform_real_distribution<float> ef(-0.9f, 0.9f), b(0.f, 20.f);
    for (std::int64_t i = 0; i < planes[0]->size(); ++i) {
        planes[0]->data()[i] = b(random);
        planes[1]->data()[i] = ef(random);
        planes[2]->data()[i] = ef(random);
    }
    ASSERT_TRUE(image->is_valid());
    EXPECT_EQ(image->fix_problems(), 0);

    std::uniform_int_distribution<std::int64_t> where(0, planes[0]->size() - 1);
    std::vector<bool> bad(3 * planes[0]->size(), false);
    std::int64_t planted = 0;
    for (int k = 0; k < 2000; ++k) {
        const int p = k % 3;
        const std::int64_t i = k < 3 ? 12345 : where(random);  // pixel 12345: all three
        // A position drawn twice is planted once, so planted equals the number of distinct bad
        // values.
        if (bad[p * planes[0]->size() + i]) continue;
        bad[p * planes[0]->size() + i] = true;
        // -1 is a negative B, and 5 is far beyond L for e and f; each needs exactly one repair.
        planes[p]->data()[i] = p == 0 ? -1.f : 5.f;
        ++planted;
    }
    EXPECT_FALSE(image->is_valid());
    EXPECT_EQ(image->fix_problems(), planted);
    EXPECT_TRUE(image->is_valid());
    // Pixel 12345 is column 454 of row 23; its B went from -1 to 0 and its e from 5 to L = 0.96.
    EXPECT_EQ(image->get_pixel(12345 % 517, 12345 / 517).components[0], 0.f);
    EXPECT_EQ(image->get_pixel(12345 % 517, 12345 / 517).components[1], 0.96f);
}

TEST(InternalImage, CheckNeedsAChosenB0) {
    // A negative B0 makes both the check and the repair fail their assertion.
    const auto image = new_image(2, 2, -1.f);
    EXPECT_EQ(error_of([&] { image->is_valid(); }), "logic: Assertion '0.f < B0'");
    EXPECT_EQ(error_of([&] { image->fix_problems(); }), "logic: Assertion '0.f < B0'");
}

TEST(InternalImage, MeanBrightnessAveragesPositiveValuesOnly) {
    const auto image = new_image(3, 2, 2.f);
    // Only 0.5 and 2.0 count: 0, a subnormal and a negative value are left out.
    const float b[] = {0.f, 0.5f, 1e-39f, -1.f, 2.0f, 0.f};
    std::copy(std::begin(b), std::end(b), image->get_channel_B().data());
    // mean b = 1.25 > 1, so B = B0 * exp(0.25).
    EXPECT_NEAR(mean_brightness(*image), 2.0 * std::exp(0.25), 1e-5);

    image->get_channel_B().data()[4] = 0.f;  // mean b = 0.5: B = 0.5 * B0
    EXPECT_NEAR(mean_brightness(*image), 1.0, 1e-6);

    image->get_channel_B().data()[1] = 0.f;  // nothing positive: black
    EXPECT_EQ(mean_brightness(*image), 0.f);
}

TEST(InternalImage, MeanBrightnessOfALargeImageMatchesDoubleSum) {
    const auto image = new_image(1000, 700, 0.3f);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(0.f, 1.f);
    // Only values above FLT_MIN count; the mean b here stays below 1, so the expected result is B0
    // times that mean.
    double sum = 0, count = 0;
    for (std::int64_t i = 0; i < image->get_channel_B().size(); ++i) {
        const float v = value(random);
        image->get_channel_B().data()[i] = v;
        if (v > FLT_MIN) {
            sum += v;
            ++count;
        }
    }
    // With 700,000 values, the tolerance of 1e-6 on a result near 0.15 needs the image's sum to be
    // close to double precision.
    EXPECT_NEAR(mean_brightness(*image), 0.3 * (sum / count), 1e-6);
}
