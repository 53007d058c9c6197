// "color-equalizer": scales the chroma by a gain that depends on the hue (six sectors).
// Its kernel is not part of the library yet, so apply refuses to run; the
// self-description is complete.
#include <zel/utils/mformat.h>

#include "transform/framework/catalogue.h"
#include "transform/framework/framework.h"

namespace zel::transformation {

using namespace framework;

namespace {
constexpr const char* NAME = "color-equalizer";
}

_config_node _colorequalizer::describe() const {
    _config_node node = make_node(NAME, "Chroma transformation");
    static const char* const descriptions[6] = {
        "gain of red (gain > 0)",  "gain of yellow (gain > 0)", "gain of green (gain > 0)",
        "gain of cyan (gain > 0)", "gain of blue (gain > 0)",   "gain of magenta (gain > 0)"};
    for (int i = 0; i < 6; ++i) {
        const std::string name = (utils::mformat("gain{0}") % i).str();
        declare_float(node, name, descriptions[i], 1.0f);
    }
    return node;
}

void _colorequalizer::apply(image::_internal_image*, const _config_params&,
                            _task_controller*) const {
    raise_not_built(ZEL_HERE, NAME);
}

}  // namespace zel::transformation
