// The decompressor of current Qor payloads.
#pragma once

#include <cstdint>

#include <zel/iQor/compressed_data.h>

namespace zel::iQor {

// Checks every size a record states before anything is allocated from it:
// the header's size against the library's image limits ("Image is too
// large"; sizes below 1 as "File read error"), one tile per pyramid reduction
// ("Assertion 'depth == m_tiles.size()'"), each tile's size walking from the
// full size down ("File read error" / "Tile sizes did not match
// prediction"), and the miniature's size and byte length (8 bytes per
// sample; "File read error" / "Miniature sizes did not match prediction").
// Needs only the record, so a container can run it when it opens a file.
void check_record_sizes(const _compressed_data& record);
// The same with the miniature's byte length given apart, for a record whose
// payload bytes have not been read yet.
void check_record_sizes(const _compressed_data& record, std::uint64_t miniature_length);

// Fills a working image of the header's size from its record; out-of-range
// pixels of the result are clamped by the image's own correction.
class _sqor_decompressor : public _decompressor_itf {
public:
    void decompress(image::_internal_image* pimage, _task_controller* progress) override;
};

}  // namespace zel::iQor
