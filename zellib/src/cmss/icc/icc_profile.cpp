// Reading an ICC profile: header, tag table, and the decoding of every tag
// the engine knows. Tags of other kinds are recorded as error objects and only
// matter when they are asked for.
#include <zel/cmss/icc_profile.h>

#include <zel/cmss/elements.h>
#include <zel/cmss/signatures.h>
#include <zel/errors.h>
#include <zel/utils/mformat.h>

#include <cstring>
#include <string_view>

#include "tag_decoders.h"

namespace zel::cmss {

using icc_profile_decoders::_region;

namespace {

const char* const PROFILE_DOMAIN = "zel_cmss";

// Raises _nvserror_runtime with the translated message and never returns, so callers need no code
// after it.
[[noreturn]] void refuse_profile(const char* message) {
    raise_runtime_error_str(ZEL_HERE, utils::translate(PROFILE_DOMAIN, message));
}

// Translates the template first and only then fills "{0}" with the signature, so a translated
// template keeps its placeholder and still receives the tag name.
[[noreturn]] void refuse_fmt(const char* message, const std::string& signature) {
    raise_runtime_error_fmt(ZEL_HERE, utils::mformat(utils::translate(PROFILE_DOMAIN, message)) % signature);
}

// Tag signature -> the types allowed for it. The tone-curve tags take the
// parametric curves of version 4 profiles beside the sampled ones.
struct _tag_row {
    const char* tag;
    // Up to four allowed type signatures per tag; unused slots stay null, which type_allowed
    // skips.
    const char* types[4];
};

// Scanned in order until the row whose tag is empty. Signatures compare exactly, so trailing
// spaces as in "XYZ " and "bfd " are part of the key.
constinit const _tag_row tag_types[] = {
    {"A2B0", {"mft1", "mft2", "mAB "}}, {"A2B1", {"mft1", "mft2", "mAB "}},
    {"A2B2", {"mft1", "mft2", "mAB "}}, {"bXYZ", {"XYZ "}},
    {"bTRC", {"curv", "para"}},         {"B2A0", {"mft1", "mft2", "mBA "}},
    {"B2A1", {"mft1", "mft2", "mBA "}}, {"B2A2", {"mft1", "mft2", "mBA "}},
    {"calt", {"dtim"}},                 {"targ", {"text"}},
    {"chrm", {"chrm"}},                 {"chad", {"sf32"}},
    {"cprt", {"text"}},                 {"crdi", {"crdi"}},
    {"dmnd", {"desc"}},                 {"dmdd", {"desc"}},
    {"devs", {"devs"}},                 {"gamt", {"mft1", "mft2", "mBA "}},
    {"kTRC", {"curv", "para"}},         {"gXYZ", {"XYZ "}},
    {"gTRC", {"curv", "para"}},         {"lumi", {"XYZ "}},
    {"meas", {"meas"}},                 {"bkpt", {"XYZ "}},
    {"wtpt", {"XYZ "}},                 {"ncol", {"ncol"}},
    {"ncl2", {"ncl2"}},                 {"resp", {"rcs2"}},
    {"pre0", {"mft1", "mft2", "mBA "}}, {"pre1", {"mft1", "mft2", "mBA "}},
    {"pre2", {"mft1", "mft2", "mBA "}}, {"desc", {"desc"}},
    {"pseq", {"pseq"}},                 {"psd0", {"data"}},
    {"psd1", {"data"}},                 {"psd2", {"data"}},
    {"ps2s", {"data"}},                 {"ps2i", {"data"}},
    {"rXYZ", {"XYZ "}},                 {"rTRC", {"curv", "para"}},
    {"scrd", {"desc"}},                 {"scrn", {"scrn"}},
    {"tech", {"sig "}},                 {"bfd ", {"bfd "}},
    {"vued", {"desc"}},                 {"view", {"view"}},
    {"", {}},
};

// Type signature -> decoder.
struct _decoder_row {
    const char* type;
    tag_decoders::_decoder decoder;
};

// A type allowed in tag_types is decoded only if it also has a row here. "chrm" has none, so a
// "chrm" tag holding "chrm" data passes type_allowed and ends up as _type_unknown_type. The scan
// stops at the row with the empty type.
constinit const _decoder_row type_decoders[] = {
    {"crdi", tag_decoders::decode_unhandled}, {"curv", tag_decoders::decode_curv},
    {"data", tag_decoders::decode_unhandled}, {"dtim", tag_decoders::decode_unhandled},
    {"devs", tag_decoders::decode_unhandled}, {"mft2", tag_decoders::decode_mft},
    {"mft1", tag_decoders::decode_mft},       {"mAB ", tag_decoders::decode_lutAB},
    {"mBA ", tag_decoders::decode_lutAB},     {"meas", tag_decoders::decode_unhandled},
    {"ncol", tag_decoders::decode_unhandled}, {"ncl2", tag_decoders::decode_unhandled},
    {"para", tag_decoders::decode_para},      {"pseq", tag_decoders::decode_unhandled},
    {"rcs2", tag_decoders::decode_unhandled}, {"sf32", tag_decoders::decode_sf32},
    {"scrn", tag_decoders::decode_unhandled}, {"sig ", tag_decoders::decode_unhandled},
    {"desc", tag_decoders::decode_unhandled}, {"text", tag_decoders::decode_unhandled},
    {"uf32", tag_decoders::decode_unhandled}, {"bfd ", tag_decoders::decode_unhandled},
    {"ui16", tag_decoders::decode_unhandled}, {"ui32", tag_decoders::decode_unhandled},
    {"ui64", tag_decoders::decode_unhandled}, {"ui08", tag_decoders::decode_unhandled},
    {"view", tag_decoders::decode_unhandled}, {"XYZ ", tag_decoders::decode_XYZ},
    {"", nullptr},
};

// Null for a signature not in the table; decode_tag turns that into _type_unknown_tag, not an
// error.
const _tag_row* find_tag(std::string_view tag) {
    for (const _tag_row* row = tag_types; row->tag[0] != '\0'; ++row)
        if (tag == row->tag) return row;
    return nullptr;
}

bool type_allowed(const _tag_row& row, std::string_view type) {
    for (const char* t : row.types)
        if (t && type == t) return true;
    return false;
}

const _decoder_row* find_decoder(std::string_view type) {
    for (const _decoder_row* row = type_decoders; row->type[0] != '\0'; ++row)
        if (type == row->type) return row;
    return nullptr;
}

// Classifies one tag without raising _nvserror_runtime. In order, an unknown tag, unreadable type
// bytes, a type not allowed for the tag, a type with no decoder, and a failing decoder each give
// an error object instead of data. Example: "wtpt" holding "curv" data gives
// _type_incorrect_type("curv"). Other exception types still propagate.
std::unique_ptr<_tagdata_itf> decode_tag(int pcs, const std::string& tag, const _region& bytes) {
    const _tag_row* row = find_tag(tag);
    if (!row) return std::make_unique<_type_unknown_tag>(tag);
    std::string type = tag;
    try {
        // The type signature is the first four bytes of the tag's own data.
        type = bytes.decode_signature(0);
    } catch (const _nvserror_runtime& e) {
        return std::make_unique<_type_damaged>(tag, e.what());
    }
    if (!type_allowed(*row, type)) return std::make_unique<_type_incorrect_type>(type);
    const _decoder_row* decoder = find_decoder(type);
    if (!decoder) return std::make_unique<_type_unknown_type>(type);
    // A tag that cannot be decoded does not stop the profile: it is kept as
    // damaged and only matters when it is asked for.
    try {
        return decoder->decoder(pcs, type, bytes);
    } catch (const _nvserror_runtime& e) {
        return std::make_unique<_type_damaged>(type, e.what());
    }
}

}  // namespace

namespace icc_profile_decoders {

// Shared raise helpers for the tag decoders; each raises _nvserror_runtime with a translated
// message.
void raise_u8() { refuse_profile("Can't decode u8"); }
void raise_signature() { refuse_profile("Can't decode signature"); }
void raise_curve() { refuse_profile("Can't decode curve"); }
void raise_table() { refuse_profile("Invalid lookup table in ICC profile"); }

// Maps the four-byte signature at pos through lookup_device_class; read compares the result with
// ICC_CLASS_UNKNOWN.
int _region::decode_device_class(std::int64_t pos) const {
    return lookup_device_class(decode_signature(pos));
}
int _region::decode_colorspace(std::int64_t pos) const {
    return lookup_colorspace(decode_signature(pos));
}

}  // namespace icc_profile_decoders

// Both constructors do all parsing in read, so any refusal raised there leaves the constructor by
// exception.
_icc_profile::_icc_profile(const std::string& bytes) {
    read(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

_icc_profile::_icc_profile(const void* bytes, std::size_t size) {
    read(static_cast<const unsigned char*>(bytes), size);
}

_icc_profile::~_icc_profile() = default;

void _icc_profile::raise_bad_tag(const std::string& tag) {
    refuse_fmt("Bad profile: invalid or missing tag ''{0}'", tag);
}

// A damaged tag is reported with the message its decoder raised, which says more than the generic
// text. Anything else, including null, gives raise_bad_tag.
void _icc_profile::raise_missing(const std::string& tag, const _tagdata_itf* found) {
    if (const auto* damaged = dynamic_cast<const _type_damaged*>(found))
        raise_runtime_error_str(ZEL_HERE, damaged->message());
    raise_bad_tag(tag);
}

// Takes the first value of an "XYZ " tag; an empty list counts as a bad tag.
_xyz _icc_profile::get_xyz(const std::string& tag) const {
    const _type_xyz& t = get_tag<_type_xyz>(tag);
    if (t.empty()) raise_bad_tag(tag);
    return t.front();
}

const curve_data& _icc_profile::get_curve(const std::string& tag) const {
    return get_tag<_type_curve>(tag).curve;
}

void _icc_profile::read(const unsigned char* bytes, std::size_t given) {
    // The header fields sit at fixed offsets of the 128-byte header, and the tag count follows at
    // 128. Shorter input is refused before any field is read.
    if (given < 128) refuse_profile("Bad ICC profile data");
    const _region whole(bytes, static_cast<std::int64_t>(given));

    const std::uint8_t v = whole.decode_uInt8Number(8);
    // Byte 8 is read as two decimal digits: 0x04 gives 4 and 0x02 gives 2. black_point_pair
    // compares this value with 4.
    version = (v >> 4) * 10 + (v & 0x0F);
    const std::uint32_t declared = whole.decode_uInt32Number(0);
    // A declared size above the bytes given is refused. A smaller one trims the region below.
    if (declared > given) refuse_profile("Invalid ICC profile (too short)");
    // Bytes past the declared size (container padding) do not belong to it.
    const _region profile(bytes, declared);

    if (profile.decode_signature(36) != "acsp") refuse_profile("Wrong ICC profile signature");
    device_class = profile.decode_device_class(12);
    if (device_class == ICC_CLASS_UNKNOWN) refuse_profile("Unknown ICC profile device class");
    data_colorspace = profile.decode_colorspace(16);
    if (data_colorspace == ICC_CS_UNKNOWN) refuse_profile("Incorrect ICC profile data colorspace");
    channels = colorspace_channels(data_colorspace);
    pcs = profile.decode_colorspace(20);
    // Only XYZ and Lab are accepted as connection spaces.
    if (pcs != ICC_CS_XYZ && pcs != ICC_CS_LAB) refuse_profile("Incorrect ICC profile PCS");

    // Table entries are 12 bytes each (signature, offset, size) and start at 132.
    const std::uint32_t count = profile.decode_uInt32Number(128);
    // The whole table must lie inside the profile before any entry is read.
    profile.require(132, count, 12);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Entry i starts at 132 + 12*i, for example entry 2 at 156. The product is taken in 64
        // bits.
        const std::int64_t entry = 132 + 12 * std::int64_t(i);
        const std::string tag = profile.decode_signature(entry);
        const std::uint32_t offset = profile.decode_uInt32Number(entry + 4);
        const std::uint32_t size = profile.decode_uInt32Number(entry + 8);
        // The sum is taken in 64 bits so it cannot wrap. Offset 0xFFFFFFF0 with size 0x20 would
        // wrap to 0x10 in 32 bits and pass.
        if (std::uint64_t(offset) + size > declared)
            refuse_fmt("Tag data for ''{0}'' is out of range", tag);
        // A repeated signature refuses the whole profile instead of letting the later entry
        // replace the earlier one.
        if (tags.count(tag)) refuse_fmt("Duplicated tag ''{0}''", tag);
        // The decoder sees only the tag's own bytes, so the positions it reads are relative to the
        // tag start.
        tags[tag] = decode_tag(pcs, tag, profile.sub(offset, size));
    }

    // Read only after the whole table is decoded, because it is looked up among the decoded tags.
    media_white = get_xyz("wtpt");

    const auto* adaptation = has_tag<_type_float>("chad") ? &get_tag<_type_float>("chad") : nullptr;
    if (adaptation && adaptation->size() >= 9) {
        // Only the first nine values are kept, read row by row as a 3 x 3 matrix; any further
        // values are ignored.
        chad.assign(adaptation->begin(), adaptation->begin() + 9);
    } else {
        // No usable "chad" (absent, another kind, or too few numbers).
        const std::uint32_t attributes = profile.decode_uInt32Number(56);
        // For a display profile, or when bit 0 of the 32-bit field at header offset 56 is set,
        // Bradford adaptation from the media white to the PCS illuminant is used as the nine
        // coefficients. Otherwise the identity is used.
        if (device_class == ICC_CLASS_DISPLAY || (attributes & 1u)) {
            const _element_ptr bradford = make_bradford(media_white, pcs_illuminant);
            chad = dynamic_cast<const _elem_matrix3_itf&>(*bradford).coefficients();
        } else {
            chad = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        }
    }
    // Set only after every step above has finished. create_transform_icc_def2dev requires it
    // before adding make_render_rgb.
    complete = true;
}

}  // namespace zel::cmss
