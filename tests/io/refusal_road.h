// Where a reader refuses a malformed file, and with what: at open, or else by
// both the header read (create_meta) and the full read (create_image), never
// by the full read alone, and never as a failed assertion.
#pragma once

#include <gtest/gtest.h>

#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/generic_image.h>
#include <zel/io/factories.h>
#include <zel/io/io_itf.h>
#include <zel/task_controller.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace zel_test {

enum class refusal_road { at_open, by_header_and_image };

// One row of a refusal table: a named file, its reader, and where and how it
// must be refused.
struct refusal_case {
    const char* name;
    const char* format;
    std::string bytes;
    refusal_road where;
    std::string message;
};

// "accepted", the message of a library error with its details after " / ",
// or "ASSERTION ..." for a logic error.
inline std::string library_outcome(const std::function<void()>& f) {
    try {
        f();
    } catch (const zel::_nvserror_logic& e) {
        return std::string("ASSERTION ") + e.what();
    } catch (const zel::_nvserror& e) {
        return std::string(e.what()) + (e.details()[0] ? std::string(" / ") + e.details() : std::string());
    }
    return "accepted";
}

// The file, opened by the named reader, is refused on that road with that
// message.
inline void expect_refusal(const char* format, const std::string& bytes, refusal_road road,
                           const std::string& message) {
    std::istringstream in(bytes);
    std::unique_ptr<zel::io::_input_file_itf> file;
    const std::string at_open = library_outcome([&] { file = zel::io::input_factories().open(format, in); });
    if (road == refusal_road::at_open) {
        EXPECT_EQ(at_open, message);
        return;
    }
    ASSERT_EQ(at_open, "accepted");
    file->apply_options({});
    std::unique_ptr<zel::image::_generic_image_meta> meta;
    EXPECT_EQ(library_outcome([&] { meta = file->create_meta(); }), message);
    zel::_task_controller_dummy controller;
    std::unique_ptr<zel::image::_generic_image> full;
    EXPECT_EQ(library_outcome([&] { full = file->create_image(controller); }), message);
    EXPECT_FALSE(meta);
    EXPECT_FALSE(full);
}

}  // namespace zel_test
