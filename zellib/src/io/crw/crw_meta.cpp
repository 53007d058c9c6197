// The CRW metadata collection: the shot description out of a CIFF file's
// records.
#include <zel/errors.h>
#include <zel/image/meta_collection.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_string.h>
#include <zel/io/ciff.h>
#include <zel/io/crw_meta.h>
#include <zel/utils/charconv.h>

#include <cmath>
#include <cstdlib>

namespace zel::io::crw {

// Turns a signed 16-bit word into an EV value. The low five bits of the magnitude are a fraction
// in 32nds and the rest is the whole part; the sign is then put back. Example: 44 gives i = 1 and
// f = 12, so 1 + 1/3 ≈ 1.333, and -44 gives -1.333.
float canon_ev(std::int16_t value) {
    const float sign = value < 0 ? -1.0f : 1.0f;
    // Widening to int before std::abs keeps -32768 representable: its magnitude 32768 gives i =
    // 1024 and f = 0.
    const int a = std::abs(static_cast<int>(value));
    const int f = a & 0x1F;
    const int i = a >> 5;
    float fraction = static_cast<float>(f) / 32.0f;
    // The fraction codes 0x0C and 0x14 are read as exact thirds rather than 12/32 and 20/32, so
    // 0x2C is 1.333… and not 1.375.
    if (f == 0x0C)
        fraction = 1.0f / 3.0f;
    else if (f == 0x14)
        fraction = 2.0f / 3.0f;
    return sign * (static_cast<float>(i) + fraction);
}

namespace {

// A CIFF file whose collect() walks the records and fills `meta`. The public iso, auto_iso and
// base_iso fields carry values from the settings walk to the final ISO choice, and read_meta
// copies `meta` out afterwards.
class _crw_file : public ciff::_cifffile {
public:
    explicit _crw_file(std::istream& in) : ciff::_cifffile(in) {}
    virtual ~_crw_file() = default;

    // Fills the collection from the start heap.
    void collect() {
        // For "CCDR" the records sit in child 0x300A of the root, and a missing or non-heap child
        // raises. For "TIFP" the root itself is walked, and any other subtype raises.
        const ciff::_heap* start = nullptr;
        if (subtype() == "CCDR") {
            start = dynamic_cast<const ciff::_heap*>(root().find(0x300A));
            if (start == nullptr) raise_runtime_error(ZEL_HERE, "Not supported CRW file");
        } else if (subtype() == "TIFP") {
            start = &root();
        } else {
            raise_runtime_error(ZEL_HERE, "Unknown/unsupported CIFF file");
        }
        // Only direct children of the start heap are seen. An unknown id, or a record whose class
        // differs from the expected one (dynamic_cast gives null), is skipped without error.
        for (const auto& [id, tag] : *start) {
            switch (id) {
                case 0x0805:
                    if (const auto* t = dynamic_cast<const ciff::_tag_ascii*>(tag.get()))
                        set_text("Description", t->text);
                    break;
                case 0x1804:
                    if (const auto* t = dynamic_cast<const ciff::_tag_RecordID*>(tag.get()))
                        meta.set_tag("RecordID", image::int_to_meta_tag(static_cast<int>(t->value)));
                    break;
                case 0x180E:
                    if (const auto* t = dynamic_cast<const ciff::_tag_CapturedTime*>(tag.get()))
                        meta.set_tag("CapturedTime.TimeCount",
                                     image::int_to_meta_tag(static_cast<int>(t->time_count)));
                    break;
                case 0x2807:
                    // Nested heaps are handed to their own walkers: 0x2807 for maker, model and
                    // owner, and 0x300B for the word arrays.
                    if (const auto* h = dynamic_cast<const ciff::_heap*>(tag.get())) walk_camera(*h);
                    break;
                case 0x300B:
                    if (const auto* h = dynamic_cast<const ciff::_heap*>(tag.get())) walk_settings(*h);
                    break;
                default: break;
            }
        }
        // A value chosen by camera_settings wins. Only when iso is still -1 and both shot-info
        // values were read is it derived. Example: word 1 = 0 gives auto_iso = 100, and word 2 =
        // 160 gives base_iso = 100·2^5/32 = 100, so the product is 100·100/100 = 100.
        if (iso < 0 && auto_iso > 0.0f && base_iso > 0.0f) {
            // Forged words reach 2^1023: the product saturates before it
            // becomes an integer.
            const float product = auto_iso * base_iso / 100.0f;
            // 2147483520 is the largest float below 2^31, so any product under it converts to
            // int32 without leaving the range.
            iso = product < 2147483520.0f ? static_cast<std::int32_t>(product) : 2147483647;
        }
        // No ISO entry is written while iso is -1, or when a tiny product truncated to 0.
        if (iso > 0) meta.set_tag("ISO", image::int_to_meta_tag(iso));
    }

    // -1 marks "not found" for all three values, and collect() tests for that before using them.
    std::int32_t iso = -1;
    float auto_iso = -1.0f;
    float base_iso = -1.0f;
    image::_meta_collection meta;

private:
    // Text bytes are widened as Latin-1, one byte to one wide character.
    void set_text(const char* name, const std::string& text) {
        meta.set_tag(name, image::wstring_to_meta_tag(zel::utils::widen_latin1(text)));
    }

    void walk_camera(const ciff::_heap& heap) {
        for (const auto& [id, tag] : heap) {
            if (id == 0x080A) {
                if (const auto* t = dynamic_cast<const ciff::_tag_ModelName*>(tag.get())) {
                    set_text("Maker", t->maker);
                    set_text("Model", t->model);
                }
            } else if (id == 0x0810) {
                if (const auto* t = dynamic_cast<const ciff::_tag_ascii*>(tag.get())) set_text("OwnerName", t->text);
            }
        }
    }

    // Only word-array records are used. The order of 0x102A and 0x102D within the heap does not
    // matter, because they set separate fields that collect() combines afterwards.
    void walk_settings(const ciff::_heap& heap) {
        for (const auto& [id, tag] : heap) {
            const auto* words = dynamic_cast<const ciff::_tag_word*>(tag.get());
            if (words == nullptr) continue;
            if (id == 0x102A)
                shot_info(words->values);
            else if (id == 0x102D)
                camera_settings(words->values);
        }
    }

    // A record shorter than the words asked for simply lacks those values.
    static bool word(const std::vector<std::uint16_t>& w, std::size_t i, std::int16_t& out) {
        // A short record yields false, and the caller then leaves that value unset.
        if (i >= w.size()) return false;
        // The unsigned word is reinterpreted as signed, so 0xFFE0 becomes -32.
        out = static_cast<std::int16_t>(w[i]);
        return true;
    }

    void shot_info(const std::vector<std::uint16_t>& w) {
        std::int16_t v = 0;
        // auto_iso = 100·2^(v/32): v = 32 gives 200, and v = -32 gives 50.
        if (word(w, 1, v)) auto_iso = 100.0f * std::exp2(static_cast<float>(v) / 32.0f);
        // The same curve divided by 32: v = 160 gives 100·32/32 = 100.
        if (word(w, 2, v)) base_iso = 100.0f * std::exp2(static_cast<float>(v) / 32.0f) / 32.0f;
        // An aperture of 2^(EV/2): v = 128 gives canon_ev 4 and so f/4.
        if (word(w, 4, v)) meta.set_tag("TargetAperture", image::float_to_meta_tag(std::exp2(canon_ev(v) / 2.0f)));
        // An exposure time of 2^(-EV) seconds: v = 192 gives EV 6, which is 1/64 s.
        if (word(w, 5, v)) meta.set_tag("TargetExposureTime", image::float_to_meta_tag(std::exp2(-canon_ev(v))));
        // Words 21 and 22 use the same formulas as words 4 and 5, giving the FNumber and
        // ExposureTime entries.
        if (word(w, 21, v)) meta.set_tag("FNumber", image::float_to_meta_tag(std::exp2(canon_ev(v) / 2.0f)));
        if (word(w, 22, v)) meta.set_tag("ExposureTime", image::float_to_meta_tag(std::exp2(-canon_ev(v))));
    }

    void camera_settings(const std::vector<std::uint16_t>& w) {
        std::int16_t v = 0;
        // Without word 16 the iso field stays as it was.
        if (!word(w, 16, v)) return;
        // Only codes 16 to 20 are mapped, each doubling the ISO from 50. Any other code leaves iso
        // at -1, so collect() falls back to the derived value.
        switch (v) {
            case 16: iso = 50; break;
            case 17: iso = 100; break;
            case 18: iso = 200; break;
            case 19: iso = 400; break;
            case 20: iso = 800; break;
            default: break;
        }
    }
};

}  // namespace

// Any exception from collect() propagates, so a caller gets either a full collection or none. The
// result is a heap copy of the file's collection.
std::unique_ptr<image::_meta_collection> read_meta(std::istream& in) {
    _crw_file file(in);
    file.collect();
    return std::make_unique<image::_meta_collection>(file.meta);
}

}  // namespace zel::io::crw
