// test-link: TIFF::TIFF
// The image processor: operations run on document states (trace, steps,
// failures, cancellation at every report), the manual white balance of RAW
// states against the same library calls made directly, and saves read back
// by independent tools.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

#include <zel/cmss/converter.h>
#include <zel/color/color.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/raw/development.h>
#include <zel/task_controller.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/quiet_fork.h"

#include "app/app_test_support.h"
#include "core/historic_image.h"
#include "core/image_processor.h"
#include "core/operation.h"
#include "core/trace.h"
#include "helpers/image/bitmap_image_float_ex.h"
#include "helpers/image/power.h"
#include "support/dng_writer.h"
#include "task/progress_reporter.h"

namespace {

QString processor_scratch(const QString& name) { return app_test_scratch("processor", name); }

// Fills all three planes with a fixed pattern of the pixel position, so every run builds the same
// image. B is 0.25 + 0.01 × ((7x + 3y) mod 50), within 0.25 .. 0.74. e and f use C++ remainders,
// which keep the sign of x − y, so e can be negative. The 1e-7 keeps f from ever being exactly
// zero. For example, at x = 3, y = 1: B = 0.25 + 0.24 = 0.49, e = 0.002, and f = −0.01 + 1e-7.
std::unique_ptr<zel::image::_internal_image> processor_make_image(int width, int height, float B0) {
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, B0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            image->get_channel_B()[y][x] = 0.25f + 0.01f * float((x * 7 + y * 3) % 50);
            image->get_channel_e()[y][x] = 0.001f * float((x - y) % 20);
            image->get_channel_f()[y][x] = -0.002f * float((x + 2 * y) % 20) + 1e-7f;
        }
    return image;
}

// Wraps a pattern image with B0 0.2 into a document state. The dummy controller cannot cancel, so
// building the fixture never throws a cancellation.
std::unique_ptr<_historic_image> processor_make_state(int width, int height) {
    auto image = processor_make_image(width, height, 0.2f);
    zel::_task_controller_dummy none;
    return _historic_image::from_working_image(*image, none);
}

// Byte-for-byte comparison of all three planes, each taken as width × height contiguous floats.
// Exact bits count: equal NaN patterns match, while +0 and −0 differ. Images of different sizes
// are never the same.
bool processor_same_planes(const zel::image::_internal_image& a, const zel::image::_internal_image& b) {
    if (a.get_width() != b.get_width() || a.get_height() != b.get_height()) return false;
    const std::size_t bytes = std::size_t(a.get_width()) * a.get_height() * sizeof(float);
    return std::memcmp(a.get_channel_B().data(), b.get_channel_B().data(), bytes) == 0 &&
           std::memcmp(a.get_channel_e().data(), b.get_channel_e().data(), bytes) == 0 &&
           std::memcmp(a.get_channel_f().data(), b.get_channel_f().data(), bytes) == 0;
}

// Builds one library step holding the single parameter "name.key". For example, step("brightness",
// "EV", L"0.5") stores "brightness.EV" = 0.5, which the trace prints as "brightness.EV 0.5".
_operation_lib step(const std::string& name, const std::string& key, const std::wstring& value) {
    zel::_config_params p;
    p.set(name + "." + key, value);
    return _operation_lib(name, p);
}

// An operation of three quick library steps.
_operation_ui three_steps() {
    QList<_operation_lib> steps;
    steps << step("brightness", "EV", L"0.5") << step("contrast", "gamma", L"1.2") << step("hue", "angle", L"10");
    return _operation_ui(steps, 1);
}

// The manual white balance as its dialog builds it: one step with an empty
// name.
_operation_ui manual_wb(float e, float f, float h) {
    // These keys follow the same name + "." + key form as step(), with the empty step name: hence
    // the leading dot.
    zel::_config_params p;
    p.set_float(".srce", e);
    p.set_float(".srcf", f);
    p.set_float("highlight_recovery", h);
    return _operation_ui(_operation_lib("", p), _image_processor::kWhiteBalanceManual);
}

// The text of the trace log's lines from the first line of `from` on.
std::vector<std::string> trace_lines_from(std::size_t from) {
    // Returns each line from index `from` onward with everything up to and including the first "}
    // | " removed. A line without that marker is kept whole.
    std::vector<std::string> lines;
    std::ifstream in(ipcTraceLogPath());
    std::size_t n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        if (n < from) continue;
        // The +4 skips the four characters of "} | ", so a line ending in "} | \tbrightness"
        // yields "\tbrightness".
        const auto bar = line.find("} | ");
        lines.push_back(bar == std::string::npos ? line : line.substr(bar + 4));
    }
    return lines;
}

// Writes a "mark" line first, so the log holds at least one line. The count includes that mark, so
// trace_lines_from(count) starts just after it and sees only what a test does afterwards.
std::size_t trace_line_count() {
    ipcTrace("mark");
    std::ifstream in(ipcTraceLogPath());
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

// Hidden files are listed too, so a dot-named swap file left behind is still counted.
// QDir::tempPath follows TMPDIR, which SetUpTestSuite points at this suite's private folder.
QStringList processor_temp_entries() {
    return QDir(QDir::tempPath()).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
}

class ImageProcessor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QSettings().clear();
        // A private temporary folder, so that swap files can be counted.
        const QString tmp = processor_scratch("tmp");
        QDir().mkpath(tmp);
        ::setenv("TMPDIR", tmp.toLocal8Bit().constData(), 1);
        start_library_for_tests();
        zel_test::dng_options o;
        // 96 × 64 is the full size that
        // ManualWhiteBalanceDevelopsTheFullSourceWhenAskedOrWithoutCopy expects back. The unequal
        // as-shot neutral gives the file its tint.
        o.scene = {96, 64, 3, 1.0};
        o.white_level = 4095;
        o.shot = {1.0 / 250.0, 5.6, 400};
        o.offsets_as_long = true;
        o.as_shot_neutral = {0.5, 1.0, 0.7};
        zel_test::write_dng(o, processor_scratch("tinted.dng").toStdString());
    }
    void SetUp() override {
        _progress_reporter::get_instance()->reset();
        // The 48 × 32 desktop size sets the screen-size copy: the manual white balance result is
        // 48 wide unless the full source is developed. TearDown sets it back to 0 × 0.
        _historic_image::set_desktop_size(48, 32);
    }
    void TearDown() override { _historic_image::set_desktop_size(0, 0); }

    // Each call loads a fresh state from the DNG written once per suite, so a test can change its
    // parameters or raw copies without affecting the others.
    static std::unique_ptr<_historic_image> raw_state() { return _historic_image::load_from_file(processor_scratch("tinted.dng"), 2); }
};

}  // namespace

TEST_F(ImageProcessor, ThreeStepsSetFivePassesAndTraceTheirLines) {
    auto source = processor_make_state(40, 30);
    const auto before = copy_working_image(*source->get_image());
    _progress_reporter* reporter = _progress_reporter::get_instance();
    // Tracks the highest percent reported while connected, to count how many of the run's passes
    // reported.
    int highest = 0;
    auto connection = QObject::connect(reporter, &_progress_reporter::report_progress,
                                       [&](int percent) { highest = std::max(highest, percent); });
    // Taken before processing, so the comparison sees only this run's trace lines.
    const std::size_t from = trace_line_count();
    std::unique_ptr<_historic_image> result;
    _image_processor().process(source.get(), result, three_steps());
    QObject::disconnect(connection);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->is_resident());
    EXPECT_EQ(result->get_bitmap()->get_width(), 40);
    EXPECT_FALSE(processor_same_planes(*result->get_image(), *before));
    // The result differs from the input, while the source state keeps its planes: processing works
    // on a copy.
    EXPECT_TRUE(processor_same_planes(*source->get_image(), *before));
    // Three steps and the display bitmap are four of five passes.
    EXPECT_EQ(highest, 80);
    reporter->set_progress(0.0f);
    reporter->set_progress(1.0f);
    EXPECT_EQ(highest, 80);  // disconnected; the reporter itself reached 100
    const std::vector<std::string> expected = {"OPEARTIONS {", "\tbrightness", "\t\t brightness.EV 0.5",
                                               "\tcontrast",    "\t\t contrast.gamma 1.2",
                                               "\thue",         "\t\t hue.angle 10",
                                               "}"};
    std::vector<std::string> lines;
    // Keeps only the block header, its closing brace and the tab-indented step lines, dropping any
    // other traces the run writes.
    for (const auto& line : trace_lines_from(from))
        if (line == "OPEARTIONS {" || line == "}" || (!line.empty() && line[0] == '\t')) lines.push_back(line);
    EXPECT_EQ(lines, expected);
}

TEST_F(ImageProcessor, UnknownTransformationHandsNothingOut) {
    auto source = processor_make_state(20, 10);
    const auto before = copy_working_image(*source->get_image());
    QList<_operation_lib> steps;
    // A valid step comes before the unknown one. Even though the first step ran, the failure must
    // leave result empty and the source unchanged.
    steps << step("brightness", "EV", L"0.5") << step("no-such-step", "x", L"1");
    std::unique_ptr<_historic_image> result;
    try {
        _image_processor().process(source.get(), result, _operation_ui(steps, 1));
        FAIL() << "no error";
    } catch (const zel::_nvserror& e) {
        EXPECT_STREQ(e.what(), "Transformation not found");
    }
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(processor_same_planes(*source->get_image(), *before));
}

TEST_F(ImageProcessor, ManualWhiteBalanceWithoutRawSourceAsserts) {
    // A state built from a working image carries no RAW data, so the manual white balance stops on
    // the processor's assertion.
    auto source = processor_make_state(8, 8);
    std::unique_ptr<_historic_image> result;
    try {
        _image_processor().process(source.get(), result, manual_wb(0.01f, 0.02f, 0.0f));
        FAIL() << "no error";
    } catch (const zel::_nvserror& e) {
        EXPECT_STREQ(e.what(), "Assertion 'm_raw_image.get() != 0'");
    }
    EXPECT_EQ(result, nullptr);
}

// h = 0 on a source without clipped highlights blends nothing; h = 1 blends
// at 0.5; both equal the library calls made directly on the screen-size copy.
TEST_F(ImageProcessor, ManualWhiteBalanceEqualsDirectDevelopment) {
    auto source = raw_state();
    ASSERT_NE(source->get_scaled_raw_image(), nullptr);
    // A dimmer copy has no clipped highlights (development brings the
    // brightest pixels of the file to 1).
    auto dim = zel::raw::scale_bitmap(*source->get_scaled_raw_image(), 1.0f);
    // Scaling by 0.9 pulls the brightest pixels, which development brought to 1, below it, so
    // nothing counts as clipped.
    for (std::int64_t i = 0; i < dim->get_buffer().count(); ++i) dim->get_buffer().data()[i] *= 0.9f;
    ASSERT_FALSE(zel::raw::has_overlights(*dim));
    source->set_scaled_raw_image(std::move(dim));
    auto params = source->get_params();
    // The state's stored flag is set to match the dimmed copy, so the processor does not take the
    // blended path on stale information.
    params.set_bool("has_overlights", false);
    source->set_params(params);
    const float e = 0.02f, f = -0.01f;
    // Repeats the processor's development by hand on the same screen-size copy: white balance,
    // then an optional highlight blend at `level`, then conversion into the working space.
    auto direct = [&](float level) {
        auto copy = copy_to_bitmap_image_float_ex(*source->get_scaled_raw_image());
        auto& bitmap = static_cast<_bitmap_image_float_ex&>(*copy);
        zel::raw::apply_wb(bitmap, zel::color::_color(zel::color::CCS_ef, e, f));
        if (level > 0.0f) zel::raw::blend_overlights(bitmap, level);
        zel::_task_controller_dummy none;
        return zel::cmss::convert_to_internal(std::move(copy), none, 0);
    };
    for (const float h : {0.0f, 1.0f}) {
        SCOPED_TRACE(h);
        _progress_reporter::get_instance()->reset();
        std::unique_ptr<_historic_image> result;
        _image_processor().process(source.get(), result, manual_wb(e, f, h));
        ASSERT_NE(result, nullptr);
        EXPECT_FALSE(result->has_raw_image());
        EXPECT_EQ(result->get_image()->get_width(), 48);
        // h = 0 must equal development with no blend, and h = 1 must equal a blend at level 0.5.
        EXPECT_TRUE(processor_same_planes(*result->get_image(), *direct(h == 0.0f ? 0.0f : 0.5f)));
        if (h == 1.0f) {
            // Shows that the 0.5 blend really changes this image, so the equality above is not met
            // by chance.
            EXPECT_FALSE(processor_same_planes(*result->get_image(), *direct(0.0f)));
        }
    }
}

TEST_F(ImageProcessor, ManualWhiteBalanceDevelopsTheFullSourceWhenAskedOrWithoutCopy) {
    // Asking for the original RAW and having no scaled copy both make the processor develop the
    // full 96 × 64 source instead of the 48-wide screen copy.
    for (const bool ask : {true, false}) {
        SCOPED_TRACE(ask);
        auto source = raw_state();
        if (ask) {
            auto params = source->get_params();
            params.set_bool("use_original_raw_image", true);
            source->set_params(params);
        } else {
            source->set_scaled_raw_image(nullptr);
        }
        std::unique_ptr<_historic_image> result;
        _image_processor().process(source.get(), result, manual_wb(0.0f, 0.0f, 0.0f));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->get_image()->get_width(), 96);
        EXPECT_EQ(result->get_bitmap()->get_height(), 64);
    }
}

TEST_F(ImageProcessor, B0CorrectionFollowsTheMeanAndABlackImageKeepsItsB0) {
    auto source = raw_state();
    auto params = source->get_params();
    params.set_bool("need_B0_correction", true);
    source->set_params(params);
    {
        std::unique_ptr<_historic_image> plain, corrected;
        auto unflagged = raw_state();
        _image_processor().process(unflagged.get(), plain, manual_wb(0.0f, 0.0f, 0.0f));
        _image_processor().process(source.get(), corrected, manual_wb(0.0f, 0.0f, 0.0f));
        ASSERT_TRUE(plain && corrected);
        const double mean = zel::image::mean_brightness(*plain->get_image());
        ASSERT_GT(mean, 0.0);
        // The corrected B0 scales inversely with the mean brightness of the uncorrected result.
        // For example, doubling that mean halves the expected B0. The tolerance is relative, at
        // 1e-5 of the expected value.
        const double want = double(plain->get_image()->get_B0()) * 1.4163719415664673 * 0.18000000715255737 / mean;
        EXPECT_NEAR(corrected->get_image()->get_B0(), want, want * 1e-5);
    }
    // Black: no positive brightness, so B0 stays that of the conversion.
    auto black = zel::raw::scale_bitmap(*source->get_scaled_raw_image(), 1.0f);
    // An all-zero raw buffer has no positive brightness, so the mean-based correction has nothing
    // to divide by.
    std::memset(black->get_buffer().data(), 0, std::size_t(black->get_buffer().count()) * sizeof(float));
    auto expected_copy = copy_to_bitmap_image_float_ex(*black);
    zel::_task_controller_dummy none;
    // The expected B0 comes from converting the same black copy directly, with no correction.
    const auto expected = zel::cmss::convert_to_internal(std::move(expected_copy), none, 0);
    source->set_scaled_raw_image(std::move(black));
    std::unique_ptr<_historic_image> result;
    _image_processor().process(source.get(), result, manual_wb(0.0f, 0.0f, 0.0f));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->get_image()->get_B0(), expected->get_B0());
    EXPECT_TRUE(std::isfinite(result->get_image()->get_B0()));
}

// Cancelling at the n-th report, for every n until the run completes: no
// result, the cancellation error only, the source intact, no temporary file.
TEST_F(ImageProcessor, CancelAtEveryReportHandsNothingOut) {
    struct road {
        const char* name;
        std::function<std::unique_ptr<_historic_image>()> source;
        _operation_ui operation;
    };
    const std::vector<road> roads = {
        {"steps", [] { return processor_make_state(64, 48); }, three_steps()},
        {"white balance", [] { return raw_state(); }, manual_wb(0.02f, 0.0f, 1.0f)},
    };
    _progress_reporter* reporter = _progress_reporter::get_instance();
    for (const auto& r : roads) {
        SCOPED_TRACE(r.name);
        auto source = r.source();
        const auto before = copy_working_image(*source->get_image());
        const QStringList temps = processor_temp_entries();
        bool completed = false;
        // Cancels at the n-th report for n = 1, 2, … until a run finishes before reaching report
        // n. If a run makes 7 reports, n = 1 … 7 cancel and n = 8 completes. The 500 cap bounds
        // the loop.
        for (int n = 1; n < 500 && !completed; ++n) {
            SCOPED_TRACE(n);
            reporter->reset();
            int seen = 0;
            auto connection = QObject::connect(reporter, &_progress_reporter::report_progress, [&](int) {
                if (++seen == n) reporter->cancel();
            });
            std::unique_ptr<_historic_image> result;
            try {
                _image_processor().process(source.get(), result, r.operation);
                // Fewer reports than n means the cancel never fired. If the cancel was requested
                // but nothing threw, it came after the last check, and the processor must still
                // hand out nothing.
                completed = seen < n;
                if (completed)
                    EXPECT_NE(result, nullptr);
                else
                    EXPECT_EQ(result, nullptr);  // cancelled after the last report
            } catch (const zel::_nvserror_cancelled&) {
                EXPECT_EQ(result, nullptr);
            }
            QObject::disconnect(connection);
            EXPECT_TRUE(processor_same_planes(*source->get_image(), *before));
            // The same file list as before the run: no swap or temporary file survives a cancelled
            // or finished run.
            EXPECT_EQ(processor_temp_entries(), temps);
        }
        EXPECT_TRUE(completed);
    }
    reporter->reset();
}

TEST_F(ImageProcessor, RunningOutOfMemorySaysSo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "not under the address sanitizer";
#else
    auto source = processor_make_state(2000, 2000);
    // The memory limit is applied only in a forked child, so the test process itself keeps its
    // full allowance.
    const pid_t child = zel_test::fork_after_workers_rest();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const long data_kb = data_segment_kb();
        rlimit limit{};
        // Allows about 20 MiB above the current data segment: (data_kb + 20 × 1024) KiB, in bytes.
        // A 2000 × 2000 image needs 16 MB per float plane, so three planes already exceed that
        // headroom.
        limit.rlim_cur = limit.rlim_max = rlim_t(data_kb + 20 * 1024) * 1024;
        setrlimit(RLIMIT_DATA, &limit);
        try {
            std::unique_ptr<_historic_image> result;
            _image_processor().process(source.get(), result, three_steps());
            // Exit codes tell the parent the outcome. 0 is the expected "Out of memory" error, 2
            // is another library error, 3 is an unexpected success, and 4 is any other exception.
            // _exit skips the parent's exit handlers in the child.
            _exit(3);
        } catch (const zel::_nvserror& e) {
            _exit(std::string(e.what()) == "Out of memory" ? 0 : 2);
        } catch (...) {
            _exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// Saves with the save dialogs' options, read back by independent tools.
TEST_F(ImageProcessor, SavesCarryTheirOptions) {
    auto state = processor_make_state(64, 48);
    struct save_case {
        const char* file;
        std::vector<std::pair<std::string, std::wstring>> options;
        QString tool;
        QStringList args;
        QString expect;
    };
    // Each case holds the save options, the external tool that reads the file back, and a
    // substring its output must contain.
    const std::vector<save_case> cases = {
        {"out.tif", {{"format", L"tiff"}, {"tiff.type", L"16bit"}, {"original", L"false"}}, "tiffinfo", {},
         "Bits/Sample: 16"},
        {"out.jpg",
         {{"format", L"jpeg"}, {"jpeg.quality", L"90"}, {"jpeg.progressive", L"true"}, {"jpeg.optimize", L"true"},
          {"original", L"false"}},
         "identify", {"-format", "%Q %[interlace]"}, "90 JPEG"},
        {"out.exr", {{"format", L"exr"}, {"exr.compression", L"piz"}, {"original", L"false"}}, "exrheader", {},
         "piz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = processor_scratch(c.file);
        QFile::remove(path);
        zel::_config_params params;
        params.set("file", path.toStdWString());
        for (const auto& [k, v] : c.options) params.set(k, v);
        _progress_reporter::get_instance()->reset();
        _image_processor().save(state.get(), params);
        ASSERT_TRUE(QFileInfo::exists(path));
        QByteArray out;
        // A missing or failing tool marks this case failed, and the loop goes on to the remaining
        // formats.
        if (!run_tool(c.tool, c.args + QStringList{path}, &out)) {
            ADD_FAILURE() << c.tool.toStdString() << " failed or is missing";
            continue;
        }
        EXPECT_TRUE(out.contains(c.expect.toUtf8())) << out.toStdString();
    }
    // "none" writes nothing.
    const QString none = processor_scratch("none.tif");
    QFile::remove(none);
    zel::_config_params params;
    params.set("file", none.toStdWString());
    params.set("format", L"none");
    // The "none" format must return without creating the file.
    _image_processor().save(state.get(), params);
    EXPECT_FALSE(QFileInfo::exists(none));
}

// A save cancelled at any report, or refused by the writer, keeps the old
// file byte for byte and leaves nothing beside it.
TEST_F(ImageProcessor, FailedSaveKeepsTheOldFile) {
    auto state = processor_make_state(300, 200);
    const QString dir = processor_scratch("keep");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString path = dir + "/photo.tif";
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's old photograph");
    }
    _progress_reporter* reporter = _progress_reporter::get_instance();
    zel::_config_params params;
    params.set("file", path.toStdWString());
    params.set("format", L"tiff");
    params.set("tiff.type", L"16bit");
    bool completed = false;
    // The same report-by-report cancellation as for processing, now for a save over an existing
    // file. Any run that does not throw counts as completed and ends the loop.
    for (int n = 1; n < 200 && !completed; ++n) {
        SCOPED_TRACE(n);
        reporter->reset();
        int seen = 0;
        auto connection = QObject::connect(reporter, &_progress_reporter::report_progress, [&](int) {
            if (++seen == n) reporter->cancel();
        });
        try {
            _image_processor().save(state.get(), params);
            completed = true;
        } catch (const zel::_nvserror_cancelled&) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), QByteArray("the user's old photograph"));
            // Only photo.tif may remain in the folder, including hidden files: no partial or
            // temporary file is left beside it.
            EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"photo.tif"});
        }
        QObject::disconnect(connection);
    }
    EXPECT_TRUE(completed);
    reporter->reset();
    // A save into a folder that does not exist fails and writes nothing.
    params.set("file", (dir + "/missing/photo.tif").toStdWString());
    // The target folder does not exist, so the save must throw, and the existing file stays the
    // only entry.
    EXPECT_THROW(_image_processor().save(state.get(), params), std::exception);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"photo.tif"});
}
