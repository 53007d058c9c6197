// Reader of ICC profiles (versions 2 and 4): header checks, the tag table and
// the decoding of every known tag into the objects of zel/cmss/tagdata.h.
// Profiles come from files and from the user's display, so every count and
// offset is checked against the bytes before anything is read or allocated.
#pragma once

#include <zel/cmss/tagdata.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zel::cmss {

class _icc_profile {
public:
    // Reads a whole profile; raises _nvserror_runtime with a message naming
    // the fault when the bytes are not a readable profile.
    explicit _icc_profile(const std::string& bytes);
    _icc_profile(const void* bytes, std::size_t size);
    ~_icc_profile();

    _icc_profile(const _icc_profile&) = delete;
    _icc_profile& operator=(const _icc_profile&) = delete;

    int version = 0;          // major version (header byte 8, BCD)
    int device_class = 0;     // zel/cmss/signatures.h numbering
    int data_colorspace = 0;  // 1..25
    int pcs = 0;              // 1 XYZ or 2 Lab
    _xyz pcs_illuminant{0.9642f, 1.0f, 0.8249f};  // always D50
    _xyz media_white;                            // first triple of "wtpt"
    std::vector<float> chad;                     // nine values row by row
    int channels = 0;
    bool complete = false;
    std::map<std::string, std::unique_ptr<_tagdata_itf>> tags;

    // True when the tag exists and its object is a T.
    template <typename T>
    bool has_tag(const std::string& tag) const {
        const auto it = tags.find(tag);
        return it != tags.end() && dynamic_cast<const T*>(it->second.get()) != nullptr;
    }

    // The tag's object as a T; raises _nvserror_runtime "Bad profile: invalid
    // or missing tag '<tag>'" otherwise, or the decoder's own message for a
    // tag whose data could not be decoded.
    template <typename T>
    const T& get_tag(const std::string& tag) const {
        const auto it = tags.find(tag);
        const T* p = it == tags.end() ? nullptr : dynamic_cast<const T*>(it->second.get());
        if (!p) raise_missing(tag, it == tags.end() ? nullptr : it->second.get());
        return *p;
    }

    // The first triple of an XYZ tag.
    _xyz get_xyz(const std::string& tag) const;
    // The curve of a curve tag.
    const curve_data& get_curve(const std::string& tag) const;

    [[noreturn]] static void raise_bad_tag(const std::string& tag);
    [[noreturn]] static void raise_missing(const std::string& tag, const _tagdata_itf* found);

private:
    void read(const unsigned char* bytes, std::size_t size);
};

}  // namespace zel::cmss
