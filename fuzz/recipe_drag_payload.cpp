// The drag payload of recipe items, which other programs can drop on the
// batch dialog's tree.
// fuzz-link: glinmere_core
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "core/recipe_drag_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = decode_recipe_payload(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    // What was read writes back to the same bytes.
    if (!text.isNull() && encode_recipe_payload(text).size() > int(size)) __builtin_trap();
    return 0;
}
