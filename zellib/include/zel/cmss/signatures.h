// The colour engine's numbers for ICC device classes and data colour spaces,
// the channel count of each colour space, and the rendering intents.
#pragma once

#include <string_view>

namespace zel::cmss {

// Device classes (ICC header field at byte 12).
inline constexpr int ICC_CLASS_INPUT = 0;        // "scnr"
inline constexpr int ICC_CLASS_DISPLAY = 1;      // "mntr"
inline constexpr int ICC_CLASS_OUTPUT = 2;       // "prtr"
inline constexpr int ICC_CLASS_LINK = 3;         // "link"
inline constexpr int ICC_CLASS_COLORSPACE = 4;   // "spac"
inline constexpr int ICC_CLASS_ABSTRACT = 5;     // "abst"
inline constexpr int ICC_CLASS_NAMED_COLOR = 6;  // "nmcl"
inline constexpr int ICC_CLASS_UNKNOWN = 7;      // any other signature

// Data colour spaces (ICC header fields at bytes 16 and 20). 26 is not an
// ICC signature: it numbers the library's own Qor working space.
inline constexpr int ICC_CS_XYZ = 1;
inline constexpr int ICC_CS_LAB = 2;
inline constexpr int ICC_CS_LUV = 3;
inline constexpr int ICC_CS_YCBR = 4;
inline constexpr int ICC_CS_YXY = 5;
inline constexpr int ICC_CS_RGB = 6;
inline constexpr int ICC_CS_GRAY = 7;
inline constexpr int ICC_CS_HSV = 8;
inline constexpr int ICC_CS_HLS = 9;
inline constexpr int ICC_CS_CMYK = 10;
inline constexpr int ICC_CS_CMY = 11;
inline constexpr int ICC_CS_2CLR = 12;
inline constexpr int ICC_CS_3CLR = 13;
inline constexpr int ICC_CS_4CLR = 14;
inline constexpr int ICC_CS_5CLR = 15;
inline constexpr int ICC_CS_6CLR = 16;
inline constexpr int ICC_CS_7CLR = 17;
inline constexpr int ICC_CS_8CLR = 18;
inline constexpr int ICC_CS_9CLR = 19;
inline constexpr int ICC_CS_ACLR = 20;
inline constexpr int ICC_CS_BCLR = 21;
inline constexpr int ICC_CS_CCLR = 22;
inline constexpr int ICC_CS_DCLR = 23;
inline constexpr int ICC_CS_ECLR = 24;
inline constexpr int ICC_CS_FCLR = 25;
inline constexpr int ICC_CS_QOR = 26;
inline constexpr int ICC_CS_UNKNOWN = 27;  // any other signature

// Rendering intents, numbered as in ICC.1.
inline constexpr int ICC_INTENT_PERCEPTUAL = 0;
inline constexpr int ICC_INTENT_RELATIVE_COLORIMETRIC = 1;
inline constexpr int ICC_INTENT_SATURATION = 2;
inline constexpr int ICC_INTENT_ABSOLUTE_COLORIMETRIC = 3;

// One row of the device class table.
struct _device_class_row {
    const char* text;  // four characters; empty in the closing row
    int value;
};

// One row of the colour-space table.
struct _colorspace_row {
    const char* text;  // four characters; empty in the closing row
    int value;
    int channels;
};

// The tables, in search order, each ended by a row with an empty text.
extern const _device_class_row device_classes[];
extern const _colorspace_row colorspace_signatures[];

// The number of the first row whose text equals the signature exactly
// (four characters, trailing blanks included); ICC_CLASS_UNKNOWN when none.
int lookup_device_class(std::string_view signature);

// The number of the first row whose text equals the signature exactly;
// ICC_CS_UNKNOWN when none.
int lookup_colorspace(std::string_view signature);

// Channel count of a colour-space number; 3 for numbers not in the table
// (ICC_CS_QOR, ICC_CS_UNKNOWN and anything else).
int colorspace_channels(int colorspace);

}  // namespace zel::cmss
