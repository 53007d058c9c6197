// The 14 format drivers as the library registers them: order, key, aliases,
// description and every declared option (type code, default, description).
// The option texts are what users read and what translations key on, so
// they are held here word for word.
#include <gtest/gtest.h>
#include <zel/zel.h>

#include <set>
#include <string>
#include <vector>

namespace {

using zel::_config_node;

// One expected option of a driver. The type is compared with the declared parameter's type code,
// and the default is kept as a wide string because the declared default is compared as text.
struct option_row {
    const char* name;
    int type;
    const wchar_t* default_value;
    const char* description;
};

// One expected driver. The kind selects which subdriver pool is checked. Aliases are a set, so
// their order does not matter.
struct driver_row {
    const char* kind;  // "input_driver" or "output_driver"
    const char* key;
    std::set<std::string> aliases;
    const char* description;
    std::vector<option_row> options;
};

// Short names for the config node's type codes, so that each option row fits on a line.
constexpr int TEXT = _config_node::TYPE_STRING;
constexpr int FLOAT = _config_node::TYPE_FLOAT;
constexpr int INT = _config_node::TYPE_INT;
constexpr int BOOL = _config_node::TYPE_BOOL;

// Pool names. The test tells kinds apart by string content, not by pointer.
const char* const IN = "input_driver";
const char* const OUT = "output_driver";

// In registration order.
const std::vector<driver_row>& driver_table() {
    // Built once, on the first call. Only the order within each kind has to match registration,
    // because the test splits the rows by kind before walking each pool. That gives 8 input
    // drivers and 6 output drivers.
    static const std::vector<driver_row> table = {
        {IN, "qor", {}, "ZEL Int. Inc. sQor-0.4 input driver", {}},
        {OUT, "qor", {}, "ZEL Int. Inc. iQor-0.4 output driver",
         {{"precision", FLOAT, L"1",
           "Colorimetric precision of color vector quantization, MacAdam scale, "
           "0.01 <= precision <= 10.0"}}},
        {IN, "bmp", {}, "24/32-bit Windows BMP input driver", {}},
        {OUT, "bmp", {}, "24/32-bit Windows BMP output driver",
         {{"profile", TEXT, L"", "Name of file holding ICC profile"},
          {"bits", INT, L"24", "BMP bit depth, 24 or 32"}}},
        {IN, "bin", {}, "Input driver for internal image dump", {}},
        {IN, "jpeg", {"jpg"}, "IJG JPEG input driver",
         {{"noprofile", BOOL, L"false", "Ignore embedded ICC profile"}}},
        {OUT, "jpeg", {"jpg"}, "IJG JPEG output driver, also handles 'jpg' extension",
         {{"quality", INT, L"75", "Quality, 0..100"},
          {"progressive", BOOL, L"false", "write progressive JPEG"},
          {"optimize", BOOL, L"false", "Do Huffman tables optimization (slow)"},
          {"profile", TEXT, L"", "Name of file holding ICC profile"}}},
        {OUT, "meta", {}, "Image metadata dumper", {}},
        {IN, "exr", {}, "OpenEXR input driver", {}},
        {OUT, "exr", {}, "OpenEXR output driver",
         {{"compression", TEXT, L"zip",
           "Compression type -  no, rle, zips, zip, piz, pxr24, b44, b44a"}}},
        {IN, "pic", {"hdr"}, "RADIANCE .pic/.hdr input driver",
         {{"srgb", BOOL, L"true", "assume RGB data is sRGB"}}},
        {IN, "raw", {}, "Camera raw data input, LibRaw based",
         {{"shot", INT, L"0", "Select specific shot from raw file, started from 0"},
          {"camwb", BOOL, L"false", "Use camera white balance"},
          {"libraw", BOOL, L"true", "Use standard libraw processing, NVS otherwise"}}},
        {IN, "tiff", {"tif"}, "TIFF32 input driver", {}},
        {OUT, "tiff", {"tif"}, "TIFF32 output driver",
         {{"type", TEXT, L"float", "RGB sample type, one of 8bit, 16bit, float"},
          {"profile", TEXT, L"",
           "Name of file holding ICC profile, for 8 or 16 bit/channel images"}}},
    };
    return table;
}

class DriverTable : public testing::Test {
protected:
    // The pools are emptied before the drivers are registered, so the pool sizes and order checked
    // below come from this registration alone.
    static void SetUpTestSuite() {
        zel::initialize();
        zel::common_driver::destroy_subdriver_pools();
        zel::io::register_io_drivers();
    }
    // Leaves the pools empty for the suites that run later in the same process.
    static void TearDownTestSuite() { zel::common_driver::destroy_subdriver_pools(); }
};

TEST_F(DriverTable, EveryDriverDeclaresItsOptionsWordForWord) {
    // Index 0 holds the input rows and index 1 the output rows, each kept in table order.
    std::vector<const driver_row*> rows_of[2];
    for (const driver_row& row : driver_table())
        rows_of[std::string(row.kind) == IN ? 0 : 1].push_back(&row);
    // If a row is added to or dropped from the table without updating this count, the test stops
    // here.
    ASSERT_EQ(rows_of[0].size() + rows_of[1].size(), 14u);

    for (int k = 0; k < 2; ++k) {
        const char* kind = k == 0 ? IN : OUT;
        // The pool is walked in step with the rows, so the pool's iteration order must be the
        // registration order.
        const auto& pool = zel::common_driver::get_subdriver_pool(kind);
        // Equal sizes ensure that the entry iterator never passes the end of the pool in the loop
        // below.
        ASSERT_EQ(pool.size(), rows_of[k].size()) << kind;
        auto entry = pool.begin();
        for (const driver_row* row : rows_of[k]) {
            SCOPED_TRACE(std::string(kind) + " " + row->key);
            // The key is checked twice: as the pool entry's name and as the name in the driver's
            // own description node.
            const _config_node node = entry->subdriver->describe();
            EXPECT_EQ(entry->name, row->key);
            EXPECT_EQ(node.get_name(), row->key);
            EXPECT_EQ(node.get_aliases(), row->aliases);
            EXPECT_EQ(node.get_description(), row->description);
            const auto& declared = node.get_parameters();
            // The equal count, together with finding each expected name, rules out both extra and
            // missing options. For example, the BMP output driver must declare exactly "profile"
            // and "bits".
            EXPECT_EQ(declared.size(), row->options.size());
            for (const option_row& option : row->options) {
                SCOPED_TRACE(option.name);
                const auto found = declared.find(option.name);
                // A missing option ends the whole test, because ASSERT returns from the test body.
                ASSERT_NE(found, declared.end());
                EXPECT_EQ(found->second.type, option.type);
                // Defaults are compared as text, for example L"75" for JPEG quality or L"" for a
                // profile.
                EXPECT_EQ(found->second.default_value, option.default_value);
                EXPECT_EQ(found->second.description, option.description);
            }
            ++entry;
        }
    }
}

}  // namespace
