/*
 * Maps four-character ICC signature strings to integer constants, and colorspace constants to
 * their channel counts, by linear scans over two constant tables. Each table ends in a row with
 * empty text, and every scan stops there, so that row is never compared. A signature that matches
 * no row gives the matching UNKNOWN constant, and an unlisted colorspace gives 3 channels.
 */
#include <zel/cmss/signatures.h>

namespace zel::cmss {

// Constant-initialised, so the tables exist before any code runs and are only
// read afterwards.
constinit const _device_class_row device_classes[] = {
    {"scnr", ICC_CLASS_INPUT},       {"mntr", ICC_CLASS_DISPLAY},    {"prtr", ICC_CLASS_OUTPUT},
    {"link", ICC_CLASS_LINK},        {"spac", ICC_CLASS_COLORSPACE}, {"abst", ICC_CLASS_ABSTRACT},
    {"nmcl", ICC_CLASS_NAMED_COLOR}, {"", ICC_CLASS_UNKNOWN},
};

// Rows are signature text, constant and channel count; the last row, with empty text, ends the
// scans.
constinit const _colorspace_row colorspace_signatures[] = {
    {"XYZ ", ICC_CS_XYZ, 3},   {"Lab ", ICC_CS_LAB, 3},   {"Luv ", ICC_CS_LUV, 3},
    {"YCbr", ICC_CS_YCBR, 3},  {"Yxy ", ICC_CS_YXY, 3},   {"RGB ", ICC_CS_RGB, 3},
    {"GRAY", ICC_CS_GRAY, 1},  {"HSV ", ICC_CS_HSV, 3},   {"HLS ", ICC_CS_HLS, 3},
    {"CMYK", ICC_CS_CMYK, 4},  {"CMY ", ICC_CS_CMY, 3},   {"2CLR", ICC_CS_2CLR, 2},
    {"3CLR", ICC_CS_3CLR, 3},  {"4CLR", ICC_CS_4CLR, 4},  {"5CLR", ICC_CS_5CLR, 5},
    {"6CLR", ICC_CS_6CLR, 6},  {"7CLR", ICC_CS_7CLR, 7},  {"8CLR", ICC_CS_8CLR, 8},
    {"9CLR", ICC_CS_9CLR, 9},  {"ACLR", ICC_CS_ACLR, 10}, {"BCLR", ICC_CS_BCLR, 11},
    {"CCLR", ICC_CS_CCLR, 12}, {"DCLR", ICC_CS_DCLR, 13}, {"ECLR", ICC_CS_ECLR, 14},
    {"FCLR", ICC_CS_FCLR, 15}, {"", ICC_CS_UNKNOWN, 3},
};

// The comparison is exact and includes trailing spaces: "XYZ " matches but "XYZ" does not. An
// empty signature is never compared, because the loop stops at the empty row first.
int lookup_device_class(std::string_view signature) {
    const _device_class_row* row = device_classes;
    for (; row->text[0] != '\0'; ++row)
        if (signature == row->text) return row->value;
    return ICC_CLASS_UNKNOWN;
}

int lookup_colorspace(std::string_view signature) {
    const _colorspace_row* row = colorspace_signatures;
    for (; row->text[0] != '\0'; ++row)
        if (signature == row->text) return row->value;
    return ICC_CS_UNKNOWN;
}

// The first row holding the value gives its count, for example ICC_CS_CMYK gives 4. A value found
// in no row before the empty one gives 3.
int colorspace_channels(int colorspace) {
    for (const _colorspace_row* row = colorspace_signatures; row->text[0] != '\0'; ++row)
        if (row->value == colorspace) return row->channels;
    return 3;
}

}  // namespace zel::cmss
