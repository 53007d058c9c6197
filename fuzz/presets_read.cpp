// Presets file reader, followed by a save of what it accepted.
// fuzz-link: glinmere_core
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/preset_manager.h"

namespace {

// A private folder per process: the input file and the store it saves to.
const std::string& scratch_folder() {
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string f = std::string(tmp && *tmp ? tmp : "/tmp") + "/presets-fuzz-XXXXXX";
        if (::mkdtemp(f.data()) == nullptr) std::abort();
        // The store's setting goes to a configuration file of our own.
        ::setenv("XDG_CONFIG_HOME", f.c_str(), 1);
        QPresetManager::setPresetsPath(QString::fromStdString(f + "/store.xml"));
        static std::string remove_folder;
        remove_folder = f;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove_folder, ignored);
        });
        return f;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = scratch_folder() + "/input.xml";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    // What was accepted survives a save and a load (an unknown kind is
    // written as an empty one and then dropped, as it should be).
    auto known = [](const QPresetManager& m) {
        int n = 0;
        for (const _preset_item& p : m.presets()) n += p.kind() != 0;
        return n;
    };
    QPresetManager manager;
    if (manager.readFile(QString::fromStdString(path)) && manager.save(false)) {
        QPresetManager back;
        if (!back.load() || known(back) != known(manager)) std::abort();
    }
    return 0;
}
