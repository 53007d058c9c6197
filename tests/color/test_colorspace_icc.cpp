// ICC colour spaces against the profiles that Debian ships, read
// independently by Little CMS, and against broken copies of a real profile.
#include <gtest/gtest.h>
#include <zel/cmss/signatures.h>
#include <zel/color/ccs_converter.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>

#include <set>
#include <string>

#include "color/icc_test_profiles.h"

namespace {

// Registers the colour converters through a global gtest environment, so registration happens
// once, before the first test of this binary runs, whatever order or filter the tests are run
// with.
class converters_environment : public ::testing::Environment {
public:
    void SetUp() override { zel::color::register_converters(); }
};
// The pointer is kept only so that the registration happens during static initialisation; gtest
// owns the environment object and deletes it.
const auto* const converters = ::testing::AddGlobalTestEnvironment(new converters_environment);

// Turns the outcome of building a colour space into one string that tests compare with EXPECT_EQ:
// "<accepted>" on success, the library message on its runtime error, or "other: " plus the message
// for any other std::exception. A refused profile must therefore give exactly "Incorrect ICC
// profile", so an error that carried details, or a different exception type, fails the corruption
// tests.
std::string error_of(const std::string& profile) {
    try {
        zel::color::make_colorspace_ICC(profile);
    } catch (const zel::_nvserror_runtime& e) {
        // Details are appended after " / " only when their first character is non-zero, so empty
        // details leave the bare message.
        return std::string(e.what()) + (e.details()[0] ? std::string(" / ") + e.details() : "");
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "<accepted>";
}

// The XYZ of a DEF white.
void white_XYZ(const zel::color::_colorspace& cs, double xyz[3]) {
    // The first three components of the white converted to XYZ are the tristimulus values that the
    // tests compare with Little CMS and with the values written into a wtpt tag.
    const auto c = zel::color::_color::init_XYZ(cs.get_white(), -1.0f);
    for (int i = 0; i < 3; ++i) xyz[i] = c.components[i];
}

// A real RGB profile with a "wtpt" tag; empty when none is installed.
std::string real_rgb_profile() {
    // The candidates are tried in order and the first existing path wins. An empty path gives an
    // empty string, and the tests that need a real profile skip on it.
    const auto path = icc_test::first_existing({"/usr/share/color/icc/colord/sRGB.icc",
                                                "/usr/share/color/icc/ghostscript/srgb.icc",
                                                "/usr/share/color/icc/sRGB.icc"});
    return path.empty() ? std::string() : icc_test::read_file(path);
}

// Position of a tag's table entry, or 0.
std::size_t entry_of(const std::string& p, const char* signature) {
    // The tag count sits at offset 128, right after the 128-byte header. Entries are 12 bytes each
    // (signature, offset, size) starting at 132, so entry i begins at 132 + 12 * i, and the third
    // entry begins at 156. No entry can start at 0, so 0 means "not found".
    const std::uint32_t count = icc_test::get_u32(p, 128);
    for (std::uint32_t i = 0; i < count; ++i)
        if (p.compare(132 + 12 * i, 4, signature) == 0) return 132 + 12 * i;
    return 0;
}

}  // namespace

// For each installed profile, the colour space must keep the exact bytes, also in its clone. It
// must report name "ICC" and state unknown, give the same data colour space and channel count as
// Little CMS, and give a white within 2e-4 per XYZ component.
TEST(ColorspaceIcc, AcceptsEveryInstalledProfileAsLittleCmsReadsIt) {
    const auto profiles = icc_test::installed_profiles();
    if (profiles.empty()) GTEST_SKIP() << "no ICC profiles installed";
    icc_test::lcms lcms;
    if (!lcms.available()) GTEST_SKIP() << "liblcms2 not installed";

    int checked = 0;
    std::set<int> signatures;
    for (const auto& path : profiles) {
        SCOPED_TRACE(path.string());
        const std::string bytes = icc_test::read_file(path);
        const auto ref = lcms.read(bytes);
        // Asserts stop at the first profile that Little CMS cannot open or that has no white,
        // because nothing would remain to compare against.
        ASSERT_TRUE(ref.opened);
        ASSERT_TRUE(ref.has_white);

        const auto cs = zel::color::make_colorspace_ICC(bytes);
        const auto& icc = dynamic_cast<const zel::color::_colorspace_ICC&>(*cs);
        EXPECT_EQ(icc.get_profile(), bytes);
        EXPECT_STREQ(cs->get_name(), "ICC");
        EXPECT_EQ(cs->get_state(), zel::color::_colorspace::STATE_UNKNOWN);
        EXPECT_EQ(cs->get_signature(), zel::cmss::lookup_colorspace(ref.data_colorspace));
        EXPECT_EQ(cs->datacount(), ref.channels);
        double xyz[3];
        white_XYZ(*cs, xyz);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(xyz[i], ref.white[i], 2e-4) << i;

        const auto copy = cs->clone();
        EXPECT_EQ(dynamic_cast<const zel::color::_colorspace_ICC&>(*copy).get_profile(), bytes);
        signatures.insert(cs->get_signature());
        ++checked;
    }
    EXPECT_GT(checked, 0);
    // Writes the number of checked profiles into the gtest XML report.
    RecordProperty("profiles_checked", checked);
    // The packages ship RGB, gray and CMYK profiles.
    if (std::filesystem::exists("/usr/share/color/icc/ghostscript/default_cmyk.icc")) {
        EXPECT_TRUE(signatures.count(zel::cmss::ICC_CS_RGB));
        EXPECT_TRUE(signatures.count(zel::cmss::ICC_CS_GRAY));
        EXPECT_TRUE(signatures.count(zel::cmss::ICC_CS_CMYK));
    }
}

// Gray and CMYK profiles report their own signature and channel count (7 with 1 channel, 10 with
// 4). After set_state(STATE_DEF) the same object reports signature 0 and 3 channels, so these
// getters depend on the state.
TEST(ColorspaceIcc, GrayAndCmykProfilesCountTheirChannels) {
    const struct {
        const char* path;
        int signature;
        int channels;
    } cases[] = {
        {"/usr/share/color/icc/ghostscript/default_gray.icc", 7, 1},
        {"/usr/share/color/icc/ghostscript/default_cmyk.icc", 10, 4},
        {"/usr/share/color/icc/Gray.icc", 7, 1},
    };
    int seen = 0;
    for (const auto& c : cases) {
        if (!std::filesystem::exists(c.path)) continue;
        SCOPED_TRACE(c.path);
        const auto cs = zel::color::make_colorspace_ICC(icc_test::read_file(c.path));
        EXPECT_EQ(cs->get_signature(), c.signature);
        EXPECT_EQ(cs->datacount(), c.channels);
        cs->set_state(zel::color::_colorspace::STATE_DEF);
        EXPECT_EQ(cs->get_signature(), 0);
        EXPECT_EQ(cs->datacount(), 3);
        ++seen;
    }
    // Skipping comes after the loop, so every installed case has been checked and the test skips
    // only when none existed.
    if (seen == 0) GTEST_SKIP() << "no gray or CMYK profile installed";
}

// Each case is the real sRGB profile broken in one way: cut short, given a wrong size field, magic
// or colour space, or given a wtpt tag that is missing, of the wrong type or too short, or a tag
// entry pointing outside. Every case must be refused with the same bare message.
TEST(ColorspaceIcc, RefusesBrokenCopiesOfARealProfile) {
    const std::string good = real_rgb_profile();
    if (good.empty()) GTEST_SKIP() << "no sRGB profile installed";
    ASSERT_EQ(error_of(good), "<accepted>");
    // The first header word is the declared size. Asserting that it equals the file length makes
    // size + 1 exactly one byte past the data.
    const std::uint32_t size = icc_test::get_u32(good, 0);
    ASSERT_EQ(size, good.size());
    const std::uint32_t count = icc_test::get_u32(good, 128);
    const std::size_t wtpt = entry_of(good, "wtpt");
    ASSERT_NE(wtpt, 0u);
    // The second and third words of a tag entry are the offset and length of that tag's data.
    const std::uint32_t wtpt_offset = icc_test::get_u32(good, wtpt + 4);
    const std::uint32_t wtpt_size = icc_test::get_u32(good, wtpt + 8);

    // Every edit starts from a fresh copy of the intact profile, so each case breaks one thing
    // only.
    auto edit = [&](auto&& change) {
        std::string p = good;
        change(p);
        return p;
    };
    auto truncated = [&](std::size_t n) {
        std::string p = good.substr(0, n);
        return p;
    };
    // With count tags the table ends at 132 + 12 * count, so 132 + 6 * count cuts it in half.
    // wtpt_offset + 12 keeps the 8-byte type header and the first number only. A wtpt size of 8
    // leaves no triple, and 19 is one byte short of the 20 that a header and three 4-byte numbers
    // take. count + (size - 132) / 12 claims more entries than the bytes after the header can
    // hold.
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"3 bytes", truncated(3)},
        {"100 bytes", truncated(100)},
        {"header only", truncated(128)},
        {"cut in the tag table", truncated(132 + 6 * count)},
        {"cut inside the white point", truncated(wtpt_offset + 12)},
        {"cut by one byte", truncated(good.size() - 1)},
        {"size field beyond the bytes",
         edit([&](std::string& p) { icc_test::put_u32(p, 0, size + 1); })},
        {"size field below 128", edit([&](std::string& p) { icc_test::put_u32(p, 0, 127); })},
        {"size field ends in the tag table",
         edit([&](std::string& p) { icc_test::put_u32(p, 0, 132 + 12 * count - 1); })},
        {"size field ends before the white point",
         edit([&](std::string& p) { icc_test::put_u32(p, 0, wtpt_offset + wtpt_size - 1); })},
        {"no acsp", edit([&](std::string& p) { p.replace(36, 4, "ascp"); })},
        {"data colour space abcd", edit([&](std::string& p) { p.replace(16, 4, "abcd"); })},
        {"data colour space without its blank",
         edit([&](std::string& p) { p.replace(16, 4, "RGB\0", 4); })},
        {"no wtpt tag", edit([&](std::string& p) { p.replace(wtpt, 4, "wtpX"); })},
        {"no tags", edit([&](std::string& p) { icc_test::put_u32(p, 128, 0); })},
        {"huge tag count", edit([&](std::string& p) { icc_test::put_u32(p, 128, 0xFFFFFFFFu); })},
        {"tag count past the bytes",
         edit([&](std::string& p) { icc_test::put_u32(p, 128, count + (size - 132) / 12); })},
        {"wtpt not of type XYZ", edit([&](std::string& p) { p.replace(wtpt_offset, 4, "XYZX"); })},
        {"wtpt without a triple", edit([&](std::string& p) { icc_test::put_u32(p, wtpt + 8, 8); })},
        {"wtpt with a broken triple",
         edit([&](std::string& p) { icc_test::put_u32(p, wtpt + 8, 19); })},
        {"wtpt offset past the end",
         edit([&](std::string& p) { icc_test::put_u32(p, wtpt + 4, 0xFFFFFFF0u); })},
        {"other tag past the end", edit([&](std::string& p) {
             // The other entry is whichever one is not wtpt: the first, at 132, or the second, at
             // 144 when wtpt comes first. Setting its length to the whole profile size makes
             // offset plus length exceed the size for any non-zero offset.
             const std::size_t e = wtpt == 132 ? 144 : 132;
             icc_test::put_u32(p, e + 8, size);
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(error_of(c.bytes), "Incorrect ICC profile");
    }
}

// 37 padding bytes after the declared size must be kept in get_profile, while the white stays
// exactly the one parsed from the unpadded profile.
TEST(ColorspaceIcc, BytesBeyondTheDeclaredSizeAreKeptButNotRead) {
    const std::string good = real_rgb_profile();
    if (good.empty()) GTEST_SKIP() << "no sRGB profile installed";
    const std::string padded = good + std::string(37, '\xAB');
    const auto cs = zel::color::make_colorspace_ICC(padded);
    EXPECT_EQ(dynamic_cast<const zel::color::_colorspace_ICC&>(*cs).get_profile(), padded);
    const auto plain = zel::color::make_colorspace_ICC(good);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cs->get_white().components[i], plain->get_white().components[i]);
}

TEST(ColorspaceIcc, ALaterTagOfTheSameSignatureReplacesAnEarlierOne) {
    // Two wtpt entries: the second one's white wins.
    std::string p = icc_test::minimal_profile("RGB ", 0.9642, 1.0, 0.8249);
    // The finished profile is 196 bytes: the 164-byte minimal profile (header, count, one entry
    // and 20 bytes of wtpt data), plus a 12-byte entry and a 20-byte tag.
    icc_test::put_u32(p, 0, 196);
    icc_test::put_u32(p, 128, 2);
    // Inserting the entry at 144 shifts the first tag's data from 144 to 156, so the first entry's
    // offset field at 136 must be updated.
    p.insert(144, 12, '\0');  // second entry; the first tag's data moves by 12
    icc_test::put_u32(p, 136, 156);
    p.replace(144, 4, "wtpt");
    // The second tag's data goes right after the first one's: 156 + 20 = 176, with length 20.
    icc_test::put_u32(p, 148, 176);
    icc_test::put_u32(p, 152, 20);
    std::string second(20, '\0');
    // The XYZ type is the 4-byte "XYZ " signature and 4 zero bytes, then three s15Fixed16 numbers
    // at 8, 12 and 16.
    second.replace(0, 4, "XYZ ");
    icc_test::put_u32(second, 8, static_cast<std::uint32_t>(icc_test::s15f16(0.5)));
    icc_test::put_u32(second, 12, static_cast<std::uint32_t>(icc_test::s15f16(1.0)));
    icc_test::put_u32(second, 16, static_cast<std::uint32_t>(icc_test::s15f16(0.25)));
    p += second;
    ASSERT_EQ(p.size(), 196u);
    const auto cs = zel::color::make_colorspace_ICC(p);
    double xyz[3];
    white_XYZ(*cs, xyz);
    EXPECT_NEAR(xyz[0], 0.5, 1e-5);
    EXPECT_NEAR(xyz[1], 1.0, 1e-5);
    EXPECT_NEAR(xyz[2], 0.25, 1e-5);
}

// Every proper prefix, from 0 to size - 1 bytes, must be refused. Then 5000 rounds each write one
// to four random bytes inside the header and tag table. The result must be "<accepted>" or the one
// message, never another exception. The fixed seed makes every run repeat the same corruptions.
TEST(ColorspaceIcc, CorruptedHeadersAndTagTablesNeverReadOutsideTheProfile) {
    const std::string good = real_rgb_profile();
    if (good.empty()) GTEST_SKIP() << "no sRGB profile installed";
    // Every truncation, then deterministic corruption of the header and the
    // tag table: each copy is either accepted or refused with the one message.
    for (std::size_t n = 0; n < good.size(); ++n)
        ASSERT_EQ(error_of(good.substr(0, n)), "Incorrect ICC profile") << n;
    // Corrupted positions lie in [0, table_end): with 17 tags that is the first 336 bytes.
    const std::size_t table_end = 132 + 12 * std::size_t(icc_test::get_u32(good, 128));
    std::uint32_t state = 12345;
    auto next = [&] {
        // A 32-bit linear congruential step that wraps modulo 2^32. Shifting out the low 8 bits
        // drops the least random bits.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    int accepted = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string p = good;
        const int flips = 1 + int(next() % 4);
        for (int f = 0; f < flips; ++f) p[next() % table_end] = static_cast<char>(next());
        const std::string result = error_of(p);
        if (result == "<accepted>")
            ++accepted;
        else
            ASSERT_EQ(result, "Incorrect ICC profile") << round;
    }
    // At least one corrupted copy must still parse, so the loop exercises the accepting path as
    // well as the refusing one.
    EXPECT_GT(accepted, 0);
}
