// The library log: one line per event in the file named by "NVS_LOG_FILE",
// optionally with dumps of working images into "NVS_DUMP_DIR". Safe to call
// from any thread; every line is written whole under one lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>

namespace zel::image {
class _generic_image;
}

namespace zel::utils::logger {

// The logger interface.
class _logger {
public:
    virtual ~_logger();
    // One line; image may be null.
    virtual void log(const std::string& message, const image::_generic_image* image) = 0;
    virtual void log(const std::string& message) = 0;
};

// Appends lines "<time>: <dump name> <width> <height> <message>" to a file,
// opening and closing it for every line. Working images logged with a line are
// dumped as "<n>.bin" into the dump folder (when one is given); a failed dump
// is reported in the log and switches dumping off.
class _logger_file : public _logger {
public:
    _logger_file(const std::string& log_file, const std::string& dump_folder);
    ~_logger_file() override;

    void log(const std::string& message, const image::_generic_image* image) override;
    void log(const std::string& message) override;

private:
    std::string dump(const image::_generic_image& image);
    void write_line(const std::string& time, const std::string& dump_name,
                    const std::string& width, const std::string& height,
                    const std::string& message);

    std::mutex mutex_;  // one line at a time; guards the dump state too
    std::string log_file_;
    std::string dump_folder_;
    int dump_count_ = 0;
};

// Write to the process-wide logger; nothing happens when none is installed.
void log(const std::string& message);
void log_image(const std::string& message, const image::_generic_image* image);
void log_w(const std::wstring& message);  // converted to UTF-8 first

// The start-up step of the logger: reads "NVS_LOG_FILE" and "NVS_DUMP_DIR";
// when the log file path is not empty, installs a new _logger_file in place
// of any previous logger and logs "Initializing ZEL library version <v>".
// Called by zel::initialize; tests call it again after changing the
// variables.
void start_from_environment();

// Installs a logger in place of the current one (which is deleted); null
// removes logging. Waits for lines being written by other threads.
void set_logger(std::unique_ptr<_logger> logger);

// Whether a logger is installed.
bool is_active();

// What the logger needs to know about images. The image model supplies these
// (set_image_hooks) since the logger itself cannot see the image classes.
// Until they are set, a line with an image shows "-" as width and height and
// no image is dumped.
struct _image_hooks {
    // Width and height of any library image.
    void (*size)(const image::_generic_image& image, std::int64_t& width,
                 std::int64_t& height) = nullptr;
    // True for a working image (zel::image::_internal_image).
    bool (*is_working_image)(const image::_generic_image& image) = nullptr;
    // Writes a working image to out in the working-image stream form. Failure
    // shows as a failed stream or as an exception.
    void (*write_working_image)(const image::_generic_image& image, std::ostream& out) = nullptr;
};
void set_image_hooks(const _image_hooks& hooks);

}  // namespace zel::utils::logger

namespace zel::utils {

// A scope marker placed around an operation (for example "transform 'crop'"
// on std::clog). It keeps its target and records and writes nothing.
class _trace_scope {
public:
    _trace_scope(std::ostream& target, const std::string& text);
    _trace_scope(const _trace_scope&) = delete;
    _trace_scope& operator=(const _trace_scope&) = delete;
    ~_trace_scope();

private:
    std::ostringstream stream_;
    std::string text_;
    int counter_ = 0;
    std::ostream& target_;
};

}  // namespace zel::utils
