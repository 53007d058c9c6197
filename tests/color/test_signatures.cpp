// The ICC signature tables, checked against the signature constants of
// Little CMS (its header only; nothing of it is linked).
#include <gtest/gtest.h>
#include <lcms2.h>
#include <zel/cmss/signatures.h>

#include <cstdint>
#include <string>

namespace {

// Builds the string one byte per step, most significant byte first: i = 0 takes bits 24 to 31, i =
// 3 takes bits 0 to 7. For example, 0x41424344 yields the bytes 0x41, 0x42, 0x43, 0x44 in that
// order. A zero byte is kept as a character, so the result is always four long.
std::string text_of(std::uint32_t sig) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((sig >> (24 - 8 * i)) & 0xFF);
    return s;
}

// One expected row: the Little CMS constant, the number the table lookup must return for its text,
// and the channel count expected for that number.
struct cs_case {
    cmsColorSpaceSignature lcms;
    int number;
    int channels;
};

// Expected numbers and channel counts (ICC.1 channel counts of each space).
const cs_case colorspace_cases[] = {
    {cmsSigXYZData, 1, 3},       {cmsSigLabData, 2, 3},       {cmsSigLuvData, 3, 3},
    {cmsSigYCbCrData, 4, 3},     {cmsSigYxyData, 5, 3},       {cmsSigRgbData, 6, 3},
    {cmsSigGrayData, 7, 1},      {cmsSigHsvData, 8, 3},       {cmsSigHlsData, 9, 3},
    {cmsSigCmykData, 10, 4},     {cmsSigCmyData, 11, 3},      {cmsSig2colorData, 12, 2},
    {cmsSig3colorData, 13, 3},   {cmsSig4colorData, 14, 4},   {cmsSig5colorData, 15, 5},
    {cmsSig6colorData, 16, 6},   {cmsSig7colorData, 17, 7},   {cmsSig8colorData, 18, 8},
    {cmsSig9colorData, 19, 9},   {cmsSig10colorData, 20, 10}, {cmsSig11colorData, 21, 11},
    {cmsSig12colorData, 22, 12}, {cmsSig13colorData, 23, 13}, {cmsSig14colorData, 24, 14},
    {cmsSig15colorData, 25, 15},
};

}  // namespace

TEST(IccSignatures, ColorspaceTableMatchesIccSignatures) {
    int rows = 0;
    // Counts entries up to the first one whose text starts with NUL, so the table has to end with
    // such a terminator row.
    for (const auto* row = zel::cmss::colorspace_signatures; row->text[0]; ++row) ++rows;
    EXPECT_EQ(rows, 25);
    for (const cs_case& c : colorspace_cases) {
        const std::string sig = text_of(c.lcms);
        SCOPED_TRACE(sig);
        // Each known space must map to its number, and that number must give the ICC channel
        // count.
        EXPECT_EQ(zel::cmss::lookup_colorspace(sig), c.number);
        EXPECT_EQ(zel::cmss::colorspace_channels(c.number), c.channels);
        // Row number − 1 must hold the same four characters, so the table is ordered by number
        // from 1. Reordering it breaks index access even if lookups by text still work.
        EXPECT_EQ(zel::cmss::colorspace_signatures[c.number - 1].text, sig);
    }
}

// Device classes are numbered from 0, unlike colour spaces, which start at 1. Each of the seven
// standard classes must map to its listed position.
TEST(IccSignatures, DeviceClassTableMatchesIccSignatures) {
    const struct {
        cmsProfileClassSignature lcms;
        int number;
    } cases[] = {
        {cmsSigInputClass, 0},      {cmsSigDisplayClass, 1},    {cmsSigOutputClass, 2},
        {cmsSigLinkClass, 3},       {cmsSigColorSpaceClass, 4}, {cmsSigAbstractClass, 5},
        {cmsSigNamedColorClass, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zel::cmss::lookup_device_class(text_of(c.lcms)), c.number);
}

// Only an exact four-character match counts: case, length and the trailing space all matter.
// Unmatched text must give 7 as the device class and 27 as the colour space. "GRAY" gives 7, "RGB
// " gives 6 and "FCLR" gives 25.
TEST(IccSignatures, LookupsCompareAllFourCharactersExactly) {
    using namespace zel::cmss;
    const struct {
        const char* text;
        int device_class;
        int colorspace;
    } cases[] = {
        {"mntr", 1, 27}, {"MNTR", 7, 27},  {"RGB", 7, 27}, {"RGB ", 7, 6},
        {"rgb ", 7, 27}, {"RGB  ", 7, 27}, {"", 7, 27},    {"abcd", 7, 27},
        {"MCH3", 7, 27}, {"1CLR", 7, 27},  {"GRAY", 7, 7}, {"FCLR", 7, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lookup_device_class(c.text), c.device_class);
        EXPECT_EQ(lookup_colorspace(c.text), c.colorspace);
    }
    // A signature with an embedded NUL is four characters too.
    EXPECT_EQ(lookup_colorspace(std::string("RGB\0", 4)), ICC_CS_UNKNOWN);
}

TEST(IccSignatures, ChannelCountOfNumbersOutsideTheTableIsThree) {
    using namespace zel::cmss;
    // Any number outside 1..25 falls back to three channels. This includes the two sentinels 26
    // and 27 pinned just below.
    for (int n : {-1, 0, ICC_CS_QOR, ICC_CS_UNKNOWN, 28, 1000})
        EXPECT_EQ(colorspace_channels(n), 3);
    EXPECT_EQ(ICC_CS_QOR, 26);
    EXPECT_EQ(ICC_CS_UNKNOWN, 27);
}

TEST(IccSignatures, RenderingIntentsFollowIccNumbering) {
    // Each intent constant must equal the matching Little CMS intent code.
    EXPECT_EQ(zel::cmss::ICC_INTENT_PERCEPTUAL, INTENT_PERCEPTUAL);
    EXPECT_EQ(zel::cmss::ICC_INTENT_RELATIVE_COLORIMETRIC, INTENT_RELATIVE_COLORIMETRIC);
    EXPECT_EQ(zel::cmss::ICC_INTENT_SATURATION, INTENT_SATURATION);
    EXPECT_EQ(zel::cmss::ICC_INTENT_ABSOLUTE_COLORIMETRIC, INTENT_ABSOLUTE_COLORIMETRIC);
}
