// Gamut mapping to a device: the boundary built through the colour engine
// holds the device's primaries as Little CMS computes them, colours outside it
// land on it, colours inside stay, and profile files that cannot be used are
// refused before the image is touched.
// test-link: lcms2
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>
#include <zel/cmss/converter.h>
#include <zel/color/colorspace.h>
#include <zel/image/bitmap_image.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "transform/color/gamut_boundary.h"
#include "transform/transform_support.h"

namespace {

using zel::transformation::_gamut_boundary;
using zel::transformation::device_gamut_edges;

const double MAPPING_PI = std::acos(-1.0);
// Grid interpolation (cells of 0.01) of the radial projection near the
// boundary's corners.
const double TOL = 5e-3;

class GamutMapping : public ::testing::Test {
protected:
    void SetUp() override {
        transform_test::set_up_library();
        char pattern[] = "/tmp/zel_gamut_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    zel::_config_params profile(const std::string& name) const {
        zel::_config_params params;
        const std::string p = path(name);
        params.set("gamut-mapping.profile", std::wstring(p.begin(), p.end()));
        return params;
    }
    std::string dir_;
};

std::string profile_bytes(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Chromaticities (e, f) of sRGB colours: Little CMS takes them to XYZ, and
// those values become a working image through the library's XYZ space.
std::vector<zel::transformation::grid::_point_2d> lcms_srgb_ef(const std::vector<float>& rgb) {
    const int count = static_cast<int>(rgb.size() / 3);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM x = cmsCreateTransform(srgb, TYPE_RGB_FLT, xyz, TYPE_XYZ_FLT,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    std::vector<float> out(rgb.size());
    cmsDoTransform(x, rgb.data(), out.data(), cmsUInt32Number(count));
    // Back from the profile connection's D50 to the D65 white of sRGB
    // (Bradford, as Little CMS adapts).
    const cmsCIEXYZ d65 = {0.95047, 1.0, 1.08883};
    for (int i = 0; i < count; ++i) {
        const cmsCIEXYZ in = {out[3 * i], out[3 * i + 1], out[3 * i + 2]};
        cmsCIEXYZ adapted;
        cmsAdaptToIlluminant(&adapted, cmsD50_XYZ(), &d65, &in);
        out[3 * i] = float(adapted.X);
        out[3 * i + 1] = float(adapted.Y);
        out[3 * i + 2] = float(adapted.Z);
    }
    cmsDeleteTransform(x);
    cmsCloseProfile(srgb);
    cmsCloseProfile(xyz);

    auto meta = std::make_unique<zel::image::_bitmap_image_meta>(count, 1, zel::color::make_colorspace_XYZ());
    auto bitmap = std::make_unique<zel::image::_bitmap_image_common<float>>(std::move(meta));
    std::copy(out.begin(), out.end(), bitmap->get_buffer().data());
    const auto working = zel::cmss::convert_to_internal_no_progress(std::move(bitmap), 1);
    std::vector<zel::transformation::grid::_point_2d> ef;
    for (int i = 0; i < count; ++i)
        ef.push_back({working->get_channel_e()[0][i], working->get_channel_f()[0][i]});
    return ef;
}

TEST_F(GamutMapping, SrgbPrimariesLieOnTheBoundary) {
    const _gamut_boundary boundary(device_gamut_edges(*zel::color::make_colorspace_sRGB(true)));
    // Primaries (the corners) and secondaries (points on the edges).
    const std::vector<float> rgb = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 1};
    const auto ef = lcms_srgb_ef(rgb);
    for (std::size_t i = 0; i < ef.size(); ++i) {
        const float r = std::hypot(ef[i].e, ef[i].f);
        ASSERT_GT(r, 0.05f) << i;
        // Directions are sampled every half degree: a corner sits within a
        // fraction of a per cent of the interpolated radius.
        EXPECT_NEAR(boundary.radius(std::atan2(ef[i].f, ef[i].e)), r, 0.005f * r) << i;
    }
}

// Pixels around the white point; a factor below 1 is that fraction of the
// boundary radius, 1 + x lies the fraction x of the way from the boundary to
// the unit circle.
transform_test::image_ptr mapping_ring_image(const _gamut_boundary& boundary, const std::vector<double>& factors,
                                     int angles) {
    auto image = transform_test::make_image(angles, static_cast<int>(factors.size()), 1.0f);
    for (int row = 0; row < static_cast<int>(factors.size()); ++row)
        for (int col = 0; col < angles; ++col) {
            const double h = 2 * MAPPING_PI * (col + 0.37) / angles;
            const double m = boundary.radius(static_cast<float>(h));
            const double r = factors[row] < 1 ? factors[row] * m : m + (factors[row] - 1) * (1 - m);
            transform_test::set_Qor(*image, col, row, 0.5, r * std::cos(h), r * std::sin(h));
        }
    return image;
}

TEST_F(GamutMapping, OutsideColoursLandOnTheBoundaryAndInsideOnesStay) {
    const std::vector<double> factors = {0.0, 0.3, 0.8, 0.95, 1.05, 1.3, 1.9};
    // The default sRGB, and an sRGB profile file (version 4: its perceptual
    // intent moves black, so its boundary differs slightly).
    const std::string icc = profile_bytes(cmsCreate_sRGBProfile());
    write("srgb.icc", icc);
    struct run_case {
        zel::_config_params params;
        std::unique_ptr<zel::color::_colorspace> space;
    };
    run_case cases[] = {{zel::_config_params(), zel::color::make_colorspace_sRGB(true)},
                        {profile("srgb.icc"), zel::color::make_colorspace_ICC(icc)}};
    for (const run_case& c : cases) {
        const _gamut_boundary boundary(device_gamut_edges(*c.space));
        const zel::_config_params& params = c.params;
        auto image = mapping_ring_image(boundary, factors, 89);
        const auto before = transform_test::copy_image(*image);
        transform_test::recording_controller controller;
        transform_test::run("gamut-mapping", *image, params, controller);
        EXPECT_FALSE(controller.reports.empty());
        for (int row = 0; row < static_cast<int>(factors.size()); ++row)
            for (int col = 0; col < 89; ++col) {
                SCOPED_TRACE(::testing::Message() << "row " << row << " col " << col);
                const float e0 = before->get_channel_e()[row][col], f0 = before->get_channel_f()[row][col];
                const float e = image->get_channel_e()[row][col], f = image->get_channel_f()[row][col];
                EXPECT_EQ(image->get_channel_B()[row][col], before->get_channel_B()[row][col]);
                const double h = std::atan2(f0, e0);
                if (factors[row] < 0.9) {
                    EXPECT_NEAR(e, e0, 1e-4);
                    EXPECT_NEAR(f, f0, 1e-4);
                    continue;
                }
                // Near and beyond the boundary: on it or inside by no more
                // than the grid's interpolation of its corners, same direction.
                const double m = boundary.radius(static_cast<float>(h));
                const double r = std::hypot(e, f);
                if (factors[row] < 1) {
                    EXPECT_NEAR(r, std::hypot(e0, f0), TOL);
                } else {
                    EXPECT_NEAR(r, m, TOL);
                }
                EXPECT_NEAR(std::atan2(f, e), h, TOL);
            }
    }
}

TEST_F(GamutMapping, GrayProfileMapsEveryColourToNeutral) {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    write("gray.icc", profile_bytes(cmsCreateGrayProfile(cmsD50_xyY(), gamma)));
    cmsFreeToneCurve(gamma);
    auto image = transform_test::make_image(3, 1, 1.0f);
    transform_test::set_Qor(*image, 0, 0, 0.5, 0.2, -0.1);
    transform_test::set_Qor(*image, 1, 0, 0.5, -0.05, 0.01);
    transform_test::set_Qor(*image, 2, 0, 0.5, 0.0, 0.0);
    transform_test::recording_controller controller;
    transform_test::run("gamut-mapping", *image, profile("gray.icc"), controller);
    for (int col = 0; col < 3; ++col) {
        EXPECT_NEAR(image->get_channel_e()[0][col], 0.0f, 1e-6) << col;
        EXPECT_NEAR(image->get_channel_f()[0][col], 0.0f, 1e-6) << col;
    }
}

TEST_F(GamutMapping, UnusableProfilesAreRefusedBeforeTheImageIsTouched) {
    write("empty.icc", "");
    write("garbage.icc", std::string(200, 'x'));
    {
        const int fd = ::open(path("huge.icc").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 64LL * 1024 * 1024 + 1), 0);  // sparse
        ::close(fd);
    }
    ASSERT_EQ(::mkfifo(path("fifo.icc").c_str(), 0600), 0);
    struct row {
        const char* name;
        bool bad_argument;  // else the ICC reader's runtime error
        const char* message;
    } rows[] = {
        {"missing.icc", true, "Can't open ICC profile"},
        {"", true, "Can't open ICC profile"},  // the directory itself
        {"fifo.icc", true, "Can't open ICC profile"},
        {"empty.icc", true, "Empty ICC profile file"},
        {"huge.icc", true, "ICC profile file is too large"},
        {"garbage.icc", false, "Incorrect ICC profile"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto image = transform_test::make_image(5, 4, 0.5f);
        for (int col = 0; col < 5; ++col) transform_test::set_Qor(*image, col, 1, 0.5, 0.9, 0.3);
        const auto before = transform_test::copy_image(*image);
        transform_test::recording_controller controller;
        try {
            transform_test::run("gamut-mapping", *image, profile(r.name), controller);
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_bad_argument& e) {
            EXPECT_TRUE(r.bad_argument);
            EXPECT_STREQ(e.what(), r.message);
        } catch (const zel::_nvserror_runtime& e) {
            EXPECT_FALSE(r.bad_argument);
            EXPECT_STREQ(e.what(), r.message);
        }
        EXPECT_TRUE(transform_test::same_image(*image, *before));
        EXPECT_TRUE(controller.reports.empty());
    }
}

}  // namespace
