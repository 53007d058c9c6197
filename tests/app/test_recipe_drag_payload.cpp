// The drag payload of recipe items: its bytes, and payloads from elsewhere
// that hold no string.
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

#include "core/recipe_drag_payload.h"

namespace {

TEST(RecipeDragPayload, Bytes) {
    const QByteArray expected = QByteArray::fromHex("0000000A0061002E007200630070");
    EXPECT_EQ(encode_recipe_payload(QStringLiteral("a.rcp")), expected);
    EXPECT_EQ(decode_recipe_payload(expected), QStringLiteral("a.rcp"));
    EXPECT_EQ(encode_recipe_payload(QString()), QByteArray::fromHex("FFFFFFFF"));
    EXPECT_TRUE(decode_recipe_payload(QByteArray::fromHex("FFFFFFFF")).isNull());
    EXPECT_EQ(decode_recipe_payload(encode_recipe_payload(QStringLiteral("/фото/ü.jpg"))),
              QStringLiteral("/фото/ü.jpg"));

    std::unique_ptr<QMimeData> data(recipe_mime_data(QStringLiteral("a.rcp")));
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("recipe/x-nvs-recipe")});
    EXPECT_EQ(data->data(QStringLiteral("recipe/x-nvs-recipe")), expected);
}

TEST(RecipeDragPayload, HostileBytesGiveNoString) {
    // Empty, a cut count, an odd count, counts beyond the data (one of them
    // near 2 GiB, which must not be allocated up front).
    for (const char* hex : {"", "0000", "00000003006100", "7FFFFFFE0061", "0000000A0061", "FFFFFFFE"})
        EXPECT_TRUE(decode_recipe_payload(QByteArray::fromHex(hex)).isNull()) << hex;
}

}  // namespace
