/*
 * Exercises the generic input and output entry points through fake drivers registered under the
 * names "fake" and "other", with the alias "fk". Input is chosen by probing or by the "format"
 * parameter, and each driver sees only the options under its own key. Output is chosen by format
 * or by the file's last extension. A failed or interrupted save must leave the target file
 * untouched, including when the writer is stopped by a file-size limit or killed in a forked
 * child. Every test starts with the driver pools rebuilt and a logger that captures each logged
 * line into `lines`.
 */
#include <gtest/gtest.h>

#include "io/fake_drivers.h"
#include "io/runtime_message.h"
#include "io/temp_dir.h"

#include <zel/config_node.h>
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/utils/charconv.h>

#include <csignal>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/quiet_fork.h"

using namespace zel_test;
using zel::common_driver::register_subdriver;

namespace {

// Parameters hold wide strings, so paths and values are converted from UTF-8 before they are set.
std::wstring driver_wide(const std::string& s) { return zel::utils::utf8_to_wstring(s); }

// SetUp clears the pools before registering so that no factory from an earlier test remains, and
// it resets the shared record and write plan that the fakes read and fill.
class EntryPoints : public testing::Test {
protected:
    void SetUp() override {
        zel::common_driver::destroy_subdriver_pools();
        record().reset();
        plan() = write_plan{};
        register_subdriver("input_driver", std::make_unique<fake_input_factory>("fake", "FK", std::set<std::string>{"fk"}));
        register_subdriver("input_driver", std::make_unique<fake_input_factory>("other", "OT"));
        register_subdriver("output_driver", std::make_unique<fake_output_factory>("fake", std::set<std::string>{"fk"}));
        register_subdriver("output_driver", std::make_unique<fake_output_factory>("other"));
        // Each line the entry points log goes into `lines`, which the tests compare whole.
        zel::utils::logger::set_logger(std::make_unique<capture_logger>(&lines));
    }
    void TearDown() override {
        // The logger is detached before the pools are destroyed, so nothing logs into a fixture
        // that is being torn down.
        zel::utils::logger::set_logger(nullptr);
        zel::common_driver::destroy_subdriver_pools();
    }

    // A 3 by 2 image for saves; the pixels are never checked, only what the writer produced.
    static std::unique_ptr<zel::image::_internal_image> small_image() {
        return std::make_unique<zel::image::_internal_image>(
            std::make_unique<zel::image::_internal_image_meta>(3, 2, 1.0f));
    }

    // The caller's params are copied and get "file" added, so a test can reuse the same params for
    // several targets.
    void save(const std::string& file, zel::_config_params params = {}) {
        params.set("file", driver_wide(file));
        recording_controller controller;
        zel::io::output_driver_save(0, *small_image(), params, controller);
    }

    std::vector<std::string> lines;
};

const std::string fake_bytes = std::string("FK\x03\x02", 4);

}  // namespace

// Of the three options set, only "fake.flag" reaches the fake driver, as "flag". "other.flag"
// belongs to the other driver and "fakeflag" has no dot after the key.
TEST_F(EntryPoints, InputProbesOrOpensByNameAndHandsTheDriverItsOwnOptions) {
    zel::_config_params params;
    params.set("fake.flag", L"true");
    params.set("other.flag", L"false");
    params.set("fakeflag", L"x");
    std::istringstream in(fake_bytes);
    in.seekg(2);  // probing starts from 0 anyway
    auto file = zel::io::input_driver_open(params, in);
    EXPECT_EQ(file->format_key(), "fake");
    EXPECT_EQ(record().input_options.values(), (zel::_config_params::map_type{{"flag", L"true"}}));
    ASSERT_EQ(lines.size(), 1u);
    // The logged parameters are in byte order of their keys: "fake.flag" sorts before "fakeflag"
    // because '.' is below 'f'.
    EXPECT_EQ(lines[0], "input (fake) fake.flag true fakeflag x other.flag false");

    // By alias: no probing, the stream is used where it stands.
    params.set("format", L"fk");
    std::istringstream in2("xx" + fake_bytes);
    in2.seekg(2);
    EXPECT_EQ(zel::io::input_driver_open(params, in2)->format_key(), "fake");
    // Nothing resets the record between the two opens, so it holds one attempt from the probe and
    // one from the alias. The probe therefore stopped at the first match, and the alias open went
    // straight to the driver.
    EXPECT_EQ(record().tried, (std::vector<std::string>{"fake", "fake"}));

    // The format is matched exactly: "FK" is neither the name "fake" nor the alias "fk".
    params.set("format", L"FK");
    EXPECT_EQ(runtime_message([&] { zel::io::input_driver_open(params, in2); }),
              "Illegal input format 'FK' specified");
    // With "auto" the data is probed, and a stream that no driver accepts is refused with its own
    // message.
    params.set("format", L"auto");
    std::istringstream junk("junk");
    EXPECT_EQ(runtime_message([&] { zel::io::input_driver_open(params, junk); }),
              "Input file is of unknown format");
}

TEST_F(EntryPoints, LoadingGivesAWorkingImageWithProgressToTheEnd) {
    std::istringstream in(fake_bytes);
    recording_controller controller;
    auto image = zel::io::input_driver_load(controller, 0, {}, in);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->get_width(), 3);
    EXPECT_EQ(image->get_height(), 2);
    EXPECT_EQ(image->get_channel_B()[0][0], 0.25f);
    ASSERT_FALSE(controller.reports.empty());
    // The controller sees only rising progress that ends at exactly 1.
    EXPECT_TRUE(std::is_sorted(controller.reports.begin(), controller.reports.end()));
    EXPECT_FLOAT_EQ(controller.reports.back(), 1.0f);
    EXPECT_FLOAT_EQ(controller.reports.front(), 0.25f);  // the reader's 0.5 lands at 0.25

    temp_dir dir;
    write_file(dir.file("pic.any"), fake_bytes);
    zel::_config_params params;
    params.set("file", driver_wide(dir.file("pic.any")));
    EXPECT_EQ(zel::io::input_driver_load_file(controller, 0, params)->get_width(), 3);
    params.set("file", driver_wide(dir.file("missing.any")));
    EXPECT_EQ(runtime_message([&] { zel::io::input_driver_load_file(controller, 0, params); }),
              "Input file '" + dir.file("missing.any") + "' can't be opened");
    EXPECT_EQ(runtime_message([&] { zel::io::input_driver_load_file(controller, 0, {}); }),
              "Parameter file was not set");
}

// Describing renames the node to "input" and gives the "format" parameter the default "auto".
TEST_F(EntryPoints, InputDescriptionAddsFileAndFormat) {
    zel::_config_node node("x", "y");
    zel::io::input_driver_describe(node);
    EXPECT_EQ(node.get_name(), "input");
    EXPECT_EQ(node.get_subnodes().size(), 2u);
    EXPECT_EQ(node.get_parameters().at("format").default_value, L"auto");
    EXPECT_EQ(node.get_parameters().at("format").description, "explicit input driver name or 'auto'");
    EXPECT_EQ(node.get_parameters().at("file").description, "input file name");
    EXPECT_EQ(zel::io::input_driver_name(), "input_driver");
    EXPECT_EQ(zel::io::output_driver_name(), "output_driver");
}

// Each case saves with the same options, so only the name and the format decide which driver
// writes or which error is raised.
TEST_F(EntryPoints, OutputChoosesTheDriverByFormatOrLastExtension) {
    temp_dir dir;
    struct save_case {
        std::string file;
        std::string format;  // empty: not set
        std::string expect;  // "fake"/"other" or the error
    };
    const std::string dotted = dir.file("folder.fk");
    // A directory whose name has an extension checks that only the last path component's extension
    // is used.
    std::filesystem::create_directory(dotted);
    const std::vector<save_case> cases = {
        {dir.file("a.fk"), "", "fake"},
        {dir.file("b.FK"), "", "fake"},  // lower-cased before the lookup
        {dir.file("c.x.Other"), "auto", "other"},
        {dir.file("d.jpg"), "other", "other"},  // an explicit format wins over the name
        {dotted + "/noext", "", "Can't guess output format from filename"},
        {dir.file("e.xyz"), "", "Illegal output format specified: 'xyz'"},
        {dir.file("f."), "", "Illegal output format specified: ''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        lines.clear();
        zel::_config_params params;
        if (!c.format.empty()) params.set("format", driver_wide(c.format));
        params.set("fake.level", L"7");
        // "fk.level" is set under the alias, so the check at the end shows that options are never
        // looked up by alias.
        params.set("fk.level", L"8");
        params.set("original", L"yes");
        if (c.expect == "fake" || c.expect == "other") {
            save(c.file, params);
            const std::string content = read_file(c.file);
            ASSERT_EQ(content.size(), 4u + 8u + 16u);
            EXPECT_EQ(content.substr(0, 4), "FAKE");
            EXPECT_TRUE(record().original);
            ASSERT_EQ(lines.size(), 1u);
            // rfind(..., 0) == 0 checks only that the line starts with this text. Keys sort as
            // fake.level, file, fk.level, format, original, so the checked part ends before the
            // format, which varies between cases.
            EXPECT_EQ(lines[0].rfind("output (" + c.expect + ") fake.level 7 file " + c.file + " fk.level 8 ", 0), 0u) << lines[0];
            // Options under the driver's key only, never under the extension.
            if (c.expect == "fake") {
                EXPECT_EQ(record().output_options.values(), (zel::_config_params::map_type{{"level", L"7"}}));
            }
        } else {
            EXPECT_EQ(runtime_message([&] { save(c.file, params); }), c.expect);
            // A refused save creates no file at all.
            EXPECT_FALSE(std::filesystem::exists(c.file));
        }
    }
    // Nothing but the saved files remain: no temporary files, no backups.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.fk", "b.FK", "c.x.Other", "d.jpg", "folder.fk"}));
    // The "noext" case must not have left anything in the dotted directory.
    EXPECT_TRUE(std::filesystem::is_empty(dotted));
}

TEST_F(EntryPoints, FormatNoneWritesAndLogsNothingButStillNeedsAFile) {
    temp_dir dir;
    write_file(dir.file("keep.fk"), "old");
    zel::_config_params params;
    params.set("format", L"none");
    // With format "none" the existing file keeps its content and nothing is logged.
    save(dir.file("keep.fk"), params);
    EXPECT_EQ(read_file(dir.file("keep.fk")), "old");
    EXPECT_TRUE(lines.empty());
    recording_controller controller;
    // Even with "none", a missing "file" parameter is still an error.
    EXPECT_EQ(runtime_message([&] { zel::io::output_driver_save(0, *small_image(), params, controller); }),
              "Parameter file was not set");
}

// Each case rewrites the old content, resets the plan and then fails a save in a different way.
// After every case both the content and the directory listing must be exactly as before.
TEST_F(EntryPoints, AFailedSaveLeavesTheTargetAsItWas) {
    temp_dir dir;
    const std::string target = dir.file("photo.fk");
    const std::string old = "the old picture";
    struct failure_case {
        std::string name;
        std::function<void(zel::_config_params&)> setup;
        std::string expect;
    };
    const std::vector<failure_case> cases = {
        {"writer throws midway", [](zel::_config_params&) { plan() = {100000, 50000, {}}; }, "fake writer failed"},
        {"bad option", [](zel::_config_params& p) { p.set("fake.level", L"bad"); }, "fake level is bad"},
        {"stream fails", [](zel::_config_params&) {
             // The stream callback throws a std::ios::failure, whose what() text is not compared.
             plan() = {100, SIZE_MAX, [](std::size_t) { throw std::ios::failure("disk gone"); }};
         }, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(target, old);
        // Reset before each setup, since a previous case may have left its plan behind.
        plan() = write_plan{};
        zel::_config_params params;
        c.setup(params);
        try {
            save(target, params);
            ADD_FAILURE() << "saved";
        } catch (const std::exception& e) {
            if (c.expect != "<none>") {
                EXPECT_EQ(std::string(e.what()), c.expect);
            }
        }
        EXPECT_EQ(read_file(target), old);
        // A failed save must leave no temporary file next to the target.
        EXPECT_EQ(dir.names(), std::vector<std::string>{"photo.fk"});
    }
}

// The save runs in a child process that either hits a file-size limit or is
// killed mid-write; the target must come through byte for byte.
TEST_F(EntryPoints, AFullDiskOrAKilledWriterLeavesTheTargetAsItWas) {
    for (const std::string mode : {"fsize", "kill"}) {
        SCOPED_TRACE(mode);
        temp_dir dir;
        const std::string target = dir.file("photo.fk");
        // Filling each byte with i * 13 + 1 means that any overwritten or truncated region changes
        // the comparison at the end.
        std::string old(300000, '\0');
        for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>(i * 13 + 1);
        write_file(target, old);

        // The child writes one byte to this pipe when it is part-way through a write, so the
        // parent kills it at a known moment.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = zel_test::fork_after_workers_rest();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            int code = 3;
            try {
                if (mode == "fsize") {
                    // SIGXFSZ is ignored, so a write past the limit fails with an error the save
                    // can report instead of killing the child.
                    std::signal(SIGXFSZ, SIG_IGN);
                    // The 200000-byte limit is set in the child only, after the parent wrote the
                    // 300000-byte target, and it is below the 1 MiB the plan writes.
                    rlimit lim{200000, 200000};
                    ::setrlimit(RLIMIT_FSIZE, &lim);
                    plan() = {1 << 20, SIZE_MAX, {}};
                } else {
                    plan() = {1 << 20, SIZE_MAX, [&](std::size_t done) {
                                  // At 256 KiB written, the child reports through the pipe and
                                  // then waits for the SIGKILL.
                                  if (done == 256 * 1024) {
                                      char c = 'r';
                                      (void)!::write(ready[1], &c, 1);
                                      for (;;) ::pause();
                                  }
                              }};
                }
                save(target);
                // Exit codes: 0 means the expected "Can't write data" error, 1 means the save
                // succeeded, 2 means another runtime message, 3 means no code was set, and 4 means
                // another exception.
                code = 1;
            } catch (const zel::_nvserror_runtime& e) {
                code = std::string(e.what()) == "Can't write data" ? 0 : 2;
            } catch (...) {
                code = 4;
            }
            ::_exit(code);
        }
        ::close(ready[1]);
        int status = 0;
        if (mode == "kill") {
            char c = 0;
            ASSERT_EQ(::read(ready[0], &c, 1), 1);  // the child is mid-write
            ::kill(child, SIGKILL);
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // The killed child had no chance to clean up, so only the content of the target is
            // checked, not the directory.
            EXPECT_TRUE(WIFSIGNALED(status));
        } else {
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
            // The failed save cleaned up after itself.
            EXPECT_EQ(dir.names(), std::vector<std::string>{"photo.fk"});
        }
        ::close(ready[0]);
        // Compared as a whole string so that a mismatch reports no 300000-byte diff.
        EXPECT_TRUE(read_file(target) == old);
    }
}
