#include "io/jpeg/jpeg_decompressor.h"

#include <zel/errors.h>
#include <zel/image/generic_image.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_string.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zel::io::jpeg_input {

using jpeg::guarded;

namespace {

const wchar_t* colorspace_name(J_COLOR_SPACE space) {
    switch (space) {
        case JCS_GRAYSCALE: return L"grayscale";
        case JCS_RGB: return L"RGB";
        case JCS_YCbCr: return L"YCbCr";
        case JCS_CMYK: return L"CMYK";
        case JCS_YCCK: return L"YCCK";
        default: return L"unknown";
    }
}

// How many pixels one byte of a file may stand for, at most. A Huffman-coded
// block costs at least one bit, and the component with the largest sampling
// factors has a block for every 8 x 8 pixels (a frame may leave scans out, so
// allow for the smallest component's 32 x 32 pixels per block); arithmetic
// coding of a flat image goes much further (about 2^17 pixels a byte was seen
// on a flat 24 Mpx picture). A frame size beyond this is a forged header.
constexpr std::int64_t huffman_pixels_per_byte = 8 * 1024;
constexpr std::int64_t arithmetic_pixels_per_byte = std::int64_t(1) << 18;
// Small frames are never refused by the bound above.
constexpr std::int64_t unchecked_pixels = std::int64_t(1) << 16;

// Every scan of a progressive file passes over the whole frame, and a scan
// costs a few bytes: a file of thousands of scans would keep the decoder busy
// for hours. Encoders write about ten.
constexpr int max_scans = 1000;
void check_scan_count(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > max_scans) jpeg::fail_from_callback(cinfo, "JPEG: too many scans");
}

}  // namespace

_jpeg_decompressor::_jpeg_decompressor(std::istream& in) {
    jpeg::install_error_handler(common(), handler_);
    bytes_in_file_ = jpeg::bytes_remaining(in);
    // The destroyer comes first: jpeg_destroy is safe on a half-created
    // object (the memory manager is null until it exists).
    destroyer_ = std::make_unique<_destroyer>(common());
    const bool created = guarded(common(), [c = &cinfo_] { jpeg_create_decompress(c); });
    if (!created) raise_libjpeg_error();
    source_ = jpeg::make_jpeg_source(in);
    cinfo_.src = &source_->pub;
    progress_.progress_monitor = check_scan_count;
    cinfo_.progress = &progress_;
    const bool saving = guarded(common(), [c = &cinfo_] {
        jpeg_save_markers(c, JPEG_COM, 0xFFFF);
        for (int m = 0; m < 16; ++m) jpeg_save_markers(c, JPEG_APP0 + m, 0xFFFF);
    });
    if (!saving) raise_libjpeg_error();
    read_header();
    read_icc_profile();
    read_exif_markers();
    read_density();
}

_jpeg_decompressor::~_jpeg_decompressor() = default;

void _jpeg_decompressor::raise_libjpeg_error() const {
    raise_runtime_error_str(ZEL_HERE, std::string(handler_.message));
}

void _jpeg_decompressor::read_header() {
    if (!guarded(common(), [c = &cinfo_] { jpeg_read_header(c, TRUE); })) raise_libjpeg_error();

    auto meta = std::make_unique<_jpegmeta>();
    const int n = cinfo_.num_components;
    meta->set_tag("Height", image::int_to_meta_tag(static_cast<int>(cinfo_.image_height)));
    meta->set_tag("Width", image::int_to_meta_tag(static_cast<int>(cinfo_.image_width)));
    meta->set_tag("Components", image::int_to_meta_tag(n));
    meta->set_tag("JPEG Colorspace", image::wstring_to_meta_tag(colorspace_name(cinfo_.jpeg_color_space)));
    meta->set_tag("Mode", image::wstring_to_meta_tag(cinfo_.progressive_mode ? L"progressive" : L"sequential"));
    meta->set_tag("Coding", image::wstring_to_meta_tag(cinfo_.arith_code ? L"arithmetic" : L"Huffman"));
    std::vector<int> ids(std::size_t(std::max(n, 0))), h(ids.size()), v(ids.size()), q(ids.size());
    int largest_table = -1;
    for (int k = 0; k < n; ++k) {
        const jpeg_component_info& comp = cinfo_.comp_info[k];
        const int index = comp.component_index;
        if (index < 0 || index >= n) continue;
        ids[index] = comp.component_id;
        h[index] = comp.h_samp_factor;
        v[index] = comp.v_samp_factor;
        q[index] = comp.quant_tbl_no;
        largest_table = std::max(largest_table, comp.quant_tbl_no);
    }
    meta->set_tag("Component ID", image::int_vector_to_meta_tag(ids));
    meta->set_tag("H Sampling", image::int_vector_to_meta_tag(h));
    meta->set_tag("V Sampling", image::int_vector_to_meta_tag(v));
    meta->set_tag("Qtable index", image::int_vector_to_meta_tag(q));
    if (largest_table < 0)
        raise_runtime_error_str(ZEL_HERE,
                                zel::utils::translate("zel_io", "Illegal JPEG: not using quantization tables"));
    std::vector<int> tables{largest_table + 1, DCTSIZE2};
    for (int t = 0; t <= largest_table; ++t) {
        // libjpeg has NUM_QUANT_TBLS slots; a larger number names no table.
        if (t >= NUM_QUANT_TBLS || cinfo_.quant_tbl_ptrs[t] == nullptr)
            raise_runtime_error_fmt(
                ZEL_HERE,
                zel::utils::mformat(zel::utils::translate("zel_io", "Bad JPEG: missing quantization table N{0}")) % t);
        const JQUANT_TBL& table = *cinfo_.quant_tbl_ptrs[t];
        tables.insert(tables.end(), table.quantval, table.quantval + DCTSIZE2);
    }
    meta->set_tag("QTables", image::int_vector_to_meta_tag(tables));
    meta->set_tag("Info version", image::int_vector_to_meta_tag({0, 0}));
    jpegmeta = std::move(meta);
    check_frame_size();
}

// The frame size is the file's word only: it must fit the image limits and
// the bytes the file holds before anything is allocated for it.
void _jpeg_decompressor::check_frame_size() const {
    const std::int64_t w = cinfo_.image_width, h = cinfo_.image_height;
    image::check_image_size(w, h);
    if (bytes_in_file_ < 0) return;
    const std::int64_t per_byte = cinfo_.arith_code ? arithmetic_pixels_per_byte : huffman_pixels_per_byte;
    if (w * h > unchecked_pixels && w * h / per_byte > bytes_in_file_)
        raise_runtime_error_str(
            ZEL_HERE, zel::utils::translate("zel_io", "Bad JPEG: the frame is larger than the file can hold"));
}

std::string icc_profile_of_markers(jpeg_saved_marker_ptr markers) {
    static const char signature[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', '\0'};
    int total = 0, expected = 1;
    std::string result;
    for (jpeg_saved_marker_ptr m = markers; m != nullptr; m = m->next) {
        if (m->marker != JPEG_APP0 + 2 || m->data_length < 14 || std::memcmp(m->data, signature, 12) != 0)
            continue;
        const int sequence = m->data[12], count = m->data[13];
        if (count == 0) continue;
        if (total == 0)
            total = count;
        else if (count != total)
            continue;
        if (sequence > total || sequence != expected) continue;
        result.append(reinterpret_cast<const char*>(m->data) + 14, m->data_length - 14);
        ++expected;
    }
    if (total == 0 || expected != total + 1) return {};
    return result;
}

void _jpeg_decompressor::read_icc_profile() { icc_profile = icc_profile_of_markers(cinfo_.marker_list); }

void _jpeg_decompressor::read_density() {
    if (!cinfo_.saw_JFIF_marker) return;
    if (cinfo_.density_unit == 1)
        dpi = static_cast<float>(cinfo_.X_density);
    else if (cinfo_.density_unit == 2)
        dpi = static_cast<float>(double(cinfo_.X_density) * double(25.4f) / 10.0);
}

void _jpeg_decompressor::start() {
    // libjpeg's own memory (the coefficient buffers of progressive and
    // multi-scan files) is bounded by the checked frame: two bytes a sample
    // at most, with room for block padding.
    const std::int64_t samples = std::int64_t(cinfo_.image_width) * cinfo_.image_height * cinfo_.num_components;
    cinfo_.mem->max_memory_to_use = static_cast<long>(std::min<std::int64_t>(
        samples * 3 + (std::int64_t(64) << 20), std::int64_t(1) << 62));
    if (!guarded(common(), [c = &cinfo_] { jpeg_start_decompress(c); })) raise_libjpeg_error();
    started_ = true;
}

void _jpeg_decompressor::read_row(unsigned char* row) {
    JDIMENSION scans_read = 0;
    if (!guarded(common(), [c = &cinfo_, row, got = &scans_read] {
            JSAMPROW rows[1] = {row};
            *got = jpeg_read_scanlines(c, rows, 1);
        }))
        raise_libjpeg_error();
    ZEL_ASSERT(scans_read == 1);
}

bool _jpeg_decompressor::finish() noexcept {
    if (!started_) return true;
    return guarded(common(), [c = &cinfo_] { jpeg_finish_decompress(c); });
}

}  // namespace zel::io::jpeg_input
