#include "core/runtime/version.h"

#include <zel/utils/charconv.h>
#include <zel/utils/logger.h>
#include <zel/utils/mformat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <shared_mutex>
#include <utility>

namespace zel::utils::logger {

namespace {

// The process-wide logger. Writers share the lock; replacing the logger takes
// it exclusively, so a logger is never deleted under a line being written.
std::shared_mutex& logger_mutex() {
    static std::shared_mutex m;
    return m;
}

_logger*& logger_slot() {
    static _logger* logger = nullptr;
    return logger;
}

std::mutex& hooks_mutex() {
    static std::mutex m;
    return m;
}

_image_hooks& hooks_slot() {
    static _image_hooks hooks;
    return hooks;
}

_image_hooks current_hooks() {
    std::lock_guard<std::mutex> lock(hooks_mutex());
    return hooks_slot();
}

// The local time in the 24-character ctime form ("Wed Jun 30 21:49:08 1993"),
// without its newline. ctime_r always uses English names, whatever the locale.
std::string time_text() {
    const std::time_t now = std::time(nullptr);
    char buffer[64] = {};
    if (!ctime_r(&now, buffer)) return std::string();
    std::string out;
    for (const char* p = buffer; *p; ++p)
        if (std::isprint(static_cast<unsigned char>(*p))) out += *p;
    return out;
}

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

_logger::~_logger() = default;

_logger_file::_logger_file(const std::string& log_file, const std::string& dump_folder)
    : log_file_(log_file), dump_folder_(dump_folder) {}

_logger_file::~_logger_file() = default;

void _logger_file::log(const std::string& message) { log(message, nullptr); }

void _logger_file::log(const std::string& message, const image::_generic_image* image) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string time = time_text();
    std::string dump_name = "-";
    std::string width = "-";
    std::string height = "-";
    if (image) {
        dump_name = dump(*image);
        const _image_hooks hooks = current_hooks();
        if (hooks.size) {
            std::int64_t w = 0, h = 0;
            hooks.size(*image, w, h);
            width = (mformat("{0}") % w).str();
            height = (mformat("{0}") % h).str();
        }
    }
    write_line(time, dump_name, width, height, message);
}

// Dumps a working image into the dump folder; returns the dump file's name,
// or "-" when nothing was dumped. Called under the line lock.
std::string _logger_file::dump(const image::_generic_image& image) {
    if (dump_folder_.empty()) return "-";
    const _image_hooks hooks = current_hooks();
    if (!hooks.is_working_image || !hooks.write_working_image || !hooks.is_working_image(image))
        return "-";

    const std::string name = (mformat("{0}.bin") % dump_count_).str();
    ++dump_count_;  // numbers are never reused, even after a failed write
    const std::string path = (mformat("{0}/{1}") % dump_folder_ % name).str();

    bool ok = false;
    try {
        std::ofstream out(path, std::ios::binary | std::ios::out | std::ios::trunc);
        if (out) {
            hooks.write_working_image(image, out);
            out.close();
            ok = !out.fail();
        }
    } catch (const std::exception&) {
        ok = false;
    }
    if (ok) return name;

    // Switch dumping off for the rest of the process and say why.
    dump_folder_.clear();
    write_line(time_text(), "-", "-", "-",
               (mformat(translate("zel_core", "Can''t write dump file {0}")) % path).str());
    return "-";
}

void _logger_file::write_line(const std::string& time, const std::string& dump_name,
                              const std::string& width, const std::string& height,
                              const std::string& message) {
    std::string line =
        (mformat("{0}: {1} {2} {3} {4}") % time % dump_name % width % height % message).str();
    line += '\n';
    // Opened and closed for every line, in append mode, so that other
    // processes may read (or append to) the file meanwhile. A file that cannot
    // be opened loses the line.
    std::FILE* f = std::fopen(log_file_.c_str(), "a");
    if (!f) return;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
}

void log(const std::string& message) {
    std::shared_lock<std::shared_mutex> lock(logger_mutex());
    if (_logger* l = logger_slot()) l->log(message);
}

void log_image(const std::string& message, const image::_generic_image* image) {
    std::shared_lock<std::shared_mutex> lock(logger_mutex());
    if (_logger* l = logger_slot()) l->log(message, image);
}

void log_w(const std::wstring& message) {
    const std::string text = wstring_to_utf8(message);
    log(text);
}

void set_logger(std::unique_ptr<_logger> logger) {
    _logger* old = nullptr;
    {
        std::unique_lock<std::shared_mutex> lock(logger_mutex());
        old = logger_slot();
        logger_slot() = logger.release();
    }
    delete old;
}

bool is_active() {
    std::shared_lock<std::shared_mutex> lock(logger_mutex());
    return logger_slot() != nullptr;
}

void start_from_environment() {
    const std::string log_file = env_text("NVS_LOG_FILE");
    const std::string dump_folder = env_text("NVS_DUMP_DIR");
    if (!log_file.empty()) set_logger(std::make_unique<_logger_file>(log_file, dump_folder));
    log((mformat(translate("zel_core", "Initializing ZEL library version {0}")) % get_version())
            .str());
}

void set_image_hooks(const _image_hooks& hooks) {
    std::lock_guard<std::mutex> lock(hooks_mutex());
    hooks_slot() = hooks;
}

}  // namespace zel::utils::logger

namespace zel::utils {

_trace_scope::_trace_scope(std::ostream& target, const std::string& /*text*/) : target_(target) {}

_trace_scope::~_trace_scope() = default;

}  // namespace zel::utils
