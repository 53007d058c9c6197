// Dynamic range mapping: the four modes with their built-in-recipe flags, the
// history record of a fixed mode applied by a merge, and the operation of the
// Highlights Priority mode, which maps a picked brightness to 18% grey.
#pragma once

#include <QString>

#include <array>

#include "core/operation.h"

// One entry of the mode table.
struct dynamic_range_mapping_mode {
    QString name;
    // Offered by the recipe menu as a built-in recipe.
    bool builtin_recipe;
};

// Fast, Optimal, Quality and Highlights Priority, by 0-based index.
extern const std::array<dynamic_range_mapping_mode, 4> dynamic_range_mapping_modes;

// The step of a fixed mode (1 Fast "wand-contrast", 2 Optimal
// "3wand-contrast", 3 Quality "3wand-shl") with an empty parameter set, and
// the operation type that wraps it in the history (30, 31, 32). Any other
// mode has an empty name and type 0 ("None").
class dynamicRangeMappingOperation : public _operation_lib {
public:
    explicit dynamicRangeMappingOperation(const int& mode);
    ~dynamicRangeMappingOperation() override;

    int operation_type() const { return type_; }
    // The history entry: this step under its type.
    _operation_ui to_operation_ui() const;

private:
    int type_;
};

// The Highlights Priority mapping ("Automatic Dynamic Range Mapping", type
// 36): one "wand-highlights" step with "wand-highlights.Bavg" = Bavg.
_operation_ui automatic_tone_mapping_operation(float Bavg);

// The brightness taken as 18% grey until a point is picked.
constexpr float automatic_tone_mapping_default_Bavg = 0.2549470067f;
