// The payload record exchanged between the codec and the Qor container.
#include <gtest/gtest.h>

#include <string>

#include <zel/iQor/compressed_data.h>

using namespace zel::iQor;

TEST(CompressedData, CopiesKeepEveryByte) {
    // The explicit length of 6 keeps the embedded NULs, so the checks below would catch a copy
    // that stops at the first zero byte.
    const std::string raw("a\0b\0\0c", 6);
    _compressed_data d;
    EXPECT_TRUE(d.tiles.empty());
    EXPECT_TRUE(d.background.miniature.empty());
    d.header.width = 30;
    d.header.height = 31;
    d.header.precision = 0.5f;
    d.background.miniature = raw;
    // Twice the six-byte string, so a copy must keep all 12 bytes, interior NULs included.
    d.background.codelen_B = raw + raw;
    d.tiles.push_back({30, 31, raw});
    d.tiles.push_back({10, 11, std::string(9, '\0')});

    _compressed_data copy(d);
    _compressed_data assigned;
    assigned = d;
    // Runs the same checks on both the copy-constructed and the copy-assigned record, so each copy
    // path is checked field by field.
    for (const _compressed_data* c : {&copy, &assigned}) {
        EXPECT_EQ(c->background.miniature.size(), 6u);
        EXPECT_EQ(c->background.miniature, raw);
        EXPECT_EQ(c->background.codelen_B.size(), 12u);
        ASSERT_EQ(c->tiles.size(), 2u);
        EXPECT_EQ(c->tiles[0].bytes, raw);
        EXPECT_EQ(c->tiles[1].bytes.size(), 9u);
        EXPECT_EQ(c->tiles[1].width, 10);
        EXPECT_EQ(c->header.precision, 0.5f);
    }
    // Deep copies: changing the original leaves the copy alone.
    d.tiles[0].bytes[0] = 'z';
    EXPECT_EQ(copy.tiles[0].bytes, raw);
}
