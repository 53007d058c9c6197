// The version file that the update check reads from the network, and the
// comparison of the version it names with the application's.
// fuzz-link: glinmere_core
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "core/update_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The check reads at most 64 KiB of an answer.
    if (size > 64 * 1024) return 0;
    const update_version_answer answer =
        read_update_version(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    if (answer.readable != answer.error.isEmpty()) __builtin_trap();
    // A version is never newer than itself.
    if (is_newer_version(answer.version, answer.version)) __builtin_trap();
    is_newer_version(QStringLiteral("2.15.0.0"), answer.version);
    return 0;
}
