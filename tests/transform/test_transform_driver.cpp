/*
 * Checks how the transformation driver runs a catalogued transformation. It finds the subdriver in
 * the "transformation_driver" pool by name or alias. It passes the image and controller pointers
 * through unchanged, together with only the parameters under that name's prefix, with the prefix
 * removed. It writes one log line listing every parameter, also when the transformation raises.
 * Unknown names raise _nvserror_logic before any call or log line. The fakes are registered once
 * per process and record each call in a static vector, and each test gets an empty vector and a
 * logger writing to its own temporary file.
 */
#include <gtest/gtest.h>
#include <zel/common_driver/common_driver.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/transformation/transform_driver.h>
#include <zel/transformation/transform_itf.h>

#include "core/log_file_helpers.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

using zel::_config_params;
using zel::transformation::_transform_driver;

namespace {

// One record per apply call; params is held by value, so each record keeps the parameters the fake
// received.
struct apply_call {
    zel::image::_internal_image* image = nullptr;
    _config_params params;
    zel::_task_controller* controller = nullptr;
};

// A transformation that records what it was given, optionally failing.
class fake_transformation : public zel::transformation::_transform_transform_itf,
                            public zel::common_driver::_common_subdriver {
public:
    fake_transformation(std::string name, std::set<std::string> aliases,
                        std::vector<apply_call>* calls, bool fail = false)
        : name_(std::move(name)), aliases_(std::move(aliases)), calls_(calls), fail_(fail) {}

    // The name and aliases given here are what run's name is matched against in these tests, and
    // gain is the one declared parameter.
    zel::_config_node describe() const override {
        zel::_config_node node(name_, "fake transformation", aliases_);
        node.register_float("gain", "gain", 1.0f);
        return node;
    }
    void apply(zel::image::_internal_image* image, const _config_params& params,
               zel::_task_controller* controller) const override {
        // Records the call before raising, so a failing run still shows exactly one call.
        calls_->push_back({image, params, controller});
        if (fail_) zel::raise_bad_argument(ZEL_HERE, "fake gain should be in range [0,1]");
    }

private:
    std::string name_;
    std::set<std::string> aliases_;
    std::vector<apply_call>* calls_;
    bool fail_;
};

// A pool member that only describes itself.
class not_a_transformation : public zel::common_driver::_common_subdriver {
public:
    // A pool member named "describer" with no apply; running it by that name is expected to fail
    // like an unknown name.
    zel::_config_node describe() const override { return zel::_config_node("describer", "d"); }
};

// Opaque stand-ins: the driver only passes these pointers through.
zel::image::_internal_image* fake_image_ptr() {
    return reinterpret_cast<zel::image::_internal_image*>(std::uintptr_t{0x1000});
}
zel::_task_controller* fake_controller_ptr() {
    return reinterpret_cast<zel::_task_controller*>(std::uintptr_t{0x2000});
}

class TransformDriver : public testing::Test {
protected:
    // The pool lives for the whole process, so the find guard keeps the three members from being
    // registered twice when the suite is set up again.
    static void SetUpTestSuite() {
        auto& pool = zel::common_driver::get_subdriver_pool("transformation_driver");
        if (pool.find("fake-a")) return;
        zel::common_driver::register_subdriver(
            "transformation_driver",
            std::make_unique<fake_transformation>("fake-a", std::set<std::string>{"fake-alias"}, &calls_));
        zel::common_driver::register_subdriver(
            "transformation_driver",
            std::make_unique<fake_transformation>("fake-failing", std::set<std::string>{}, &calls_, true));
        zel::common_driver::register_subdriver("transformation_driver",
                                               std::make_unique<not_a_transformation>());
    }
    // Each test starts with no recorded calls and a logger on a fresh file whose first line is the
    // start-up line.
    void SetUp() override {
        calls_.clear();
        log_path_ = dir_.file("zel.log");
        zel_test::start_logger(log_path_.c_str(), nullptr);
    }
    void TearDown() override {
        zel::utils::logger::set_logger(nullptr);
        unsetenv("NVS_LOG_FILE");
    }
    // The log lines after the start-up line.
    std::vector<std::string> logged() const {
        std::vector<std::string> lines = zel_test::line_bodies(log_path_);
        if (!lines.empty()) lines.erase(lines.begin());
        return lines;
    }

    // Static because the registered fakes hold its address for as long as the pool lives, beyond
    // any single fixture instance.
    static std::vector<apply_call> calls_;
    zel_test::temp_dir dir_;
    std::string log_path_;
};

std::vector<apply_call> TransformDriver::calls_;

}  // namespace

// Only keys starting with "fake-a." reach apply, with the prefix removed. "fake-ab.gain" shares
// the letters but not the dot, and "white" has no prefix. The log line still lists every parameter
// sorted by key, with the non-ASCII value written as UTF-8.
TEST_F(TransformDriver, AppliesWithOwnSubParametersAndLogsTheCall) {
    _config_params params;
    params.set("fake-a.gain", L"0.5");
    params.set("fake-a.label", L"caf\u00e9");
    params.set("crop.left", L"5");      // for another transformation
    params.set("white", L"1");          // without the prefix
    params.set("fake-ab.gain", L"9");   // a longer name sharing the letters

    const _transform_driver driver;
    EXPECT_EQ(driver.kind_name(), "transformation_driver");
    driver.run("fake-a", fake_image_ptr(), params, fake_controller_ptr());

    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].image, fake_image_ptr());
    EXPECT_EQ(calls_[0].controller, fake_controller_ptr());
    _config_params own;
    own.set("gain", L"0.5");
    own.set("label", L"caf\u00e9");
    EXPECT_EQ(calls_[0].params, own);

    EXPECT_EQ(logged(), std::vector<std::string>{
                            "- - - transform (fake-a) crop.left 5 fake-a.gain 0.5 fake-a.label "
                            "caf\xc3\xa9 fake-ab.gain 9 white 1"});
}

// The alias selects its own prefix: "fake-a.gain" is not passed, and the log line names the alias.
TEST_F(TransformDriver, AliasRunsTheTransformationUnderItsAliasPrefix) {
    _config_params params;
    params.set("fake-alias.gain", L"2");
    params.set("fake-a.gain", L"3");
    _transform_driver().run("fake-alias", fake_image_ptr(), params, fake_controller_ptr());
    ASSERT_EQ(calls_.size(), 1u);
    _config_params own;
    own.set("gain", L"2");
    EXPECT_EQ(calls_[0].params, own);
    EXPECT_EQ(logged(), std::vector<std::string>{
                            "- - - transform (fake-alias) fake-a.gain 3 fake-alias.gain 2"});
}

TEST_F(TransformDriver, EmptyParametersGiveTheBareLine) {
    _transform_driver().run("fake-a", fake_image_ptr(), _config_params(), fake_controller_ptr());
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_TRUE(calls_[0].params.empty());
    EXPECT_EQ(logged(), std::vector<std::string>{"- - - transform (fake-a)"});
}

TEST_F(TransformDriver, UnknownNameRaisesBeforeLogging) {
    _config_params params;
    params.set("x.y", L"1");
    // Lookup is case-sensitive, an empty name finds nothing, and a pool member that is not a
    // transformation counts as not found.
    for (const char* name : {"missing", "FAKE-A", "", "describer"}) {
        SCOPED_TRACE(name);
        try {
            _transform_driver().run(name, fake_image_ptr(), params, fake_controller_ptr());
            ADD_FAILURE() << "no error";
        } catch (const zel::_nvserror_logic& e) {
            EXPECT_STREQ(e.what(), "Transformation not found");
            EXPECT_STREQ(e.details(), "");
        }
    }
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(logged().empty());
}

TEST_F(TransformDriver, ErrorsOfTheTransformationPassUnchanged) {
    _config_params params;
    params.set("fake-failing.gain", L"7");
    try {
        _transform_driver().run("fake-failing", fake_image_ptr(), params, fake_controller_ptr());
        ADD_FAILURE() << "no error";
    } catch (const zel::_nvserror_bad_argument& e) {
        EXPECT_STREQ(e.what(), "fake gain should be in range [0,1]");
    }
    EXPECT_EQ(calls_.size(), 1u);
    // The log line is present even though apply raised.
    EXPECT_EQ(logged(), std::vector<std::string>{"- - - transform (fake-failing) fake-failing.gain 7"});
}

TEST_F(TransformDriver, WithoutLogFileNothingIsWritten) {
    // With the logger removed the call still happens, and the file keeps only its start-up line.
    zel::utils::logger::set_logger(nullptr);
    _transform_driver().run("fake-a", fake_image_ptr(), _config_params(), fake_controller_ptr());
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_EQ(zel_test::read_lines(log_path_).size(), 1u);  // only the start-up line
}
