/*
 * Tests the library logger end to end: a log file named at start, images described through
 * installable hooks, working images dumped as numbered binary files, dump failures, concurrent
 * writers, and handing messages to an installed logger. Before every test the hooks are replaced
 * with ones that read size, kind and contents straight from a fake_image, so each test controls
 * what the logger sees and whether a dump write fails or throws. Each line body has a dump file, a
 * width, a height and then the message, with '-' for any field that is absent. TearDown removes
 * any installed logger and clears both variables, so one test's settings don't carry into the
 * next.
 */
#include <gtest/gtest.h>
#include <zel/library.h>
#include <zel/utils/logger.h>

#include "core/log_file_helpers.h"

#include <filesystem>
#include <sstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zel_test;
namespace logger = zel::utils::logger;

namespace {

// Stand-in for library images: the logger sees images only through its hooks,
// so a test image is any object the hooks understand.
struct fake_image {
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Only working images are dumped; the logger writes just the size of any other image.
    bool working = true;
    std::string payload;
    bool fail_write = false;    // the writer sets the stream's failure state
    bool throw_write = false;   // the writer throws
};

// Reads the fake_image back out of an image reference; it is meaningful only for addresses made by
// as_image below.
const fake_image& as_fake(const zel::image::_generic_image& image) {
    return *reinterpret_cast<const fake_image*>(&image);
}

const zel::image::_generic_image* as_image(const fake_image& f) {
    return reinterpret_cast<const zel::image::_generic_image*>(&f);
}

// The logger reaches images only through these three callbacks, so it never touches the library
// image layout; each one forwards to the matching fake_image field.
void install_fake_hooks() {
    logger::_image_hooks hooks;
    hooks.size = [](const zel::image::_generic_image& image, std::int64_t& w, std::int64_t& h) {
        w = as_fake(image).width;
        h = as_fake(image).height;
    };
    hooks.is_working_image = [](const zel::image::_generic_image& image) {
        return as_fake(image).working;
    };
    hooks.write_working_image = [](const zel::image::_generic_image& image, std::ostream& out) {
        const fake_image& f = as_fake(image);
        // A throw leaves the stream untouched, while fail_write first writes the payload and then
        // marks the stream bad, so the two failure paths differ in what reaches the file.
        if (f.throw_write) throw std::runtime_error("write failed");
        out << f.payload;
        if (f.fail_write) out.setstate(std::ios::badbit);
    };
    logger::set_image_hooks(hooks);
}

class Logger : public testing::Test {
protected:
    void SetUp() override { install_fake_hooks(); }
    // An installed logger would otherwise receive the next test's messages, and the variables
    // would decide where the next test's log goes.
    void TearDown() override {
        logger::set_logger(nullptr);
        unsetenv("NVS_LOG_FILE");
        unsetenv("NVS_DUMP_DIR");
    }
    temp_dir dir_;
};

// The first line written after each logger start, ending in the version string.
const std::string k_init = "- - - Initializing ZEL library version " + zel::get_version();

}  // namespace

TEST_F(Logger, VersionHasFourNumbers) {
    // Four decimal numbers separated by dots.
    std::istringstream in(zel::get_version());
    std::string part;
    int parts = 0;
    while (std::getline(in, part, '.')) {
        ++parts;
        // An empty part catches a leading dot or two dots in a row.
        EXPECT_FALSE(part.empty());
        EXPECT_EQ(part.find_first_not_of("0123456789"), std::string::npos) << part;
    }
    EXPECT_EQ(parts, 4);
}

TEST_F(Logger, LineFormatWithAndWithoutImage) {
    const std::string log_path = dir_.file("zel.log");
    start_logger(log_path.c_str(), nullptr);
    EXPECT_TRUE(logger::is_active());

    // Not a working image, so its line gets a size but no dump file.
    const fake_image bitmap{640, 480, false, "", false, false};
    const fake_image working{3, 2, true, "pixels", false, false};
    logger::log("plain message");
    logger::log_image("with a bitmap", as_image(bitmap));
    // A working image with no dump folder is still only described by size.
    logger::log_image("with a working image, no dump folder", as_image(working));
    logger::log_image("null image", nullptr);
    // Wide text reaches the file as UTF-8.
    logger::log_w(L"wide \u00e9\u4e2d\U0001F600");
    // An empty message still gives a line: the three dashes and the space that would precede the
    // text.
    logger::log("");

    // Variables are read once: changing them later has no effect.
    setenv("NVS_LOG_FILE", dir_.file("other.log").c_str(), 1);
    logger::log("still the first file");

    const std::vector<std::string> expected = {
        k_init,
        "- - - plain message",
        "- 640 480 with a bitmap",
        "- 3 2 with a working image, no dump folder",
        "- - - null image",
        "- - - wide \xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80",
        "- - - ",
        "- - - still the first file",
    };
    // Every logged call gave exactly one line, in call order, after the start line.
    EXPECT_EQ(line_bodies(log_path), expected);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("other.log")));
}

TEST_F(Logger, NoLogFileMeansNoLogAndNoDumps) {
    const std::string dumps = dir_.file("dumps");
    std::filesystem::create_directory(dumps);
    const fake_image working{2, 2, true, "data", false, false};
    // A null name and an empty name both leave the logger inactive.
    for (const char* log_file : {static_cast<const char*>(nullptr), ""}) {
        start_logger(log_file, dumps.c_str());
        EXPECT_FALSE(logger::is_active());
        logger::log("nothing");
        logger::log_image("nothing", as_image(working));
        logger::log_w(L"nothing");
    }
    // Working images are not dumped either when there is no log.
    EXPECT_TRUE(std::filesystem::is_empty(dumps));
}

TEST_F(Logger, DumpsWorkingImagesAsNumberedFiles) {
    const std::string log_path = dir_.file("zel.log");
    const std::string dumps = dir_.file("dumps");
    std::filesystem::create_directory(dumps);
    start_logger(log_path.c_str(), dumps.c_str());

    // Nine bytes given explicitly, so the embedded NUL is kept, along with line-end and control
    // bytes that a text-mode write could change.
    const fake_image first{4, 3, true, std::string("first\0\n\r\x1a", 9), false, false};
    const fake_image bitmap{8, 6, false, "bitmap", false, false};
    const fake_image second{5, 1, true, "second", false, false};
    logger::log_image("one", as_image(first));
    logger::log_image("bitmap", as_image(bitmap));
    logger::log("no image");
    logger::log_image("two", as_image(second));

    // Dump numbers count only dumps actually written: the bitmap and the plain line take none, so
    // the second working image gets 1.bin.
    EXPECT_EQ(line_bodies(log_path), (std::vector<std::string>{
                                         k_init,
                                         "0.bin 4 3 one",
                                         "- 8 6 bitmap",
                                         "- - - no image",
                                         "1.bin 5 1 two",
                                     }));
    EXPECT_EQ(read_bytes(dumps + "/0.bin"), first.payload);  // raw bytes, no text translation
    EXPECT_EQ(read_bytes(dumps + "/1.bin"), "second");
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dumps))
        files.insert(e.path().filename().string());
    // Nothing besides the two dumps was created in the folder.
    EXPECT_EQ(files, (std::set<std::string>{"0.bin", "1.bin"}));
}

// A dump that cannot be written is reported once and switches dumping off.
TEST_F(Logger, FailedDumpStopsDumping) {
    struct row {
        const char* what;
        bool folder_exists;
        bool fail_write;
        bool throw_write;
    };
    // The three ways a dump can fail: no folder to open the file in, a stream left in a failed
    // state, and a writer that throws.
    for (const row& r : {row{"missing folder", false, false, false},
                         row{"stream failure", true, true, false},
                         row{"writer throws", true, false, true}}) {
        SCOPED_TRACE(r.what);
        // A fresh folder per row, so one row's files and log can't satisfy another row's checks.
        temp_dir dir;
        const std::string log_path = dir.file("zel.log");
        const std::string dumps = dir.file("dumps");
        if (r.folder_exists) std::filesystem::create_directory(dumps);
        start_logger(log_path.c_str(), dumps.c_str());

        const fake_image bad{7, 9, true, "x", r.fail_write, r.throw_write};
        const fake_image good{2, 2, true, "good", false, false};
        logger::log_image("first", as_image(bad));
        std::filesystem::create_directories(dumps);  // too late: dumping stays off
        logger::log_image("second", as_image(good));

        // The failure is reported on its own line before the image's line, and that image's line
        // then shows '-' for its dump.
        EXPECT_EQ(line_bodies(log_path),
                  (std::vector<std::string>{
                      k_init,
                      "- - - Can't write dump file " + dumps + "/0.bin",
                      "- 7 9 first",
                      "- 2 2 second",
                  }));
        // The good image after the failure was not dumped, since dumping stayed off.
        EXPECT_FALSE(std::filesystem::exists(dumps + "/1.bin"));
    }
}

TEST_F(Logger, UnopenableLogFileLosesLinesSilently) {
    // A directory cannot be opened as the log file.
    start_logger(dir_.path().c_str(), nullptr);
    // Active because a file name was given, even though nothing can be written to it.
    EXPECT_TRUE(logger::is_active());
    EXPECT_NO_THROW(logger::log("lost"));
    // Logging goes on once the file can be opened.
    const std::string log_path = dir_.file("later.log");
    start_logger(log_path.c_str(), nullptr);
    logger::log("kept");
    // A restart writes the start line again, so the new file begins with k_init.
    EXPECT_EQ(line_bodies(log_path), (std::vector<std::string>{k_init, "- - - kept"}));
}

TEST_F(Logger, ConcurrentLinesStayWholeAndComplete) {
    const std::string log_path = dir_.file("zel.log");
    const std::string dumps = dir_.file("dumps");
    std::filesystem::create_directory(dumps);
    start_logger(log_path.c_str(), dumps.c_str());

    constexpr int threads = 8;
    constexpr int lines_per_thread = 300;
    // Long lines make any interleaving of two writers' output show up as a malformed body.
    const std::string padding(300, 'p');
    const fake_image working{1, 1, true, "w", false, false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = 0; i < lines_per_thread; ++i) {
                const std::string msg = "t" + std::to_string(t) + " i" + std::to_string(i) + " " + padding;
                // Every tenth line is an image line, odd lines plain, and the rest wide; the wide
                // text is the ASCII message widened character by character.
                if (i % 10 == 0)
                    logger::log_image(msg, as_image(working));
                else if (i % 2)
                    logger::log(msg);
                else
                    logger::log_w(std::wstring(msg.begin(), msg.end()));
            }
        });
    }
    for (auto& th : pool) th.join();

    const std::vector<std::string> bodies = line_bodies(log_path);
    // 8 threads times 300 lines is 2400 lines, plus the start line.
    ASSERT_EQ(bodies.size(), 1u + threads * lines_per_thread);
    EXPECT_EQ(bodies[0], k_init);
    std::set<std::pair<int, int>> seen;
    std::set<int> dump_numbers;
    for (std::size_t k = 1; k < bodies.size(); ++k) {
        // "<dump> <w> <h> t<thread> i<index> <padding>"
        std::istringstream in(bodies[k]);
        std::string dump, w, h, t, i, pad, extra;
        in >> dump >> w >> h >> t >> i >> pad;
        ASSERT_FALSE(in.fail()) << bodies[k];
        // A seventh field means two lines ran together.
        ASSERT_FALSE(in >> extra) << bodies[k];
        ASSERT_EQ(pad, padding) << bodies[k];
        ASSERT_TRUE(t.size() > 1 && t[0] == 't' && i.size() > 1 && i[0] == 'i') << bodies[k];
        const int thread = std::stoi(t.substr(1)), index = std::stoi(i.substr(1));
        // A duplicate (thread, index) pair means a line was written twice.
        EXPECT_TRUE(seen.insert({thread, index}).second) << "duplicate line " << bodies[k];
        if (index % 10 == 0) {
            EXPECT_EQ(w, "1");
            EXPECT_EQ(h, "1");
            // std::stoi below reads the leading number of names such as "12.bin".
            ASSERT_TRUE(dump.size() > 4 && dump.compare(dump.size() - 4, 4, ".bin") == 0) << bodies[k];
            EXPECT_TRUE(dump_numbers.insert(std::stoi(dump)).second) << bodies[k];
        } else {
            // Non-image lines have all three leading fields absent.
            EXPECT_EQ(dump + w + h, "---") << bodies[k];
        }
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(threads * lines_per_thread));
    // Every dump got its own number, 0 upwards without gaps.
    const int dumps_made = threads * lines_per_thread / 10;
    ASSERT_EQ(dump_numbers.size(), static_cast<std::size_t>(dumps_made));
    // 240 distinct numbers whose largest is 239 can only be 0 through 239, so none was skipped.
    EXPECT_EQ(*dump_numbers.rbegin(), dumps_made - 1);
}

TEST_F(Logger, InstalledLoggerReceivesMessagesAndImages) {
    // Records every call in order, with a null image for message-only calls.
    struct recorder : logger::_logger {
        std::vector<std::pair<std::string, const zel::image::_generic_image*>>* calls;
        void log(const std::string& m, const zel::image::_generic_image* i) override {
            calls->push_back({m, i});
        }
        void log(const std::string& m) override { calls->push_back({m, nullptr}); }
    };
    std::vector<std::pair<std::string, const zel::image::_generic_image*>> calls;
    auto r = std::make_unique<recorder>();
    r->calls = &calls;
    logger::set_logger(std::move(r));
    const fake_image img;
    logger::log("a");
    logger::log_image("b", as_image(img));
    // Wide text is converted to UTF-8 before it reaches the installed logger.
    logger::log_w(L"c\u00e9");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], std::make_pair(std::string("a"), static_cast<const zel::image::_generic_image*>(nullptr)));
    // The image passed through is the same address that was logged.
    EXPECT_EQ(calls[1].second, as_image(img));
    EXPECT_EQ(calls[2].first, "c\xc3\xa9");
}

// A trace scope built and destroyed around nothing leaves its target stream empty.
TEST(TraceScope, WritesNothing) {
    std::ostringstream target;
    {
        zel::utils::_trace_scope scope(target, "transform 'crop'");
    }
    EXPECT_TRUE(target.str().empty());
}
