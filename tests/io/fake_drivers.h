// Stand-in format drivers for the registry and entry-point tests. A fake
// reader accepts a stream that starts with its magic text; a fake writer
// writes a header and a body whose size and failure the test chooses.
#pragma once

#include <zel/common_driver/common_driver.h>
#include <zel/config_node.h>
#include <zel/config_params.h>
#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/io/basic_types.h>
#include <zel/io/io_itf.h>
#include <zel/task_controller.h>
#include <zel/utils/logger.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace zel_test {

// What the fakes saw, for the tests to inspect.
struct fake_record {
    // One entry per open() call, across all fakes, in call order.
    std::vector<std::string> tried;            // readers asked to open, in order
    // Recorded before the fake reads anything, so a test can see whether the stream was rewound
    // between readers.
    std::vector<std::streampos> start_pos;     // stream position each was given
    std::vector<bool> start_good;              // stream state each was given
    zel::_config_params input_options;
    zel::_config_params output_options;
    bool original = false;
    std::vector<float> progress;
    // Assigns a default-constructed record, which clears every field.
    void reset() { *this = fake_record{}; }
};
// A single record shared by every fake and every test in the process. Tests call reset() so
// earlier tests leave nothing behind.
inline fake_record& record() {
    static fake_record r;
    return r;
}

// How a fake reader refuses a stream that lacks its magic.
enum class refusal { runtime, bad_alloc, std_exception, non_std };

class fake_input_file : public zel::io::_input_file_itf {
public:
    fake_input_file(std::string key, int width, int height) : key_(std::move(key)), w_(width), h_(height) {}
    std::string format_key() const override { return key_; }
    void apply_options(const zel::_config_params& options) override { record().input_options = options; }
    // Reports progress 0.5 then 1.0. The image has B0 1.0 and 0.25 at B(0, 0) as a marker that it
    // came from this fake.
    std::unique_ptr<zel::image::_generic_image> create_image(zel::_task_controller& controller) override {
        controller.set_progress(0.5f);
        auto image = std::make_unique<zel::image::_internal_image>(
            std::make_unique<zel::image::_internal_image_meta>(w_, h_, 1.0f));
        image->get_channel_B()[0][0] = 0.25f;
        controller.set_progress(1.0f);
        return image;
    }
    std::unique_ptr<zel::image::_generic_image_meta> create_meta() override {
        return std::make_unique<zel::image::_internal_image_meta>(w_, h_, 1.0f);
    }

private:
    std::string key_;
    int w_, h_;
};

class fake_input_factory : public zel::io::_input_factory_itf, public zel::common_driver::_common_subdriver {
public:
    fake_input_factory(std::string name, std::string magic, std::set<std::string> aliases = {},
                       refusal how = refusal::runtime)
        : name_(std::move(name)), magic_(std::move(magic)), aliases_(std::move(aliases)), how_(how) {}

    zel::_config_node describe() const override {
        zel::_config_node node(name_, "fake reader " + name_, aliases_);
        node.register_bool("flag", "a fake option", false);
        return node;
    }

    // Position and state are recorded first. The magic is then read, and a match is followed by
    // two single bytes for width and height, so sides run from 0 to 255.
    std::unique_ptr<zel::io::_input_file_itf> open(std::istream& in) const override {
        record().tried.push_back(name_);
        record().start_good.push_back(in.good());
        record().start_pos.push_back(in.tellg());
        std::string head(magic_.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        // good() after the read means all the magic bytes were there. A short stream is refused
        // like a wrong magic.
        if (in.good() && head == magic_) {
            // Width and height follow as two bytes.
            zel::io::basic_types::_reader_le r(in);
            const int w = r.read_uint8();
            const int h = r.read_uint8();
            return std::make_unique<fake_input_file>(name_, w, h);
        }
        // `how_` picks the kind of failure the caller receives: a library runtime error,
        // std::bad_alloc, a standard exception, or an int.
        switch (how_) {
        case refusal::runtime: zel::raise_runtime_error(ZEL_HERE, "not a fake file");
        case refusal::bad_alloc: throw std::bad_alloc();
        case refusal::std_exception: throw std::out_of_range("fake out of range");
        case refusal::non_std: throw 42;
        }
        return nullptr;
    }

private:
    std::string name_, magic_;
    std::set<std::string> aliases_;
    refusal how_;
};

// The body a fake writer produces.
struct write_plan {
    // Header aside, the number of 'x' bytes the writer emits.
    std::size_t bytes = 16;                // body bytes after the header
    // Checked only before each 4096-byte chunk and once at the end, so failure comes at the first
    // chunk boundary at or past this count.
    std::size_t throw_after = SIZE_MAX;    // throw once this many body bytes are written
    // Receives the running body byte count after each chunk.
    std::function<void(std::size_t)> on_chunk;  // called after each 4 KiB chunk
};
// Shared like record(), so tests must set it back themselves.
inline write_plan& plan() {
    static write_plan p;
    return p;
}

class fake_output_file : public zel::io::_output_file_itf {
public:
    explicit fake_output_file(std::string key) : key_(std::move(key)) {}
    std::string format_key() const override { return key_; }
    void apply_options(const zel::_config_params& options) override {
        record().output_options = options;
        // Only the literal value "bad" raises an error. A missing "level" is read as "1".
        if (options.get_or("level", L"1") == L"bad") zel::raise_bad_argument(ZEL_HERE, "fake level is bad");
    }
    void write(const zel::image::_generic_image& image, std::ostream* out, zel::io::conversion_context,
               zel::_task_controller* controller) override {
        // The header is "FAKE" followed by width and height as big-endian 32-bit integers.
        zel::io::basic_types::_writer_be w(*out);
        w.write_int8_array("FAKE", 4);
        w.write_int32(image.get_meta().get_width()).write_int32(image.get_meta().get_height());
        // A copy, so changes made to plan() from on_chunk do not alter this write.
        const write_plan p = plan();
        std::vector<char> chunk(4096, 'x');
        std::size_t done = 0;
        // For example, with bytes 10000 and throw_after 5000, chunks end at 4096 and 8192, and the
        // check before the third chunk raises after 8192 body bytes.
        while (done < p.bytes) {
            if (done >= p.throw_after) zel::raise_runtime_error(ZEL_HERE, "fake writer failed");
            const std::size_t n = std::min(chunk.size(), p.bytes - done);
            w.write_int8_array(chunk.data(), n);
            done += n;
            if (p.on_chunk) p.on_chunk(done);
        }
        // Covers a limit reached exactly as the body ends, or a limit of 0 with an empty body.
        if (done >= p.throw_after) zel::raise_runtime_error(ZEL_HERE, "fake writer failed");
        // Dereferenced without a check, so callers must pass a controller.
        controller->set_progress(1.0f);
    }

private:
    std::string key_;
};

class fake_output_factory : public zel::io::_output_factory_itf, public zel::common_driver::_common_subdriver {
public:
    fake_output_factory(std::string name, std::set<std::string> aliases = {})
        : name_(std::move(name)), aliases_(std::move(aliases)) {}
    zel::_config_node describe() const override {
        zel::_config_node node(name_, "fake writer " + name_, aliases_);
        node.register_int("level", "a fake option", 1);
        return node;
    }
    std::unique_ptr<zel::io::_output_file_itf> create(const zel::image::_generic_image_meta*,
                                                      bool original) const override {
        // Keeps the `original` flag so tests can see what the entry point passed.
        record().original = original;
        return std::make_unique<fake_output_file>(name_);
    }

private:
    std::string name_;
    std::set<std::string> aliases_;
};

// Collects log lines.
class capture_logger : public zel::utils::logger::_logger {
public:
    // Does not own the vector, which must outlive the logger.
    explicit capture_logger(std::vector<std::string>* lines) : lines_(lines) {}
    void log(const std::string& message, const zel::image::_generic_image*) override { lines_->push_back(message); }
    void log(const std::string& message) override { lines_->push_back(message); }

private:
    std::vector<std::string>* lines_;
};

// Records progress reports.
class recording_controller : public zel::_task_controller {
public:
    // Every value is kept in order, repeats included.
    void set_progress(float f) override { reports.push_back(f); }
    std::vector<float> reports;
};

}  // namespace zel_test
