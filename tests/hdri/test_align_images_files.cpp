// RAW alignment on developed DNG pairs of known camera motion, with
// align_image_stack's estimate on dcraw_emu's TIFFs of the same pair shown
// beside ours.
// test-link: zel TIFF::TIFF
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <zel/common_driver/common_driver.h>
#include <zel/hdri/align_images.h>
#include <zel/hdri/merge_image.h>
#include <zel/io/factories.h>
#include <zel/library.h>
#include <zel/task_controller.h>
#include <zel/utils/charconv.h>

#include "support/brackets.h"
#include "support/dng_writer.h"
#include "support/peer_runner.h"

using namespace zel_test;
using zel::hdri::_merge_image;

namespace {

class AlignImagesFiles : public testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        zel::initialize();
        zel::common_driver::destroy_subdriver_pools();
        zel::io::register_io_drivers();
    }
    temp_folder dir;
    zel::_task_controller_dummy progress;
};

dng_options frame_dng(bool cfa, const motion& camera) {
    dng_options o;
    o.scene = {704, 640, 11, 1.0};
    o.cfa = cfa;
    o.camera = camera;
    o.shot = {1.0 / 125.0, 8.0, 100};
    return o;
}

// The lines of align_image_stack's project that describe the images.
std::string image_lines(const std::string& pto) {
    std::ifstream in(pto);
    std::string line, out;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == 'i')
            out += line + "\n";
    return out;
}

}  // namespace

TEST_P(AlignImagesFiles, KnownShiftAndRotationAreRecovered) {
    const bool cfa = GetParam();
    const int W = 704, H = 640;
    const motion truth = motion::about(W / 2.0, H / 2.0, 0.004, 5.0, -3.0);
    const std::string ref_path = dir.file("ref.dng"), src_path = dir.file("src.dng");
    write_dng(frame_dng(cfa, motion{}), ref_path);
    write_dng(frame_dng(cfa, truth), src_path);
    _merge_image ref(zel::utils::utf8_to_wstring(ref_path), progress);
    _merge_image src(zel::utils::utf8_to_wstring(src_path), progress);
    ASSERT_EQ(ref.width(), W);
    ASSERT_EQ(ref.height(), H);
    ref.swap_in();
    src.swap_in();

    const auto m = zel::hdri::make_plane_motion_aligner(ref, src, 1.0f, progress);
    const double c = std::cos(double(m->angle)), s = std::sin(double(m->angle));
    double worst = 0.0;
    for (int y = 0; y < H; y += 5)
        for (int x = 0; x < W; x += 5) {
            double tx, ty;
            truth.source_point(x, y, tx, ty);
            worst = std::max(worst, std::hypot(x * c + y * s + m->dx - tx, -x * s + y * c + m->dy - ty));
        }
    EXPECT_LT(worst, 0.5) << "dx " << m->dx << " dy " << m->dy << " angle " << m->angle;

    // The crop against the one the true motion gives. In our terms the
    // true motion has the opposite angle and the shift of the origin's
    // source point (the crop of a known motion is checked pixel by pixel in
    // test_align_images).
    int l = 0, t = 0, r = W, b = H;
    m->limit_rect(l, t, r, b);
    double ox, oy;
    truth.source_point(0, 0, ox, oy);
    zel::hdri::_align_images_plane_motion exact(float(ox), float(oy), float(-truth.angle), W, H);
    int tl = 0, tt = 0, tr = W, tb = H;
    exact.limit_rect(tl, tt, tr, tb);
    EXPECT_LE(std::abs(l - tl), 1) << l << " vs " << tl;
    EXPECT_LE(std::abs(t - tt), 1) << t << " vs " << tt;
    EXPECT_LE(std::abs(r - tr), 1) << r << " vs " << tr;
    EXPECT_LE(std::abs(b - tb), 1) << b << " vs " << tb;

    // The peer's estimate on the same pair, for the record.
    if (have_program("dcraw_emu") && have_program("align_image_stack")) {
        for (const auto& p : {ref_path, src_path})
            ASSERT_TRUE(run_peer({"dcraw_emu", "-T", "-4", "-w", p}).ok()) << p;
        const std::string pto = dir.file("pair.pto");
        const peer_result a = run_peer({"align_image_stack", "-p", pto, ref_path + ".tiff", src_path + ".tiff"});
        std::printf("ours: dx %.3f dy %.3f angle %.5f rad (truth source point of (0,0): %.3f %.3f)\n", m->dx,
                    m->dy, m->angle, [&] { double a1, b1; truth.source_point(0, 0, a1, b1); return a1; }(),
                    [&] { double a1, b1; truth.source_point(0, 0, a1, b1); return b1; }());
        std::printf("align_image_stack (exit %d, %.2f s):\n%s", a.exit_code, a.wall_seconds,
                    image_lines(pto).c_str());
        RecordProperty("align_image_stack", image_lines(pto));
    }
}

INSTANTIATE_TEST_SUITE_P(Dng, AlignImagesFiles, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Cfa" : "LinearRaw"; });
