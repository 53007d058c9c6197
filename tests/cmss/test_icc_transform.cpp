// test-link: zel_image lcms2
// Transforms from ICC profiles: the choice of conversion model and the
// elements assembled for it, and device-to-device conversions of real
// profiles through the working image against Little CMS.
#include <gtest/gtest.h>

#include <zel/cmss/converter.h>
#include <zel/cmss/icc_transform.h>
#include <zel/cmss/transformation.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/bitmap_image.h>
#include <zel/image/internal_image.h>
#include <zel/utils/cpu_features.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "cmss/icc_builder.h"
#include "color/icc_test_profiles.h"

using namespace zel::cmss;
using zel::color::_colorspace;
using zel::color::_colorspace_ICC;
namespace b = icc_build;

namespace {

class IccTransform : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zel::utils::detect_cpu_features(); }
};

std::unique_ptr<_colorspace> icc(const std::string& bytes, int state) {
    auto cs = zel::color::make_colorspace_ICC(bytes);
    cs->set_state(state);
    return cs;
}

std::vector<std::string> icc_element_names(const _element_list& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e->name());
    return out;
}

bool has(const std::vector<std::string>& v, const std::string& name) {
    return std::find(v.begin(), v.end(), name) != v.end();
}

std::vector<std::string> dev2def(const std::string& bytes, int intent, int from = 0, int to = 2) {
    auto cs = icc(bytes, from);
    return icc_element_names(create_transform_icc_dev2def(intent, dynamic_cast<const _colorspace_ICC&>(*cs), to, true));
}

std::vector<std::string> def2dev(const std::string& bytes, int intent, bool render = true) {
    auto cs = icc(bytes, 2);
    return icc_element_names(create_transform_icc_def2dev(intent, dynamic_cast<const _colorspace_ICC&>(*cs), 0, render));
}

std::string transform_error(const std::string& bytes, int intent) {
    try {
        dev2def(bytes, intent);
    } catch (const zel::_nvserror_runtime& e) {
        return e.what();
    }
    return "";
}

// An "mft2" table: identity curves and a grid of `grid` points that maps
// every input to itself (3 in, 3 out).
std::string identity_mft2(int grid = 2) {
    std::string s = "mft2";
    b::be32(s, 0);
    s += char(3);
    s += char(3);
    s += char(grid);
    s += '\0';
    for (int i = 0; i < 9; ++i) b::s15(s, i % 4 == 0 ? 1 : 0);
    b::be16(s, 2);
    b::be16(s, 2);
    for (int i = 0; i < 3; ++i) b::be16(s, 0), b::be16(s, 65535);
    for (int r = 0; r < grid; ++r)
        for (int g = 0; g < grid; ++g)
            for (int bl = 0; bl < grid; ++bl)
                for (int v : {r, g, bl}) b::be16(s, std::uint16_t(v * 65535 / (grid - 1)));
    for (int i = 0; i < 3; ++i) b::be16(s, 0), b::be16(s, 65535);
    return s;
}

}  // namespace

TEST_F(IccTransform, ModelChoiceAndElements) {
    const std::string gamma = b::curv_gamma(2.2);
    const std::string matrix = b::matrix_trc(gamma);
    EXPECT_EQ(dev2def(matrix, 1), (std::vector<std::string>{"MDCurves", "Matrix3", "ClampXYZ", "Matrix3", "Matrix3"}));
    // Render_RGB sits between the inverted matrix and the inverted curves.
    const auto down = def2dev(matrix, 1);
    EXPECT_EQ(down, (std::vector<std::string>{"Matrix3", "Matrix3", "ClampXYZ", "Matrix3", "Render_RGB", "MDCurves"}));
    EXPECT_FALSE(has(def2dev(matrix, 1, false), "Render_RGB"));

    // A Lab connection space with matrix and curves is handled in XYZ.
    b::header lab;
    lab.pcs = "Lab ";
    EXPECT_FALSE(has(dev2def(b::matrix_trc(gamma, lab), 1), "Lab2RelXYZ"));

    // A table beside the matrix: the perceptual table serves intent 1 too.
    const std::string both = b::profile({}, {b::wtpt(), {"A2B0", identity_mft2()}, {"rXYZ", b::xyz({0.43, 0.22, 0.01})},
                                             {"gXYZ", b::xyz({0.38, 0.72, 0.1})}, {"bXYZ", b::xyz({0.14, 0.06, 0.71})},
                                             {"rTRC", gamma}, {"gTRC", gamma}, {"bTRC", gamma}});
    EXPECT_TRUE(has(dev2def(both, 1), "MDLUT"));
    EXPECT_FALSE(has(def2dev(both, 1), "MDLUT"));  // no "B2A0": matrix and curves

    // Gray: Gray2XYZ or Gray2Lab; three channels with only a gray curve fail.
    b::header gray;
    gray.colorspace = "GRAY";
    EXPECT_TRUE(has(dev2def(b::profile(gray, {b::wtpt(), {"kTRC", gamma}}), 1), "Gray2XYZ"));
    gray.pcs = "Lab ";
    EXPECT_TRUE(has(dev2def(b::profile(gray, {b::wtpt(), {"kTRC", gamma}}), 1), "Gray2Lab"));
    EXPECT_FALSE(has(def2dev(b::profile(gray, {b::wtpt(), {"kTRC", gamma}}), 1), "Render_RGB"));
    EXPECT_EQ(transform_error(b::profile({}, {b::wtpt(), {"kTRC", gamma}}), 1), "Incorrect use of monochrome TRC model");
    b::header cmyk;
    cmyk.colorspace = "CMYK";
    EXPECT_EQ(transform_error(b::matrix_trc(gamma, cmyk), 1), "Incorrect use of Matrix/TRC model");

    // The version 4 black point pair: perceptual and saturation only.
    b::header v4;
    v4.version = 4;
    const std::string v4_matrix = b::matrix_trc(gamma, v4);
    EXPECT_TRUE(has(dev2def(v4_matrix, 0), "Shift3"));
    EXPECT_TRUE(has(dev2def(v4_matrix, 2), "Shift3"));
    EXPECT_FALSE(has(dev2def(v4_matrix, 1), "Shift3"));
    EXPECT_FALSE(has(dev2def(v4_matrix, 3), "Shift3"));
    EXPECT_FALSE(has(dev2def(matrix, 0), "Shift3"));

    // Damaged or missing tags: no model.
    std::string broken = gamma;
    b::put32(broken, 8, 0x7FFFFFFF);
    EXPECT_EQ(transform_error(b::matrix_trc(broken), 1), "Can't find suitable conversion tags");
    EXPECT_EQ(transform_error(b::profile({}, {b::wtpt()}), 1), "Can't find suitable conversion tags");
}

TEST_F(IccTransform, CmykTableToLinearOnlySubtracts) {
    const auto path = icc_test::first_existing({"/usr/share/color/icc/ghostscript/default_cmyk.icc"});
    if (path.empty()) GTEST_SKIP();
    const std::string bytes = icc_test::read_file(path);
    EXPECT_EQ(dev2def(bytes, 1, 0, 1), std::vector<std::string>{"CMY(K) Subtraction"});
    auto device = icc(bytes, 0), linear = icc(bytes, 1);
    const _transformation t(1, *device, *linear, true);
    _pixel_buffer p(1);
    const float in[4] = {0.1f, 0.2f, 0.7f, 1};
    std::copy(in, in + 4, p.data);
    t.apply(p);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p.data[i], 1 - in[i]);
}

TEST_F(IccTransform, SingularColorantsAreRefused) {
    const std::string gamma = b::curv_gamma(2.2);
    const std::string p = b::profile({}, {b::wtpt(), {"rXYZ", b::xyz({0.4, 0.2, 0.1})}, {"gXYZ", b::xyz({0.4, 0.2, 0.1})},
                                          {"bXYZ", b::xyz({0.1, 0.1, 0.7})}, {"rTRC", gamma}, {"gTRC", gamma},
                                          {"bTRC", gamma}});
    EXPECT_THROW(def2dev(p, 1), zel::_nvserror_runtime);
}

namespace {

struct lcms_format {
    cmsUInt32Number type;
    int channels;
    float scale;  // lcms's float range per channel
    bool ink;     // lcms holds ink where we hold 1 - ink
};

lcms_format format_of(const std::string& bytes) {
    const std::string cs = bytes.substr(16, 4);
    if (cs == "GRAY") return {TYPE_GRAY_FLT, 1, 1, false};
    if (cs == "CMYK") return {TYPE_CMYK_FLT, 4, 100, true};
    return {TYPE_RGB_FLT, 3, 1, false};
}

// Converts a grid of device colours of profile A into profile B through a
// working image and compares with lcms's A -> B (relative colorimetric,
// float) on the colours lcms puts inside B's range.
void compare_bytes_with_lcms(const std::string& a, const std::string& bb, double tolerance) {
    const lcms_format fa = format_of(a), fb = format_of(bb);

    // The grid: n^channels points (inputs 0.02 .. 0.98). Four-channel tables
    // are sampled on their grid nodes (0, 1/4, ..., 1), where any
    // interpolation gives the table's own values.
    const int n = fa.channels == 4 ? 5 : fa.channels == 1 ? 50 : 12;
    const float lo = fa.channels == 4 ? 0.0f : 0.02f, span = fa.channels == 4 ? 1.0f : 0.96f;
    int count = 1;
    for (int c = 0; c < fa.channels; ++c) count *= n;
    std::vector<float> ours_in(std::size_t(count) * fa.channels);
    for (int i = 0; i < count; ++i) {
        int rest = i;
        for (int c = 0; c < fa.channels; ++c) {
            ours_in[std::size_t(i) * fa.channels + c] = lo + span * float(rest % n) / float(n - 1);
            rest /= n;
        }
    }

    cmsHPROFILE ha = cmsOpenProfileFromMem(a.data(), cmsUInt32Number(a.size()));
    cmsHPROFILE hb = cmsOpenProfileFromMem(bb.data(), cmsUInt32Number(bb.size()));
    cmsHTRANSFORM x = cmsCreateTransform(ha, fa.type, hb, fb.type, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    ASSERT_NE(x, nullptr);
    std::vector<float> lcms_in(ours_in.size()), lcms_out(std::size_t(count) * fb.channels);
    for (std::size_t i = 0; i < ours_in.size(); ++i)
        lcms_in[i] = (fa.ink ? 1 - ours_in[i] : ours_in[i]) * fa.scale;
    cmsDoTransform(x, lcms_in.data(), lcms_out.data(), cmsUInt32Number(count));
    cmsDeleteTransform(x);
    cmsCloseProfile(ha);
    cmsCloseProfile(hb);

    // Ours: a float bitmap in A, a working image, a float bitmap in B.
    auto src_meta = std::make_unique<zel::image::_bitmap_image_meta>(count, 1, zel::color::make_colorspace_ICC(a));
    auto src = std::make_unique<zel::image::_bitmap_image_common<float>>(std::move(src_meta));
    std::copy(ours_in.begin(), ours_in.end(), src->get_buffer().data());
    const auto working = convert_to_internal_no_progress(std::move(src), 1);
    auto dst_meta = std::make_unique<zel::image::_bitmap_image_meta>(count, 1, zel::color::make_colorspace_ICC(bb));
    zel::image::_bitmap_image_common<float> dst(std::move(dst_meta));
    convert_from_internal_no_progress(*working, dst, 1);
    const float* out = dst.get_buffer().data();

    int compared = 0;
    for (int i = 0; i < count; ++i) {
        bool inside = true;
        for (int c = 0; c < fb.channels; ++c) {
            const float v = lcms_out[std::size_t(i) * fb.channels + c] / fb.scale;
            inside = inside && v > 0.002f && v < 0.998f;
        }
        if (!inside) continue;
        ++compared;
        for (int c = 0; c < fb.channels; ++c) {
            float want = lcms_out[std::size_t(i) * fb.channels + c] / fb.scale;
            if (fb.ink) want = 1 - want;
            ASSERT_NEAR(out[std::size_t(i) * fb.channels + c], want, tolerance) << "colour " << i << " channel " << c;
        }
    }
    EXPECT_GT(compared, count / 10);
}

void compare_with_lcms(const std::string& a_path, const std::string& b_path, double tolerance) {
    SCOPED_TRACE(a_path + " -> " + b_path);
    if (!std::filesystem::exists(a_path) || !std::filesystem::exists(b_path)) GTEST_SKIP();
    compare_bytes_with_lcms(icc_test::read_file(a_path), icc_test::read_file(b_path), tolerance);
}

// A version 4 RGB profile with a Lab connection space whose "A2B0" is an
// "mAB " table of 2 x 2 x 2 Lab values in the version 4 encoding.
std::string v4_lab_table_profile() {
    std::string t = "mAB ";
    b::be32(t, 0);
    t += std::string("\x03\x03\0\0", 4);
    b::be32(t, 32);   // B curves
    b::be32(t, 0);    // matrix
    b::be32(t, 0);    // M curves
    b::be32(t, 104);  // grid
    b::be32(t, 68);   // A curves
    for (int i = 0; i < 6; ++i) t += b::curv({});
    std::string grid(16, '\0');
    grid[0] = grid[1] = grid[2] = 2;
    t += grid;
    t += std::string("\x02\0\0\0", 4);
    for (int r = 0; r < 2; ++r)
        for (int g = 0; g < 2; ++g)
            for (int bl = 0; bl < 2; ++bl) {
                const double L = 20 + 20.0 * (r + g + bl), A = 40.0 * (r - g), B = 40.0 * (g - bl);
                b::be16(t, std::uint16_t(std::lround(L / 100 * 65535)));
                b::be16(t, std::uint16_t(std::lround((A + 128) * 257)));
                b::be16(t, std::uint16_t(std::lround((B + 128) * 257)));
            }
    // "B2A0": an "mBA " table whose grid hands back the encoded Lab values
    // themselves as the device values.
    std::string back = "mBA ";
    b::be32(back, 0);
    back += std::string("\x03\x03\0\0", 4);
    b::be32(back, 32);  // B curves
    b::be32(back, 0);   // matrix
    b::be32(back, 0);   // M curves
    b::be32(back, 68);  // grid
    b::be32(back, 0);   // A curves
    for (int i = 0; i < 3; ++i) back += b::curv({});
    back += grid;
    back += std::string("\x02\0\0\0", 4);
    for (int r = 0; r < 2; ++r)
        for (int g = 0; g < 2; ++g)
            for (int bl = 0; bl < 2; ++bl)
                for (int v : {r, g, bl}) b::be16(back, std::uint16_t(v * 65535));
    b::header h;
    h.version = 4;
    h.pcs = "Lab ";
    return b::profile(h, {b::wtpt(), {"A2B0", t}, {"B2A0", back}});
}

}  // namespace

TEST_F(IccTransform, DeviceToDeviceLikeLcms) {
    const std::string d = "/usr/share/color/icc/";
    compare_with_lcms(d + "sRGB.icc", d + "compatibleWithAdobeRGB1998.icc", 1e-3);
    compare_with_lcms(d + "compatibleWithAdobeRGB1998.icc", d + "sRGB.icc", 1e-3);
    compare_with_lcms(d + "colord/ProPhotoRGB.icc", d + "colord/sRGB.icc", 1e-3);
    compare_with_lcms(d + "colord/AdobeRGB1998.icc", d + "ghostscript/srgb.icc", 1e-3);
    compare_with_lcms(d + "Gray.icc", d + "sRGB.icc", 1e-3);
    compare_with_lcms(d + "sRGB.icc", d + "ghostscript/sgray.icc", 1e-3);
    compare_with_lcms(d + "Gray-CIE_L.icc", d + "sRGB.icc", 1e-3);
    compare_with_lcms(d + "ghostscript/default_cmyk.icc", d + "sRGB.icc", 1e-3);
    compare_with_lcms(d + "ghostscript/ps_cmyk.icc", d + "colord/sRGB.icc", 1e-3);
    if (std::filesystem::exists(d + "sRGB.icc")) {
        SCOPED_TRACE("version 4 Lab table -> sRGB");
        compare_bytes_with_lcms(v4_lab_table_profile(), icc_test::read_file(d + "sRGB.icc"), 1e-3);
        SCOPED_TRACE("sRGB -> version 4 Lab table");
        compare_bytes_with_lcms(icc_test::read_file(d + "sRGB.icc"), v4_lab_table_profile(), 1e-3);
    }
}
