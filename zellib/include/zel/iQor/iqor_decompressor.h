// The decompressor of legacy ("0004") Qor payloads: an integer wavelet
// decomposition whose lowest band is the miniature and whose detail bands are
// the tiles, turned into B, e and f by fixed scales.
#pragma once

#include <cstdint>
#include <vector>

#include <zel/channel.h>
#include <zel/iQor/compressed_data.h>

namespace zel::iQor {

// One expected band of the legacy tile scheme.
struct _tile_rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The bands of a W x H image in creation order: while a side is 20 or more
// it is halved (the right half, then the bottom half, split off as detail
// bands); the last entry is the lowest band. Consumed from the end.
std::vector<_tile_rect> legacy_tile_scheme(int width, int height);

// The integer image of the legacy payload: int32 B, int16 e and f.
struct _llb_image {
    _llb_image(int width, int height);
    int width;
    int height;
    _channel<std::int32_t> B;
    _channel<std::int16_t> e;
    _channel<std::int16_t> f;
};

// One-dimensional inverse lifting of a line of n samples (the first
// (n + 1) / 2 the low band, the rest the high band) read and written with
// the given step.
void inverse_lifting(std::int32_t* line, int n, std::int64_t step);
void inverse_lifting(std::int16_t* line, int n, std::int64_t step);

// Abstract setup of the colour adapter.
class llb_setup_itf {
public:
    virtual ~llb_setup_itf();
    virtual float brightness_scale() const = 0;
    virtual float chroma_scale() const = 0;
    virtual float reference_brightness() const = 0;
};

class _converter_setup_decompressor : public llb_setup_itf {
public:
    _converter_setup_decompressor(float K, float C, float Blin) : m_K(K), m_C(C), m_Blin(Blin) {}
    float brightness_scale() const override { return m_K; }
    float chroma_scale() const override { return m_C; }
    float reference_brightness() const override { return m_Blin; }

private:
    float m_K;
    float m_C;
    float m_Blin;
};

// Checks every size a legacy record states before anything is allocated from
// it: the header's size against the library's image limits ("Image is too
// large"; sizes below 1 as "File read error"), the miniature and each tile
// against the tile scheme (the scheme's assertions) and the miniature's byte
// length, given apart so that a container can check a record whose payload
// bytes it has not read yet (8 bytes per sample; "File read error").
void check_legacy_record_sizes(const _compressed_data& record, std::uint64_t miniature_length);

class _iqor_decompressor : public _decompressor_itf {
public:
    // Fills the image's planes and writes Blin as its "NVS::B0"; reports no
    // progress.
    void decompress(image::_internal_image* pimage, _task_controller* progress) override;

    // The integer image of the record (tiles checked, decoded, placed and
    // inverse-transformed), before the colour adapter.
    _llb_image decode_integers() const;
};

}  // namespace zel::iQor
