// A scratch folder per test (mkdtemp), removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zel_test {

// A uniquely named scratch folder under the system temp directory. Copying and assignment are
// deleted so that exactly one destructor removes the folder.
class temp_dir {
public:
    // mkdtemp replaces the trailing XXXXXX in place, which is why the template is a mutable string
    // passed through data(). On failure it throws before path_ is set.
    temp_dir() {
        std::string templ = (std::filesystem::temp_directory_path() / "zeliotest_XXXXXX").string();
        if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
    }
    // Owner permissions are added first so that remove_all can enter folders a test made
    // unreadable. Both calls take an error_code, so the destructor does not throw.
    ~temp_dir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // The names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::filesystem::path path_;
};

// Creates or truncates the file and writes the bytes unchanged in binary mode.
inline void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Reads the whole file in binary mode. A file that cannot be opened gives an empty string.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zel_test
