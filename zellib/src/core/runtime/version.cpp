#include "core/runtime/version.h"

namespace zel {

namespace {
// Four dot-separated decimal numbers: major, minor, release, build.
constexpr const char* k_version = "1.0.0.0";
}  // namespace

std::string get_version() { return k_version; }

}  // namespace zel
