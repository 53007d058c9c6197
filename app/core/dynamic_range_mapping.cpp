/*
 * Builds the history records of dynamic range mapping. A fixed mode becomes its library step with
 * an empty parameter set, wrapped under the mode's operation type. Highlights Priority becomes a
 * one-step operation that carries the picked brightness.
 */
#include "core/dynamic_range_mapping.h"

#include "core/merge_hdr_operation.h"

namespace {

// Modes 1 to 3 map to their history types; every other value, 0 and 4 included, gives type 0.
int type_of_mode(int mode) {
    switch (mode) {
    case 1: return 30;
    case 2: return 31;
    case 3: return 32;
    default: return 0;
    }
}

constexpr int kAutomaticToneMapping = 36;

}  // namespace

const std::array<dynamic_range_mapping_mode, 4> dynamic_range_mapping_modes{{
    {QStringLiteral("Dynamic Range Mapping Fast"), false},
    {QStringLiteral("Dynamic Range Mapping Optimal"), false},
    {QStringLiteral("Dynamic Range Mapping Quality"), false},
    {QStringLiteral("Dynamic Range Mapping Highlights Priority"), true},
}};

dynamicRangeMappingOperation::dynamicRangeMappingOperation(const int& mode)
    : _operation_lib(mergeHDROperation::mappingTransformation(mode), zel::_config_params()),
      type_(type_of_mode(mode)) {}

dynamicRangeMappingOperation::~dynamicRangeMappingOperation() = default;

_operation_ui dynamicRangeMappingOperation::to_operation_ui() const {
    return _operation_ui(_operation_lib(*this), type_);
}

// The caption reuses the last entry of the mode table, so renaming Highlights Priority there also
// renames this operation.
_operation_ui automatic_tone_mapping_operation(float Bavg) {
    _operation_ui operation(kAutomaticToneMapping);
    operation.set_caption(dynamic_range_mapping_modes[3].name);
    zel::_config_params params;
    params.set_float("wand-highlights.Bavg", Bavg);
    operation.append_operation(_operation_lib("wand-highlights", params));
    return operation;
}
