// Recipe file reader and the translation of what it read.
// fuzz-link: glinmere_core
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "core/recipe_file.h"
#include "core/recipe_translation.h"

namespace {

// One scratch file per process, in a private folder.
const std::string& scratch_path() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/recipe-fuzz-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) std::abort();
        static std::string remove_file, remove_folder;
        remove_folder = folder;
        remove_file = folder + "/input.recipe";
        std::atexit([] {
            ::unlink(remove_file.c_str());
            ::rmdir(remove_folder.c_str());
        });
        return remove_file;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratch_path();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    const _recipe_file recipe = _recipe_file::read(QString::fromStdString(path));
    try {
        const auto entries = translate_recipe(recipe);
        (void)entries;
    } catch (const std::runtime_error&) {
    }
    return 0;
}
