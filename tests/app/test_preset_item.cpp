// Preset records: checksums, kind texts and copies.
#include <QString>

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include <zel/library.h>

#include "core/crc32.h"
#include "core/preset_item.h"

namespace {

// Checksums a byte string with the project's crc32, which takes a pointer and a signed length.
unsigned crc_of(const std::string& s) {
    return crc32(reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
}

// Builds a preset for operation 6 with the given version, and sets the parameters in the order
// listed.
_preset_item preset(const char* version, std::initializer_list<std::pair<const char*, const char*>> params) {
    _preset_item p(6);
    p.set_version(QString::fromLatin1(version));
    for (const auto& kv : params) p.set_parameter(QString::fromLatin1(kv.first), QString::fromLatin1(kv.second));
    return p;
}

}  // namespace

TEST(PresetItem, Crc32MatchesZlib) {
    // "123456789" is the standard CRC-32 check string, whose sum is cbf43926.
    EXPECT_EQ(QString::number(crc_of("123456789"), 16), QStringLiteral("cbf43926"));
    // The cases cover an empty string, a long run of 0xff bytes and an embedded zero byte, which
    // is kept by giving the length 11 explicitly.
    for (const std::string s : {std::string(), std::string("1.023"), std::string(1000, '\xff'),
                                std::string("\x00\x01\x80 presets", 11)}) {
        // zlib's crc32, started from 0, gives the reference value.
        const unsigned expected = static_cast<unsigned>(
            ::crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
        EXPECT_EQ(crc_of(s), expected) << s.size();
    }
    // A null pointer with zero length and a negative length both give 0.
    EXPECT_EQ(crc32(nullptr, 0), 0u);
    EXPECT_EQ(crc32(reinterpret_cast<const unsigned char*>("x"), -4), 0u);

    // The table is built once, whichever thread asks first.
    std::vector<std::thread> threads;
    std::vector<unsigned> results(8);
    // Eight threads checksum at once, each writing only its own slot, so every result must equal
    // the known value.
    for (int t = 0; t < 8; ++t) threads.emplace_back([t, &results] { results[t] = crc_of("123456789"); });
    for (auto& th : threads) th.join();
    for (unsigned r : results) EXPECT_EQ(r, 0xcbf43926u);
}

TEST(PresetItem, ChecksumCoversVersionAndValuesInKeyOrder) {
    const _preset_item base = preset("1.0", {{"a", "2"}, {"b", "3"}});
    // The sum covers the version and then each value in key order, with no separators and no keys:
    // "1.0" + "2" + "3" gives "1.023", written in hex.
    EXPECT_EQ(base.checksum(), QString::number(crc_of("1.023"), 16));

    struct Row {
        const char* what;
        _preset_item changed;
        bool same;
    };
    _preset_item described = base;
    described.set_description(QStringLiteral("other name"));
    _preset_item kinded = base;
    kinded.set_kind(_preset_item::KIND_CONST);
    // Swapping the values of a and b changes the joined text. Renamed keys in the same order, the
    // description and the kind leave it alone.
    const Row rows[] = {
        {"value", preset("1.0", {{"a", "2"}, {"b", "4"}}), false},
        {"version", preset("1.1", {{"a", "2"}, {"b", "3"}}), false},
        {"key order", preset("1.0", {{"a", "3"}, {"b", "2"}}), false},
        {"keys renamed, same order", preset("1.0", {{"x", "2"}, {"y", "3"}}), true},
        {"description", described, true},
        {"kind", kinded, true},
    };
    for (const Row& row : rows) EXPECT_EQ(row.changed.checksum() == base.checksum(), row.same) << row.what;
    // Leading zeros are not written.
    for (int i = 0; i < 200; ++i) {
        // Each of the versions 0 to 199 must give lower-case hex with no zero padding.
        const QString sum = preset(std::to_string(i).c_str(), {}).checksum();
        EXPECT_FALSE(sum.startsWith(QLatin1Char('0')) && sum.size() > 1);
        EXPECT_EQ(sum, sum.toLower());
    }
}

TEST(PresetItem, KindsAndFields) {
    const struct {
        int kind;
        const char* text;
    } kinds[] = {{1, "user"}, {2, "recent"}, {3, "const"}, {0, ""}, {4, ""}, {-1, ""}};
    for (const auto& k : kinds) EXPECT_EQ(_preset_item::kind_text(k.kind), QString::fromLatin1(k.text));
    EXPECT_EQ(_preset_item::kind_from_text(QStringLiteral("user")), 1);
    EXPECT_EQ(_preset_item::kind_from_text(QStringLiteral("recent")), 2);
    EXPECT_EQ(_preset_item::kind_from_text(QStringLiteral("const")), 3);
    // Parsing is exact, with no case folding or trimming, and anything unmatched yields 0.
    for (const char* t : {"User", "CONST", " user", "", "other"})
        EXPECT_EQ(_preset_item::kind_from_text(QString::fromLatin1(t)), 0) << t;

    _preset_item p(24);
    EXPECT_EQ(p.operation_id(), 24);
    // A new preset takes its name from the operation id and its version from the library.
    EXPECT_EQ(p.name(), QStringLiteral("Shadow/Highlight"));
    EXPECT_EQ(p.version(), QString::fromStdString(zel::get_version()));
    EXPECT_TRUE(p.description().isEmpty());
    EXPECT_EQ(p.kind(), 0);
    EXPECT_TRUE(p.parameters().empty());

    p.set_parameter(QStringLiteral("shadow"), QStringLiteral("1.5"));
    _preset_item copy = p;
    copy.set_parameter(QStringLiteral("shadow"), QStringLiteral("2"));
    // Copies hold their own parameters, so changing the copy leaves p at 1.5.
    EXPECT_EQ(p.parameters().get("shadow"), L"1.5");  // copies are deep
    EXPECT_EQ(copy.parameters().get("shadow"), L"2");
    _preset_item assigned(1);
    // Assignment replaces the operation id too, so preset 1 becomes 24.
    assigned = copy;
    EXPECT_EQ(assigned.operation_id(), 24);
    EXPECT_EQ(assigned.parameters().get("shadow"), L"2");
}
