// Helpers for tests that check the library log through a real log file.
#pragma once

#include <zel/utils/logger.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace zel_test {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents.
class temp_dir {
public:
    temp_dir() {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/zel_log_XXXXXX";
        if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    ~temp_dir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Sets (or, for null, unsets) the logger's environment and starts the logger
// from it, as library start-up does.
inline void start_logger(const char* log_file, const char* dump_dir) {
    zel::utils::logger::set_logger(nullptr);
    if (log_file) setenv("NVS_LOG_FILE", log_file, 1); else unsetenv("NVS_LOG_FILE");
    if (dump_dir) setenv("NVS_DUMP_DIR", dump_dir, 1); else unsetenv("NVS_DUMP_DIR");
    zel::utils::logger::start_from_environment();
}

// Splits a log line into the time text and the rest after ": "; the time must
// have the 24-character ctime form "Www Mmm dd hh:mm:ss yyyy".
inline bool split_line(const std::string& line, std::string& rest) {
    static const std::string days = "MonTueWedThuFriSatSun";
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    auto one_of = [](const std::string& names, const std::string& word) {
        for (std::size_t i = 0; i + 3 <= names.size(); i += 3)
            if (names.compare(i, 3, word) == 0) return true;
        return false;
    };
    auto digit = [&](std::size_t i) { return line[i] >= '0' && line[i] <= '9'; };
    if (line.size() < 26 || line.compare(24, 2, ": ") != 0) return false;
    if (!one_of(days, line.substr(0, 3)) || line[3] != ' ') return false;
    if (!one_of(months, line.substr(4, 3)) || line[7] != ' ') return false;
    if (!(line[8] == ' ' || digit(8)) || !digit(9) || line[10] != ' ') return false;
    for (std::size_t i : {11, 12, 14, 15, 17, 18, 20, 21, 22, 23})
        if (!digit(i)) return false;
    if (line[13] != ':' || line[16] != ':' || line[19] != ' ') return false;
    rest = line.substr(26);
    return true;
}

// The part of each line after the time, failing the test on a line without
// the time form.
inline std::vector<std::string> line_bodies(const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& line : read_lines(path)) {
        std::string rest;
        if (!split_line(line, rest)) {
            out.push_back("<bad line> " + line);
            continue;
        }
        out.push_back(rest);
    }
    return out;
}

}  // namespace zel_test
