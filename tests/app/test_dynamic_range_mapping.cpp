// Dynamic range mapping: the mode table, the history record of a fixed mode
// and the Highlights Priority operation.
#include <gtest/gtest.h>

#include <zel/config_params.h>

#include "core/dynamic_range_mapping.h"

// The table holds exactly four modes in this order, and only the last one, Highlights Priority,
// has the built-in recipe flag set.
TEST(DynamicRangeMapping, TableOfModesWithTheirBuiltInRecipeFlags) {
    ASSERT_EQ(dynamic_range_mapping_modes.size(), 4u);
    const char* names[] = {"Dynamic Range Mapping Fast", "Dynamic Range Mapping Optimal",
                           "Dynamic Range Mapping Quality", "Dynamic Range Mapping Highlights Priority"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(dynamic_range_mapping_modes[i].name, QString::fromLatin1(names[i]));
        EXPECT_EQ(dynamic_range_mapping_modes[i].builtin_recipe, i == 3);
    }
}

// Modes 1 to 3 each give one transformation name and one operation type. Modes 0, 4 and -1 lie
// outside the table and give an empty name and type 0. In every case the record has no parameters,
// and its operation entry holds exactly one step with the record's name.
TEST(DynamicRangeMapping, RecordOfAModeNamesItsTransformationAndType) {
    const struct {
        int mode;
        const char* name;
        int type;
    } cases[] = {{1, "wand-contrast", 30}, {2, "3wand-contrast", 31}, {3, "3wand-shl", 32},
                 {0, "", 0},               {4, "", 0},                {-1, "", 0}};
    for (const auto& c : cases) {
        const dynamicRangeMappingOperation record(c.mode);
        EXPECT_EQ(record.get_name(), c.name) << c.mode;
        EXPECT_EQ(record.operation_type(), c.type) << c.mode;
        EXPECT_EQ(record.get_params().size(), 0u) << c.mode;
        const _operation_ui entry = record.to_operation_ui();
        EXPECT_EQ(entry.get_type(), c.type);
        ASSERT_EQ(entry.get_operations().size(), 1);
        EXPECT_EQ(entry.get_operations().first().get_name(), c.name);
    }
}

// The default grey brightness is stored as text with ten decimal digits under the single parameter
// key.
TEST(DynamicRangeMapping, HighlightsPriorityCarriesItsGreyBrightnessInTenDigits) {
    const _operation_ui op = automatic_tone_mapping_operation(automatic_tone_mapping_default_Bavg);
    EXPECT_EQ(op.get_type(), 36);
    EXPECT_EQ(op.get_name(), "Automatic Dynamic Range Mapping");
    EXPECT_EQ(op.get_caption(), "Dynamic Range Mapping Highlights Priority");
    ASSERT_EQ(op.get_operations().size(), 1);
    const _operation_lib step = op.get_operations().first();
    EXPECT_EQ(step.get_name(), "wand-highlights");
    EXPECT_EQ(step.get_params().size(), 1u);
    EXPECT_EQ(step.get_params().get("wand-highlights.Bavg"), L"0.2549470067");
    // A float passed in reads back unchanged through get_float, so 0.5 survives the text form.
    EXPECT_FLOAT_EQ(automatic_tone_mapping_operation(0.5f).get_operations().first().get_params().get_float(
                        "wand-highlights.Bavg"),
                    0.5f);
}
