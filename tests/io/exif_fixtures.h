// TIFF files with chosen first-directory and EXIF-directory tags, built with
// the container writer, for the tests of the "TIFF" block and of the EXIF
// reader and writer; and small helpers that read their blocks back.
#pragma once

#include <zel/image/meta_collection.h>
#include <zel/image/meta_tags.h>
#include <zel/io/tiff/ifd.h>
#include <zel/utils/charconv.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zel_test {

// A one-strip 8-bit grey image of w x h pixels whose first directory and
// (on request) EXIF directory take further tags.
class exif_tiff {
public:
    // Standard TIFF tags: 256/257 width and height, 258 eight bits, 262 photometric 1, 277 one
    // sample, 278 rows per strip equal to h (so a single strip), 282/283 resolution 72/1 and 296
    // unit 2.
    explicit exif_tiff(int w = 4, int h = 2) {
        using namespace zel::io::tiff;
        // The file owns the directory. The raw pointer stays valid for as long as file_ does.
        file_.get_ifds().push_back(std::make_unique<_ifd>());
        ifd0_ = file_.get_ifds().back().get();
        uints(256, TYPE_SHORT, {std::uint32_t(w)});
        uints(257, TYPE_SHORT, {std::uint32_t(h)});
        uints(258, TYPE_SHORT, {8});
        uints(262, TYPE_SHORT, {1});
        uints(277, TYPE_SHORT, {1});
        uints(278, TYPE_SHORT, {std::uint32_t(h)});
        rationals(282, TYPE_RATIONAL, {{72, 1}});
        rationals(283, TYPE_RATIONAL, {{72, 1}});
        uints(296, TYPE_SHORT, {2});
        // The strip-offset (273) and byte-count (279) tags are created without values. The
        // striped-data tag is built on both of them.
        auto* offsets = static_cast<_tag_uint*>(ifd0_->add_tag(std::make_unique<_tag_uint>(273, TYPE_LONG)));
        auto* counts = static_cast<_tag_uint*>(ifd0_->add_tag(std::make_unique<_tag_uint>(279, TYPE_LONG)));
        auto strips = std::make_unique<_tag_striped_data>(offsets, counts);
        // One strip of w x h bytes, all 0x80.
        strips->as_string().push_back(std::string(std::size_t(w) * h, '\x80'));
        ifd0_->add_tag(std::move(strips));
    }

    zel::io::tiff::_ifd& ifd0() { return *ifd0_; }

    // The EXIF directory, linked from IFD0 on first use.
    zel::io::tiff::_ifd& exif() {
        using namespace zel::io::tiff;
        if (!exif_) {
            auto list = std::make_unique<_ifdlist>();
            list->push_back(std::make_unique<_ifd>());
            exif_ = list->back().get();
            auto* pointer = static_cast<_tag_uint*>(ifd0_->add_tag(std::make_unique<_tag_uint>(34665, TYPE_LONG)));
            auto ifds = std::make_unique<_tag_ifds>(pointer);
            ifds->as_ifdlist().push_back(std::move(list));
            ifd0_->add_tag(std::move(ifds));
        }
        return *exif_;
    }

    // Tag makers on either directory (ifd0() or exif()).
    exif_tiff& uints(std::uint32_t id, int type, std::vector<std::uint32_t> values) { return uints_in(*ifd0_, id, type, values); }
    // The static makers add one tag of the given id to any directory. Each moves its values into
    // the new tag.
    static void add_uints(zel::io::tiff::_ifd& d, std::uint32_t id, int type, std::vector<std::uint32_t> values) {
        auto tag = std::make_unique<zel::io::tiff::_tag_uint>(id, type);
        tag->as_unsigned() = std::move(values);
        d.add_tag(std::move(tag));
    }
    static void add_rationals(zel::io::tiff::_ifd& d, std::uint32_t id, int type,
                              std::vector<zel::io::tiff::_rational> values) {
        auto tag = std::make_unique<zel::io::tiff::_tag_rational>(id, type);
        tag->as_rational() = std::move(values);
        d.add_tag(std::move(tag));
    }
    static void add_strings(zel::io::tiff::_ifd& d, std::uint32_t id, std::vector<std::string> values) {
        auto tag = std::make_unique<zel::io::tiff::_tag_string>(id, zel::io::tiff::TYPE_ASCII);
        tag->as_string() = std::move(values);
        d.add_tag(std::move(tag));
    }
    static void add_bytes(zel::io::tiff::_ifd& d, std::uint32_t id, std::string bytes) {
        auto tag = std::make_unique<zel::io::tiff::_tag_undefined>(id, zel::io::tiff::TYPE_UNDEFINED);
        tag->as_undefined() = std::move(bytes);
        d.add_tag(std::move(tag));
    }
    exif_tiff& rationals(std::uint32_t id, int type, std::vector<zel::io::tiff::_rational> values) {
        add_rationals(*ifd0_, id, type, std::move(values));
        return *this;
    }
    exif_tiff& strings(std::uint32_t id, std::vector<std::string> values) {
        add_strings(*ifd0_, id, std::move(values));
        return *this;
    }

    // The whole file.
    std::string bytes(bool big_endian = false) {
        std::ostringstream out;
        zel::io::basic_types::_writer writer(out, big_endian);
        file_.write(writer);
        return out.str();
    }

private:
    exif_tiff& uints_in(zel::io::tiff::_ifd& d, std::uint32_t id, int type, std::vector<std::uint32_t> values) {
        add_uints(d, id, type, std::move(values));
        return *this;
    }

    // Owns every directory. ifd0_ and exif_ are non-owning pointers into it, and exif_ stays null
    // until exif() is first called.
    zel::io::tiff::_wtifffile file_;
    zel::io::tiff::_ifd* ifd0_ = nullptr;
    zel::io::tiff::_ifd* exif_ = nullptr;
};

// Readers of block entries for assertions.
inline bool has_entry(const zel::image::_meta_collection& block, const std::string& name) {
    // Presence is tested by name in the block's map, whatever the tag's type.
    return block.get_tag_map().count(name) != 0;
}
inline std::wstring wtext(const zel::image::_meta_collection& block, const std::string& name) {
    return zel::image::meta_tag_to_wstring(block.get_tag(name));
}
// The text as the bytes it was widened from (Latin-1).
inline std::string text(const zel::image::_meta_collection& block, const std::string& name) {
    // Narrows the widened text back to single bytes.
    return zel::utils::wstring_to_latin1(wtext(block, name));
}
inline zel::image::_rational rational(const zel::image::_meta_collection& block, const std::string& name) {
    return zel::image::meta_tag_to_rational(block.get_tag(name));
}
inline std::vector<int> ints(const zel::image::_meta_collection& block, const std::string& name) {
    return zel::image::meta_tag_to_int_vector(block.get_tag(name));
}
inline std::vector<std::string> names(const zel::image::_meta_collection& block) {
    std::vector<std::string> out;
    // Names in the map's iteration order.
    for (const auto& [name, tag] : block.get_tag_map()) out.push_back(name);
    return out;
}

}  // namespace zel_test
