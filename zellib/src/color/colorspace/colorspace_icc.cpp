// The colour space of an ICC profile: the profile bytes, the number of the
// data colour space and the media white point, read from the header, the tag
// table and the "wtpt" tag. Everything read is checked against the profile's
// declared length first; any failure refuses the profile.
#include <zel/cmss/signatures.h>
#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/meta_tag_binary.h>

#include <cstdint>
#include <string_view>

#include "colorspace_common.h"

namespace zel::color {
namespace {

// Big-endian reads inside [0, limit); a read that would leave that range marks
// the reader as failed and yields zeros.
class _profile_reader {
public:
    _profile_reader(const std::string& bytes, std::uint64_t limit) : bytes_(bytes), limit_(limit) {}

    void set_limit(std::uint64_t limit) { limit_ = limit; }
    bool failed() const { return failed_; }

    std::uint32_t u32(std::uint64_t pos) {
        if (!fits(pos, 4)) return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes_[pos + i]);
        return v;
    }
    std::string_view sig(std::uint64_t pos) {
        if (!fits(pos, 4)) return {};
        return std::string_view(bytes_).substr(pos, 4);
    }
    // s15Fixed16Number.
    float s15f16(std::uint64_t pos) {
        return static_cast<float>(static_cast<std::int32_t>(u32(pos)) / 65536.0);
    }

private:
    bool fits(std::uint64_t pos, std::uint64_t n) {
        if (pos > limit_ || limit_ - pos < n) failed_ = true;
        return !failed_;
    }
    const std::string& bytes_;
    std::uint64_t limit_;
    bool failed_ = false;
};

[[noreturn]] void raise_incorrect_profile() {
    raise_runtime_error(ZEL_HERE, "Incorrect ICC profile");
}

class _colorspace_ICC_impl final : public _colorspace_ICC {
public:
    explicit _colorspace_ICC_impl(const std::string& profile)
        : _colorspace_ICC(STATE_UNKNOWN), profile_(profile) {
        _profile_reader in(profile_, profile_.size());

        // Header: declared size within the bytes, "acsp", a known data colour space.
        const std::uint32_t declared = in.u32(0);
        if (in.failed() || declared < 128 || declared > profile_.size()) raise_incorrect_profile();
        // Bytes past the declared size do not belong to the profile.
        in.set_limit(declared);
        if (in.sig(36) != "acsp") raise_incorrect_profile();
        data_colorspace_ = cmss::lookup_colorspace(in.sig(16));
        if (data_colorspace_ == cmss::ICC_CS_UNKNOWN) raise_incorrect_profile();

        // Tag table: the whole table and every tag must lie inside the profile.
        // Of several "wtpt" entries the last one counts.
        const std::uint32_t count = in.u32(128);
        if (in.failed()) raise_incorrect_profile();
        if (std::uint64_t(count) * 12 > declared - 132) raise_incorrect_profile();
        bool has_wtpt = false;
        std::uint32_t offset = 0, size = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t entry = 132 + 12 * i;
            const std::string_view signature = in.sig(entry);
            const std::uint32_t tag_offset = in.u32(entry + 4);
            const std::uint32_t tag_size = in.u32(entry + 8);
            if (in.failed() || std::uint64_t(tag_offset) + tag_size > declared)
                raise_incorrect_profile();
            if (signature == "wtpt") {
                has_wtpt = true;
                offset = tag_offset;
                size = tag_size;
            }
        }

        // Media white point: an "XYZ " tag holding at least one number triple.
        if (!has_wtpt) raise_incorrect_profile();
        if (in.sig(offset) != "XYZ " || size <= 8 || (size - 8) % 12 != 0)
            raise_incorrect_profile();
        const float X = in.s15f16(offset + 8);
        const float Y = in.s15f16(offset + 12);
        const float Z = in.s15f16(offset + 16);
        if (in.failed()) raise_incorrect_profile();
        white_ = detail::XYZ_to_DEF_color(X, Y, Z);
    }

    const char* get_name() const override { return "ICC"; }
    int get_signature() const override { return get_state() == STATE_DEF ? 0 : data_colorspace_; }
    image::_meta_collection write_meta() const override {
        image::_meta_collection meta = detail::meta_with_type(get_name());
        meta.set_tag("Profile", image::binary_to_meta_tag(profile_));
        return meta;
    }
    _color get_white() const override { return white_; }
    const std::string& get_profile() const override { return profile_; }

private:
    std::string profile_;
    int data_colorspace_ = cmss::ICC_CS_UNKNOWN;
    _color white_;
};

}  // namespace

std::unique_ptr<_colorspace> make_colorspace_ICC(const std::string& profile) {
    return std::make_unique<_colorspace_ICC_impl>(profile);
}

}  // namespace zel::color
