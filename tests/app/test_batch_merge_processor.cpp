// test-link: TIFF::TIFF
// The merge processor on brackets written at test time: three JPEG exposures
// 2 EV apart with their shot settings written by exiftool, and three DNGs
// from the tests' DNG writer. The states it makes are compared with the same
// library calls made directly; its trace lines, steps, assertion and
// refusals are checked as they stand.
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <zel/cmss/converter.h>
#include <zel/color/color.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/hdri/raw_merger.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/raw/development.h>
#include <zel/task_controller.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "core/batch_merge_processor.h"
#include "core/historic_image.h"
#include "core/image_processor.h"
#include "core/merge_hdr_operation.h"
#include "core/trace.h"
#include "core/zelinstance.h"
#include "helpers/image/power.h"
#include "support/brackets.h"
#include "support/dng_writer.h"
#include "task/progress_reporter.h"

namespace {

using states = std::vector<std::unique_ptr<_historic_image>>;
using raster = batchMergeProcessor::raw_bitmap;

// Files made by single tests, such as the mismatched JPEGs, go into the run's "merge_processor"
// scratch folder.
QString batch_merge_scratch(const QString& name) { return app_test_scratch("merge_processor", name); }

// Keeps the order of the paths. merge takes this list next to the one recorded in the operation,
// and both name the same files in the same order.
QList<QFileInfo> batch_merge_infos(const std::vector<std::string>& paths) {
    QList<QFileInfo> out;
    for (const auto& p : paths) out << QFileInfo(QString::fromStdString(p));
    return out;
}

// HDRi_merge takes wide-string paths in a std::list. The order is kept, so the direct merge sees
// the same sequence as the processor.
std::list<std::wstring> wide(const std::vector<std::string>& paths) {
    std::list<std::wstring> out;
    for (const auto& p : paths) out.push_back(QString::fromStdString(p).toStdWString());
    return out;
}

// The single-merge operation of a record.
mergeHDROperation record(const std::vector<std::string>& paths, int wb, int mode, bool align = false) {
    // wb follows the trace names checked below (0 "None", 1 "As shot", 2 "Manual"). mode 0 leaves
    // the merge unmapped, and mode 2 adds a mapped state.
    mergeHDROperation op;
    op.setSourceFiles(batch_merge_infos(paths));
    op.setWhiteBalanceType(wb);
    op.setDynamicRangeMappingMode(mode);
    op.setAlignSourceImages(align);
    // buildOperation comes after every setter, because it turns the settings into the single step
    // that merge asserts on. Refusals copies this step to make an operation with two.
    op.buildOperation();
    return op;
}

// mergeImages takes the first step's parameters directly, without the surrounding operation.
zel::_config_params params_of(const _operation_ui& op) { return op.get_operations().first().get_params(); }

// An exact bitwise comparison of the B, e and f planes: any rounding difference fails. Each plane
// is width x height floats, e.g. 192 x 128 x 4 = 98304 bytes.
bool batch_merge_same_planes(const zel::image::_internal_image& a, const zel::image::_internal_image& b) {
    if (a.get_width() != b.get_width() || a.get_height() != b.get_height()) return false;
    const std::size_t bytes = std::size_t(a.get_width()) * a.get_height() * sizeof(float);
    return std::memcmp(a.get_channel_B().data(), b.get_channel_B().data(), bytes) == 0 &&
           std::memcmp(a.get_channel_e().data(), b.get_channel_e().data(), bytes) == 0 &&
           std::memcmp(a.get_channel_f().data(), b.get_channel_f().data(), bytes) == 0;
}

float tag_float(const zel::image::_meta_collection& meta, const char* name) {
    return zel::image::meta_tag_to_float(meta.get_tag(name));
}

// The merge of None or As shot done by the library calls alone, before any
// mapping.
std::unique_ptr<zel::image::_internal_image> direct_merge(const std::vector<std::string>& paths, bool as_shot) {
    zel::_task_controller_dummy none;
    auto merged = zel::hdri::HDRi_merge(wide(paths), &none, false);
    float e = 0.0f, f = 0.0f;
    // None still goes through apply_wb, with e = f = 0. As shot uses the white the merge recorded
    // in its meta.
    if (as_shot) {
        e = tag_float(merged->get_meta(), "HDRi.merge.wb_e");
        f = tag_float(merged->get_meta(), "HDRi.merge.wb_f");
    }
    zel::raw::apply_wb(*merged, zel::color::_color(zel::color::CCS_ef, e, f));
    // Overlights are blended only when the raster has any, at 2^-1.5 ≈ 0.354.
    if (zel::raw::has_overlights(*merged)) zel::raw::blend_overlights(*merged, glinmere::pow2(-1.5f));
    auto image = zel::cmss::convert_to_internal(std::move(merged), none, 1);
    const double mean = zel::image::mean_brightness(*image);
    // Computed in double and narrowed to float, the same steps the processor takes. For example,
    // B0 = 1 and mean = 0.5 give 1 x 1.416372 x 0.18 / 0.5 ≈ 0.50989.
    const float B0 = float(double(image->get_B0()) * double(1.416372f) * double(0.18f) / mean);
    // The corrected B0 is also stored under the tag named by b0_tag_name.
    image->get_meta().set_tag(zel::image::b0_tag_name(), zel::image::float_to_meta_tag(B0));
    return image;
}

// The trace log's lines (without their process prefix) after a mark.
class trace_capture {
public:
    // The mark written by count() is itself counted. If the log held 10 lines, from_ becomes 11
    // and lines() starts after the mark.
    trace_capture() : from_(count()) {}
    // Rereads the whole log on each call. Lines without the "} | " separator are kept whole.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(ipcTraceLogPath());
        std::size_t n = 0;
        for (std::string line; std::getline(in, line); ++n) {
            if (n < from_) continue;
            const auto bar = line.find("} | ");
            // bar + 4 skips the four characters of "} | " itself.
            out.push_back(bar == std::string::npos ? line : line.substr(bar + 4));
        }
        return out;
    }
    std::vector<std::string> merge_lines() const {
        std::vector<std::string> out;
        for (const auto& l : lines())
            if (l.rfind("Merge:", 0) == 0) out.push_back(l);
        return out;
    }

private:
    static std::size_t count() {
        ipcTrace("mark");
        std::ifstream in(ipcTraceLogPath());
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }
    std::size_t from_;
};

// Shared by every test of the suite. The temp_folder holds the written brackets for as long as the
// fixtures live.
struct batch_merge_fixtures {
    zel_test::temp_folder dir;
    std::vector<std::string> jpeg;
    std::vector<std::string> dng;
};

// Created in SetUpTestSuite and deleted in TearDownTestSuite, so the brackets are written once per
// suite.
batch_merge_fixtures* g_batch_merge_fix = nullptr;

class BatchMergeProcessor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Stored settings are cleared before the library starts.
        QSettings().clear();
        start_library_for_tests();
        g_batch_merge_fix = new batch_merge_fixtures;
        zel_test::bracket_options o;
        // The first two values are the bracket's width and height, 192 x 128, as the Manual test's
        // size checks show.
        o.scene = {192, 128, 5, 1.0};
        o.ev_steps = {-2.0, 0.0, 2.0};
        o.write_exif = true;
        g_batch_merge_fix->jpeg = zel_test::make_bracket(o, g_batch_merge_fix->dir.path(), "jpeg").paths;
        for (int k = 0; k < 3; ++k) {
            zel_test::dng_options d;
            d.scene = {192, 128, 5, 1.0};
            // 16383 is 2^14 - 1, the largest 14-bit value.
            d.white_level = 16383;
            // k = 0, 1, 2 gives 0, 2 and 4 EV. The multiplier is 1/64, 1/16 and 1/4, and the first
            // shot value is 1/250, 4/250 and 16/250: each step is four times the last.
            const double ev = 2.0 * k;
            d.multiplier = std::ldexp(1.0, -6) * std::exp2(ev);
            d.shot = {std::exp2(ev) / 250.0, 8.0, 100};
            // A non-neutral as-shot white, so As shot must differ from None in AsShotWhite.
            d.as_shot_neutral = {0.55, 1.0, 0.8};
            d.offsets_as_long = true;
            // The path is pushed first because write_dng writes to back().
            g_batch_merge_fix->dng.push_back(g_batch_merge_fix->dir.file("raw_" + std::to_string(k) + ".dng"));
            zel_test::write_dng(d, g_batch_merge_fix->dng.back());
        }
    }
    static void TearDownTestSuite() {
        delete g_batch_merge_fix;
        g_batch_merge_fix = nullptr;
    }
    // The reporter and the desktop size are process-wide, so both are reset before and after each
    // test. The Manual test changes the desktop size.
    void SetUp() override {
        _progress_reporter::get_instance()->reset();
        _historic_image::set_desktop_size(0, 0);
    }
    void TearDown() override {
        _progress_reporter::get_instance()->reset();
        _historic_image::set_desktop_size(0, 0);
    }
};

}  // namespace

// Mode 0 gives one state, equal to the library's own merge, conversion and
// brightness correction; mode 2 gives the unmapped state and then the
// mapped one, the mapping being the library's "3wand-contrast". Both
// brackets, with the steps the reporter was given.
TEST_F(BatchMergeProcessor, UnmappedAndMappedStatesMatchTheLibrary) {
    for (const auto* paths : {&g_batch_merge_fix->jpeg, &g_batch_merge_fix->dng}) {
        SCOPED_TRACE(paths->front());
        // Merged once with None. In the mapped block it is mapped in place, so the unmapped
        // comparison at 454 must run before the transform.
        auto expected = direct_merge(*paths, false);
        {
            _progress_reporter::get_instance()->reset();
            states out;
            batchMergeProcessor::create()->merge(out, record(*paths, 0, 0), batch_merge_infos(*paths));
            // Unmapped merges report 3 steps and mapped ones report 5.
            EXPECT_EQ(_progress_reporter::get_instance()->steps(), 3);
            ASSERT_EQ(out.size(), 1u);
            const auto* image = out[0]->get_image();
            ASSERT_NE(image, nullptr);
            EXPECT_TRUE(batch_merge_same_planes(*image, *expected));
            EXPECT_FLOAT_EQ(image->get_B0(), expected->get_B0());
            ASSERT_NE(out[0]->get_bitmap(), nullptr);
            const auto params = out[0]->get_params();
            EXPECT_TRUE(params.get_bool("need_B0_correction"));
            EXPECT_EQ(params.get_int("dynamic_range_mapping"), 0);
            // Only Manual hands the raw raster to the state.
            EXPECT_FALSE(out[0]->has_raw_image());
        }
        {
            _progress_reporter::get_instance()->reset();
            states out;
            batchMergeProcessor::create()->merge(out, record(*paths, 0, 2), batch_merge_infos(*paths));
            EXPECT_EQ(_progress_reporter::get_instance()->steps(), 5);
            ASSERT_EQ(out.size(), 2u);
            EXPECT_TRUE(batch_merge_same_planes(*out[0]->get_image(), *expected));
            zel::_task_controller_dummy none;
            // run changes expected in place, so it now holds the library's mapped image.
            _zelinstance::get_instance()->get_transform_driver()->run("3wand-contrast", expected.get(),
                                                                      zel::_config_params(), &none);
            EXPECT_TRUE(batch_merge_same_planes(*out[1]->get_image(), *expected));
            // Shows the mapping changed the planes, so the match at 458 is not a trivial one.
            EXPECT_FALSE(batch_merge_same_planes(*out[0]->get_image(), *out[1]->get_image()));
            EXPECT_EQ(out[1]->get_params().get_int("dynamic_range_mapping"), 2);
            // The unmapped state carries no output parameters.
            EXPECT_FALSE(out[0]->get_params().get_bool_or("need_B0_correction", false));
            EXPECT_EQ(out[0]->get_bitmap(), nullptr);
            EXPECT_NE(out[1]->get_bitmap(), nullptr);
        }
    }
}

// The passes of a single merge fill the steps it sets: the progress ends at
// 100 percent with and without a mapping, and never before the end.
TEST_F(BatchMergeProcessor, ProgressFillsItsSteps) {
    // Mode 0 has no mapping and mode 1 has one.
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        _progress_reporter* reporter = _progress_reporter::get_instance();
        reporter->reset();
        std::vector<int> seen;
        // The lambda captures seen by reference, so it is disconnected before seen leaves scope.
        auto connection = QObject::connect(reporter, &_progress_reporter::report_progress,
                                           [&](int percent) { seen.push_back(percent); });
        states out;
        batchMergeProcessor::create()->merge(out, record(g_batch_merge_fix->jpeg, 0, mode), batch_merge_infos(g_batch_merge_fix->jpeg));
        QObject::disconnect(connection);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), 100);
        // Together with the check above, this means 100 is reported once, and only as the last
        // value.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 100), 1);
    }
}

// The DNG bracket records an as-shot white, which As shot applies; the JPEG
// bracket records none, so As shot equals None exactly. A merged raster
// without "HDRi.merge.wb_e" takes no white either.
TEST_F(BatchMergeProcessor, AsShotWhite) {
    {
        states none, shot;
        batchMergeProcessor::create()->merge(none, record(g_batch_merge_fix->dng, 0, 0), batch_merge_infos(g_batch_merge_fix->dng));
        batchMergeProcessor::create()->merge(shot, record(g_batch_merge_fix->dng, 1, 0), batch_merge_infos(g_batch_merge_fix->dng));
        ASSERT_EQ(shot.size(), 1u);
        // As shot on the DNGs equals the direct merge with the recorded white, and differs from
        // None.
        EXPECT_TRUE(batch_merge_same_planes(*shot[0]->get_image(), *direct_merge(g_batch_merge_fix->dng, true)));
        EXPECT_FALSE(batch_merge_same_planes(*shot[0]->get_image(), *none[0]->get_image()));
    }
    {
        states none, shot;
        batchMergeProcessor::create()->merge(none, record(g_batch_merge_fix->jpeg, 0, 0), batch_merge_infos(g_batch_merge_fix->jpeg));
        batchMergeProcessor::create()->merge(shot, record(g_batch_merge_fix->jpeg, 1, 0), batch_merge_infos(g_batch_merge_fix->jpeg));
        // The JPEGs carry no as-shot white, so both white balance types give identical planes.
        EXPECT_TRUE(batch_merge_same_planes(*shot[0]->get_image(), *none[0]->get_image()));
    }
    zel::_task_controller_dummy quiet;
    // Each call merges afresh and can erase the as-shot e tag. develop needs
    // "align_source_images", which Refusals shows is required.
    auto images = [&](int wb, bool drop_e) {
        auto merged = zel::hdri::HDRi_merge(wide(g_batch_merge_fix->dng), &quiet, false);
        if (drop_e) merged->get_meta().get_tag_map().erase("HDRi.merge.wb_e");
        zel::_config_params p;
        p.set_bool("align_source_images", false);
        p.set_int("wb_type", wb);
        return batchMergeProcessor::create()->develop(std::move(merged), p, nullptr);
    };
    // Without "HDRi.merge.wb_e", As shot applies no white and equals None.
    EXPECT_TRUE(batch_merge_same_planes(*images(1, true), *images(0, false)));
    EXPECT_FALSE(batch_merge_same_planes(*images(1, false), *images(0, false)));
}

// Manual runs no mapping even with a mode set; the state holds the as-shot
// white, the highlights flag, the full raster as its RAW source and the
// screen-size copy, and a manual white balance runs on it through the image
// processor.
TEST_F(BatchMergeProcessor, ManualHandsTheRastersToTheState) {
    // A 96 x 48 desktop limits the screen-size copy of the 192 x 128 raster.
    _historic_image::set_desktop_size(96, 48);
    zel::_task_controller_dummy quiet;
    auto merged = zel::hdri::HDRi_merge(wide(g_batch_merge_fix->dng), &quiet, false);
    // The expected white and highlights flag come from an independent merge of the same DNGs.
    const float shot_e = tag_float(merged->get_meta(), "HDRi.merge.wb_e");
    const float shot_f = tag_float(merged->get_meta(), "HDRi.merge.wb_f");
    const bool clipped = zel::raw::has_overlights(*merged);

    states out;
    // Manual with mode 2 still gives one state: no mapped state is added.
    batchMergeProcessor::create()->merge(out, record(g_batch_merge_fix->dng, 2, 2), batch_merge_infos(g_batch_merge_fix->dng));
    // The reporter is still given 5 steps although no mapping runs.
    EXPECT_EQ(_progress_reporter::get_instance()->steps(), 5);
    ASSERT_EQ(out.size(), 1u);
    const _historic_image& state = *out[0];
    const auto params = state.get_params();
    EXPECT_FLOAT_EQ(params.get_float("tone_e"), shot_e);
    EXPECT_FLOAT_EQ(params.get_float("tone_f"), shot_f);
    EXPECT_NE(shot_e, 0.0f);
    EXPECT_EQ(params.get_bool("has_overlights"), clipped);
    EXPECT_TRUE(params.get_bool("need_B0_correction"));
    EXPECT_EQ(params.get_int("dynamic_range_mapping"), 2);
    ASSERT_TRUE(state.has_raw_image());
    EXPECT_EQ(state.get_raw_image().get_meta().get_width(), 192);
    ASSERT_NE(state.get_scaled_raw_image(), nullptr);
    // 48 / 128 is smaller than 96 / 192.
    EXPECT_EQ(state.get_scaled_raw_image()->get_meta().get_height(), 48);
    EXPECT_EQ(state.get_image()->get_height(), 48);
    // The parameter points at the state's own scaled copy, not at a separate one.
    EXPECT_EQ(params.get_pointer("bitmap_image_scaled"), state.get_scaled_raw_image());

    zel::_config_params wb;
    // e is moved by 0.05 away from the as-shot white, so the balanced planes must differ from the
    // state's.
    wb.set_float(".srce", shot_e + 0.05f);
    wb.set_float(".srcf", shot_f);
    std::unique_ptr<_historic_image> balanced;
    _image_processor().process(&state, balanced,
                               _operation_ui(_operation_lib("", wb), _image_processor::kWhiteBalanceManual));
    ASSERT_NE(balanced, nullptr);
    // The manual white balance works on the screen-size copy, so the height stays at 48.
    EXPECT_EQ(balanced->get_image()->get_height(), 48);
    EXPECT_FALSE(batch_merge_same_planes(*balanced->get_image(), *state.get_image()));

    // On a desktop larger than the merged raster the copy keeps the
    // raster's size; it is never enlarged.
    _historic_image::set_desktop_size(400, 300);
    states large;
    batchMergeProcessor::create()->merge(large, record(g_batch_merge_fix->dng, 2, 2),
                                         batch_merge_infos(g_batch_merge_fix->dng));
    ASSERT_EQ(large.size(), 1u);
    ASSERT_NE(large[0]->get_scaled_raw_image(), nullptr);
    EXPECT_EQ(large[0]->get_scaled_raw_image()->get_meta().get_width(), 192);
    EXPECT_EQ(large[0]->get_scaled_raw_image()->get_meta().get_height(), 128);
    EXPECT_EQ(large[0]->get_image()->get_width(), 192);
}

// Files of different pixel sizes are refused before anything is merged: the
// trace holds no "Merge:" line. A merge's own lines stand as they are.
TEST_F(BatchMergeProcessor, SizeMismatchAndTraceLines) {
    const QString wide_file = batch_merge_scratch("wide.jpg"), tall_file = batch_merge_scratch("tall.jpg");
    // The two files have equal pixel counts with width and height swapped. The refusal needs both
    // dimensions to match, not just the count.
    ASSERT_TRUE(run_tool("convert", {"-size", "3000x2000", "xc:gray50", wide_file}));
    ASSERT_TRUE(run_tool("convert", {"-size", "2000x3000", "xc:gray50", tall_file}));
    {
        trace_capture trace;
        states out;
        try {
            batchMergeProcessor::create()->merge(out, record({wide_file.toStdString(), tall_file.toStdString()}, 0, 0),
                                                 {QFileInfo(wide_file), QFileInfo(tall_file)});
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_runtime& e) {
            EXPECT_STREQ(e.what(), "Merge images must all be of the same size");
        }
        EXPECT_TRUE(out.empty());
        // No "Merge:" line means the size check ran before anything was traced.
        EXPECT_TRUE(trace.merge_lines().empty());
    }
    struct row {
        int wb;
        bool align;
        const char* wb_line;
        const char* align_line;
    };
    for (const row r : {row{0, false, "Merge: WB 'None'", "Merge: align_source_images 0"},
                        row{1, true, "Merge: WB 'As shot'", "Merge: align_source_images 1"},
                        row{2, false, "Merge: WB 'Manual'", "Merge: align_source_images 0"}}) {
        SCOPED_TRACE(r.wb_line);
        trace_capture trace;
        states out;
        batchMergeProcessor::create()->merge(out, record(g_batch_merge_fix->jpeg, r.wb, 0, r.align), batch_merge_infos(g_batch_merge_fix->jpeg));
        // Expected order: one source_files line per file with its absolute path, in the given
        // order, then the align line, then the WB line.
        std::vector<std::string> expected;
        for (const auto& p : g_batch_merge_fix->jpeg)
            expected.push_back("Merge: source_files " + QFileInfo(QString::fromStdString(p)).absoluteFilePath().toStdString());
        expected.push_back(r.align_line);
        expected.push_back(r.wb_line);
        EXPECT_EQ(trace.merge_lines(), expected);
    }
}

// The assertion of an operation without exactly one step, the cancellation
// texts, and a missing "align_source_images".
TEST_F(BatchMergeProcessor, Refusals) {
    auto processor = batchMergeProcessor::create();
    mergeHDROperation built = record(g_batch_merge_fix->jpeg, 0, 0);
    // The copy keeps the built step, and the appended copy makes two steps.
    mergeHDROperation two = built;
    two.append_operation(built.get_operations().first());
    // A bare operation of the type has no steps and two has two. Both fail the same one-step
    // assertion.
    for (const _operation_ui& op : {_operation_ui(mergeHDROperation::kType), static_cast<const _operation_ui&>(two)}) {
        states out;
        try {
            processor->merge(out, op, batch_merge_infos(g_batch_merge_fix->jpeg));
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_logic& e) {
            EXPECT_STREQ(e.what(), "Assertion 'op_list.size() == 1'");
        }
        try {
            // mergeScene checks the assertion before writing its output, so never.qor must not
            // exist at the end.
            processor->mergeScene(batch_merge_infos(g_batch_merge_fix->jpeg), batch_merge_scratch("never.qor"), op, zel::_config_params());
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_logic& e) {
            EXPECT_STREQ(e.what(), "Assertion 'op_list.size() == 1'");
        }
    }
    // The cancel stays set on the global reporter until the reset below. merge and mergeImages
    // report it with different texts.
    _progress_reporter::get_instance()->cancel();
    {
        states out;
        try {
            processor->merge(out, built, batch_merge_infos(g_batch_merge_fix->jpeg));
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_cancelled& e) {
            EXPECT_STREQ(e.what(), "User canceled");
        }
        EXPECT_TRUE(out.empty());
    }
    try {
        processor->mergeImages(batch_merge_infos(g_batch_merge_fix->jpeg), params_of(built), nullptr);
        ADD_FAILURE() << "no error";
    } catch (const zel::_nvserror_cancelled& e) {
        EXPECT_STREQ(e.what(), "Merge to HDR canceled");
    }
    // The reset is needed so the next throw comes from the missing key, not from the cancel.
    _progress_reporter::get_instance()->reset();
    zel::_config_params without;
    without.set_int("wb_type", 0);
    // Only wb_type is set. The missing "align_source_images" makes mergeImages throw.
    EXPECT_THROW(processor->mergeImages(batch_merge_infos(g_batch_merge_fix->jpeg), without, nullptr), std::exception);
    EXPECT_FALSE(QFileInfo::exists(batch_merge_scratch("never.qor")));
}

// A black merge (mean brightness 0) or one whose mean is not finite keeps
// the B0 of its conversion instead of taking a division by zero; the output
// parameters still say the correction was asked for.
TEST_F(BatchMergeProcessor, BrightnessCorrectionNeedsAFiniteMean) {
    zel::_task_controller_dummy quiet;
    // A black raster gives a mean of 0, and an infinite one gives a non-finite mean.
    for (const float value : {0.0f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(value);
        auto merged = zel::hdri::HDRi_merge(wide(g_batch_merge_fix->jpeg), &quiet, false);
        // Three floats per pixel, e.g. 192 x 128 x 3 = 73728 values.
        const std::size_t n = std::size_t(merged->get_meta().get_width()) * merged->get_meta().get_height() * 3;
        std::fill(merged->get_buffer().data(), merged->get_buffer().data() + n, value);
        zel::_config_params p;
        p.set_bool("align_source_images", false);
        auto processor = batchMergeProcessor::create();
        // An identical raster converted without correction gives the reference B0.
        auto copy = zel::hdri::HDRi_merge(wide(g_batch_merge_fix->jpeg), &quiet, false);
        std::fill(copy->get_buffer().data(), copy->get_buffer().data() + n, value);
        auto plain = zel::cmss::convert_to_internal(std::move(copy), quiet, 1);
        auto image = processor->develop(std::move(merged), p, nullptr);
        EXPECT_TRUE(std::isfinite(image->get_B0()));
        // Only the black case must keep the conversion's B0. The infinite case is checked just for
        // a finite result.
        if (value == 0.0f) {
            EXPECT_EQ(image->get_B0(), plain->get_B0());
        }
        // The output parameters record that correction was asked for even when it was skipped.
        EXPECT_TRUE(processor->last_outputs().params.get_bool("need_B0_correction"));
    }
}
