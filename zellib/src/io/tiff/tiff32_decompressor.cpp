/*
 * Opens the first directory of a TIFF file and decodes its strips into a caller's raster. The
 * constructor reads the size, layout, compression and predictor and refuses whatever the reader
 * cannot handle. It then checks that the strip bytes present in the file could fill the raster,
 * gathers the "TIFF" and "EXIF" blocks and the ICC profile, and requires the profile's colour
 * space to agree with the pixel's colour samples. read_pixels then takes one of three routes in
 * read_rows: direct reads of consecutive uncompressed strips, strip-by-strip decoding in file
 * order, or batches of compressed strips read serially and decoded on worker threads. Rows that no
 * strip reaches are zeroed last.
 */
#include "io/tiff/tiff32_decompressor.h"

#include <zel/color/colorspace.h>
#include <zel/errors.h>
#include <zel/image/generic_image.h>
#include <zel/image/meta_tag_string.h>
#include <zel/io/exif/exif_read.h>
#include <zel/io/tiff32_input/predictor.h>
#include <zel/io/tiff_meta.h>
#include <zel/task_controller.h>
#include <zel/threads.h>
#include <zel/utils/charconv.h>
#include <zel/utils/mformat.h>

#include <algorithm>
#include <exception>
#include <string>
#include <type_traits>

#include <oneapi/tbb/enumerable_thread_specific.h>

namespace zel::io::tiff32_input {

// Any type other than ELEMENT_FLOAT and ELEMENT_UINT8 reads as "16bit". The text becomes the "data
// type" entry of the TIFF block, which the writer parses back using the same three words.
const char* element_type_text(int type) {
    switch (type) {
    case ELEMENT_FLOAT: return "float";
    case ELEMENT_UINT8: return "8bit";
    default: return "16bit";
    }
}

// Both the format and the message are translated in the "zel_io" domain before the message fills
// {0}. The call raises, so it never returns.
void raise_tiff_input_error(const char* message) {
    raise_runtime_error_fmt(ZEL_HERE, zel::utils::mformat(zel::utils::translate("zel_io", "TIFF input: {0}")) %
                                          zel::utils::translate("zel_io", message));
}

namespace {

// Tag numbers the constructor reads from the first directory.
constexpr std::uint32_t TAG_IMAGE_WIDTH = 256;
constexpr std::uint32_t TAG_IMAGE_LENGTH = 257;
constexpr std::uint32_t TAG_BITS_PER_SAMPLE = 258;
constexpr std::uint32_t TAG_COMPRESSION = 259;
constexpr std::uint32_t TAG_PHOTOMETRIC = 262;
constexpr std::uint32_t TAG_STRIP_OFFSETS = 273;
constexpr std::uint32_t TAG_ORIENTATION = 274;
constexpr std::uint32_t TAG_SAMPLES_PER_PIXEL = 277;
constexpr std::uint32_t TAG_ROWS_PER_STRIP = 278;
constexpr std::uint32_t TAG_STRIP_BYTE_COUNTS = 279;
constexpr std::uint32_t TAG_PLANAR_CONFIGURATION = 284;
constexpr std::uint32_t TAG_PREDICTOR = 317;
constexpr std::uint32_t TAG_EXTRA_SAMPLES = 338;
constexpr std::uint32_t TAG_SAMPLE_FORMAT = 339;
constexpr std::uint32_t TAG_ICC_PROFILE = 34675;

// Compared with the colour space's get_signature() to choose the PhotometricInterpretation check
// and whether samples are inverted.
constexpr int SIGNATURE_RGB = 6;
constexpr int SIGNATURE_GRAY = 7;
constexpr int SIGNATURE_CMYK = 10;

// Returns the tag's values as unsigned integers, or an empty vector when the directory has no such
// tag, so callers can tell an absent tag from a present one.
std::vector<std::uint32_t> unsigned_values(const tiff::_ifd& ifd, std::uint32_t tag) {
    const tiff::_tagbase* t = ifd.find_tag(tag);
    return t ? t->as_unsigned() : std::vector<std::uint32_t>{};
}

// Maps one sample's SampleFormat and BitsPerSample to an element type. Formats 1 and 4 accept 8 or
// 16 bits, and format 3 accepts only 32 bits. Every other pair raises, so the function never falls
// off its end.
int sample_element_type(std::uint32_t format, std::uint32_t bits) {
    if (format == 1 || format == 4) {
        if (bits == 8) return ELEMENT_UINT8;
        if (bits == 16) return ELEMENT_UINT16;
        raise_tiff_input_error("unsupported bit depth");
    }
    if (format == 3) {
        if (bits == 32) return ELEMENT_FLOAT;
        raise_tiff_input_error("unsupported bit depth");
    }
    raise_tiff_input_error("unsupported sample type entry");
}

// Builds the per-pixel sample description. When SampleFormat and BitsPerSample are present, each
// must list exactly SamplesPerPixel values.
_sample_layout read_sample_layout(const tiff::_ifd& ifd, std::uint32_t photometric) {
    _sample_layout l;
    l.samples = ifd.get_uint(TAG_SAMPLES_PER_PIXEL, 1);
    if (l.samples == 0) raise_tiff_input_error("broken SamplesPerPixel value");
    const std::vector<std::uint32_t> formats = unsigned_values(ifd, TAG_SAMPLE_FORMAT);
    const std::vector<std::uint32_t> bits = unsigned_values(ifd, TAG_BITS_PER_SAMPLE);
    // Without an ExtraSamples tag, RGB (photometric 2) with four samples is taken as three colours
    // plus one extra sample. Any other layout has no extra samples.
    if (const tiff::_tagbase* extra = ifd.find_tag(TAG_EXTRA_SAMPLES))
        l.extra = extra->count();
    else
        l.extra = (photometric == 2 && l.samples == 4) ? 1 : 0;
    if (!formats.empty() && formats.size() != l.samples) raise_tiff_input_error("broken SampleFormat tag");
    if (!bits.empty() && bits.size() != l.samples) raise_tiff_input_error("broken BitsPerSample tag");
    // At least one colour sample must remain. An extra count equal to or above samples would leave
    // colors at zero or wrap the unsigned subtraction below.
    if (l.extra >= l.samples) raise_tiff_input_error("too long ExtraSample tag");
    l.colors = l.samples - l.extra;
    l.element_types.reserve(l.samples);
    for (std::uint32_t i = 0; i < l.samples; ++i)
        l.element_types.push_back(sample_element_type(formats.empty() ? 1 : formats[i], bits.empty() ? 1 : bits[i]));
    // True when every sample has the first sample's type. The list is never empty, since samples
    // is at least 1.
    l.uniform = std::all_of(l.element_types.begin(), l.element_types.end(),
                            [&](int t) { return t == l.element_types.front(); });
    return l;
}

// The most bytes `bytes` compressed bytes can decode to.
std::uint64_t decoded_capacity(std::uint32_t compression, std::uint64_t bytes) {
    // Gives an upper bound on the decoded size, used only to reject headers. Any scheme other than
    // none and PackBits is treated as LZW, the only other scheme the constructor admits.
    switch (compression) {
    case COMPRESSION_NONE: return bytes;
    case COMPRESSION_PACKBITS: return bytes * 64;  // a 2-byte run gives 128 bytes
    default: {
        // LZW: at least 9 bits a code; the i-th code after a Clear emits at
        // most i bytes, and no string is longer than 3,839 bytes.
        constexpr std::uint64_t longest = 3839;
        // Example: 9 bytes give 8 codes and at most 8 x 9 / 2 = 36 bytes. Past 3,839 codes, each
        // further code adds at most 3,839 bytes, so 9,000 bytes give 8,000 codes and at most
        // 7,370,880 + 4,161 x 3,839 = 23,344,959 bytes.
        const std::uint64_t codes = bytes * 8 / 9;
        if (codes <= longest) return codes * (codes + 1) / 2;
        return longest * (longest + 1) / 2 + (codes - longest) * longest;
    }
    }
}

}  // namespace

// The base class parses the stream. Each check below raises on the first unsupported or broken
// value, so read_rows only meets layouts that passed them.
_tiff32_decompressor::_tiff32_decompressor(std::istream& in) : tiff::_tifffile(in) {
    ZEL_ASSERT(!get_ifds().empty());  // the container reads at least one directory
    // Only the first directory is used; any further directories are not looked at here.
    const tiff::_ifd& ifd = *get_ifds().front();

    width = ifd.get_uint(TAG_IMAGE_WIDTH);
    height = ifd.get_uint(TAG_IMAGE_LENGTH);
    photometric = ifd.get_uint(TAG_PHOTOMETRIC);
    image::check_image_size(width, height);

    // A missing Compression tag means uncompressed.
    compression = ifd.get_uint(TAG_COMPRESSION, COMPRESSION_NONE);
    if (compression != COMPRESSION_NONE && compression != COMPRESSION_LZW && compression != COMPRESSION_PACKBITS)
        raise_tiff_input_error("unsupported compression");
    // Predictor defaults to none, and it is checked below only for LZW strips.
    predictor = ifd.get_uint(TAG_PREDICTOR, PREDICTOR_NONE);

    layout = read_sample_layout(ifd, photometric);
    // element_type() reports only the first sample's type, which can stand for the whole pixel
    // because mixed types are refused here.
    if (!layout.uniform) raise_tiff_input_error("samples of different element types are unsupported");

    // Only LZW strips carry a predictor: integers may be differenced, floats
    // may use the floating-point predictor; nothing else is read.
    if (compression == COMPRESSION_LZW && predictor != PREDICTOR_NONE) {
        const bool is_float = element_type() == ELEMENT_FLOAT;
        const bool supported = (predictor == PREDICTOR_HORIZONTAL && !is_float) ||
                               (predictor == PREDICTOR_FLOATING_POINT && is_float);
        if (!supported) raise_tiff_input_error("unsupported predictor");
    }

    // Rows must start at the top left and samples must be interleaved; read_rows assumes both.
    if (ifd.get_uint(TAG_ORIENTATION, 1) != 1) raise_tiff_input_error("unsupported orientation");
    if (ifd.get_uint(TAG_PLANAR_CONFIGURATION, 1) != 1) raise_tiff_input_error("unsupported PlanarConfiguration");

    // A missing RowsPerStrip means one strip holds the whole image.
    rows_per_strip = ifd.get_uint(TAG_ROWS_PER_STRIP, 0xFFFFFFFFu);
    if (rows_per_strip == 0) raise_tiff_input_error("broken RowsPerStrip value");

    strip_offsets = ifd.get_tag(TAG_STRIP_OFFSETS).as_unsigned();
    strip_byte_counts = ifd.get_tag(TAG_STRIP_BYTE_COUNTS).as_unsigned();
    // Every strip needs both an offset and a byte count, because the two lists are indexed
    // together by strip number everywhere below.
    if (strip_offsets.size() != strip_byte_counts.size()) raise_tiff_input_error("unbalanced strip offsets/lengths");
    // Must run after the layout, compression and strip lists are set, since it uses all three.
    check_strip_capacity();

    {
        // operator[] creates the "TIFF" entry, and the data type word is added after the
        // directory's own entries.
        image::_meta_collection& tiff_block = blocks["TIFF"];
        tiff_block = _tiff_meta(ifd);
        tiff_block.set_tag("data type",
                           image::wstring_to_meta_tag(zel::utils::widen_latin1(element_type_text(element_type()))));
    }
    // EXIF that cannot be read is dropped without failing the open, and no "EXIF" block is stored.
    try {
        image::_meta_collection exif;
        exif::read_exif_block(exif, ifd, get_reader(), false);
        blocks["EXIF"] = std::move(exif);
    } catch (const std::exception&) {
    }

    // Without a usable profile the samples are taken as sRGB.
    std::unique_ptr<color::_colorspace> space = color::make_colorspace_sRGB(true);
    if (const tiff::_tagbase* profile = ifd.find_tag(TAG_ICC_PROFILE)) {
        try {
            // If reading the profile bytes or building the ICC space throws, space stays sRGB for
            // the checks below.
            icc_profile = profile->as_undefined();
            space = color::make_colorspace_ICC(icc_profile);
        } catch (const std::exception&) {
        }
    }
    // An RGB space needs photometric RGB. Every space must also have as many data components as
    // the pixel has colour samples, for example 4 for CMYK.
    const int signature = space->get_signature();
    if (signature == SIGNATURE_RGB && photometric != 2) raise_tiff_input_error("unsupported PhotometricInterpretation");
    if (layout.colors != static_cast<std::uint32_t>(space->datacount()))
        raise_tiff_input_error("unbalanced number of colorspace/data components");
    // CMYK is always inverted, and grey is inverted only when the file marks WhiteIsZero
    // (photometric 0). read_rows applies the flag to each raster sample.
    invert = signature == SIGNATURE_CMYK || (signature == SIGNATURE_GRAY && photometric == 0);
}

_tiff32_decompressor::~_tiff32_decompressor() = default;

// A forged header must not make the reader allocate a raster that the file
// cannot fill: the strips, at their scheme's largest expansion of the bytes
// actually present, must reach the raster's size. Bytes that several strips
// claim count once, for the first strip in file order that holds them.
void _tiff32_decompressor::check_strip_capacity() {
    // The file's length bounds each strip, so byte counts that run past the end add nothing.
    const std::uint64_t file_length = get_reader().length();
    // Holds the bytes the raster will take, computed in 64 bits. For example, 100 x 50 pixels of 3
    // 16-bit samples need 30,000 bytes.
    const std::uint64_t needed = std::uint64_t(width) * height * layout.samples *
                                 (element_type() == ELEMENT_UINT8 ? 1 : element_type() == ELEMENT_UINT16 ? 2 : 4);
    // Strip indices are sorted by offset so that overlap can be measured against the bytes already
    // counted.
    std::vector<std::size_t> order(strip_offsets.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return strip_offsets[a] < strip_offsets[b]; });
    // counted_to is the end of the last range counted so far.
    std::uint64_t capacity = 0, counted_to = 0;
    for (std::size_t k : order) {
        // Example: strips at 100 (50 bytes) and 120 (50 bytes) count [100, 150) and then only
        // [150, 170). A strip wholly inside counted bytes, or past the file's end, is skipped.
        const std::uint64_t begin = std::max<std::uint64_t>(strip_offsets[k], counted_to);
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(strip_offsets[k]) + strip_byte_counts[k], file_length);
        if (end <= begin) continue;
        capacity += decoded_capacity(compression, end - begin);
        counted_to = end;
        // Stops as soon as the bound is reached; no strip is decoded here.
        if (capacity >= needed) return;
    }
    // Raises the library's general size error rather than a TIFF input error.
    if (capacity < needed) raise_runtime_error_str(ZEL_HERE, zel::utils::translate("zel_core", "Image is too large"));
}

namespace {

// A strip's compressed bytes in memory, read as a stream.
class _memory_buf : public std::streambuf {
public:
    // Points the get area at the string's bytes without copying them, so the string must outlive
    // the stream and must not be resized while it is read.
    explicit _memory_buf(std::string& bytes) { setg(bytes.data(), bytes.data(), bytes.data() + bytes.size()); }
};

// Compressed strips are read this many bytes at a time (or one strip, when
// larger) and decoded in parallel.
constexpr std::size_t batch_bytes = std::size_t(16) << 20;

}  // namespace

// T must match element_type(), because T alone chooses between the 8-bit, 16-bit and float read
// calls.
template <typename T>
void _tiff32_decompressor::read_rows(T* raster, _task_controller& controller) {
    // A stored row has W x S samples, while a raster row has W x C.
    const std::size_t W = width, H = height, S = layout.samples, C = layout.colors;
    const std::size_t rps = rows_per_strip;
    // Progress counts rows, and every route below steps it once for each row it fills.
    _task_progress_counter counter(controller, static_cast<std::int64_t>(H));
    const bool lzw = compression == COMPRESSION_LZW;
    // Predictors are honoured only for LZW, the only case in which the constructor checked them.
    const bool differencing = lzw && predictor == PREDICTOR_HORIZONTAL;
    const bool floating_point = lzw && predictor == PREDICTOR_FLOATING_POINT;
    // Without extra samples a row is read straight into the raster.
    const bool direct = S == C;
    // The file's byte order goes to the decoding readers; the direct route below requires
    // little-endian.
    const bool big_endian = get_reader().is_big_endian();

    // The strips that hold rows; the rows after them stay zero.
    const std::size_t needed = (H + rps - 1) / rps;
    // Example: H = 10 and rps = 4 need 3 strips. A file listing only 2 reaches 8 rows, and rows 8
    // and 9 are zeroed at the end. Listed strips beyond the needed count are never read.
    const std::size_t strips = std::min(strip_offsets.size(), needed);
    const std::size_t reached = strips == needed ? H : strips * rps;

    // Scratch of one decoding thread.
    struct _scratch {
        // row holds one stored row, extras included, when the raster cannot take it directly.
        // stored holds one row's raw bytes for the floating-point predictor, at 4 bytes per
        // sample.
        std::vector<T> row;
        std::vector<std::uint8_t> stored;
    };
    // Each route, and each parallel sub-range, builds its own scratch, so no buffer is shared
    // between strips decoded at the same time.
    auto make_scratch = [&] {
        _scratch s;
        if (!direct) s.row.resize(W * S);
        if (floating_point) s.stored.resize(W * S * 4);
        return s;
    };
    // Rows [k x rps, (k + 1) x rps) of strip k, from its decoding stream.
    auto decode_strip = [&](std::size_t k, basic_types::_reader& reader, _scratch& scratch) {
        // The last strip may hold fewer than rps rows.
        const std::size_t end = std::min(H, (k + 1) * rps);
        for (std::size_t y = k * rps; y < end; ++y) {
            counter.step();
            // Raster rows are W x C samples apart whatever S is.
            T* out = raster + y * W * C;
            // In the direct case samples are decoded straight into the raster row.
            T* in = direct ? out : scratch.row.data();
            if constexpr (std::is_same_v<T, float>) {
                if (floating_point) {
                    // The floating-point predictor works on the row's bytes as a whole, so they
                    // are read raw and turned into floats afterwards.
                    reader.read_int8_array(scratch.stored.data(), scratch.stored.size());
                    undo_floating_point_prediction(scratch.stored.data(), W, static_cast<std::uint32_t>(S), in);
                } else {
                    // Without that predictor, floats are read in the file's byte order.
                    reader.read_float_array(in, W * S);
                }
            } else {
                if constexpr (std::is_same_v<T, std::uint8_t>)
                    reader.read_int8_array(in, W * S);
                else
                    reader.read_int16_array(in, W * S);
                // Differencing is undone on all S samples of the stored row, before extra samples
                // are dropped, since each sample's differences run along its own channel.
                if (differencing) undo_horizontal_differencing(in, W, static_cast<std::uint32_t>(S));
            }
            // Keeps the first C of each pixel's S samples and drops the extra samples.
            if (!direct)
                for (std::size_t x = 0; x < W; ++x) std::copy_n(in + x * S, C, out + x * C);
            // Inversion runs on the raster row after copying, so it only touches colour samples.
            // Floats become 1 - x and integers their bitwise complement; for example, an 8-bit 16
            // becomes 239.
            if (invert) {
                T* stop = out + W * C;
                if constexpr (std::is_same_v<T, float>)
                    for (T* p = out; p != stop; ++p) *p = 1.0f - *p;
                else
                    for (T* p = out; p != stop; ++p) *p = static_cast<T>(~*p);
            }
        }
    };

    // This route needs no conversion at all: no compression, no extra samples to drop, no
    // inversion, and file bytes already in little-endian order.
    if (compression == COMPRESSION_NONE && direct && !invert && !big_endian) {
        // Uncompressed little-endian rows are the raster's own bytes: strips
        // that follow each other in the file are read in runs of up to a few
        // MiB straight into the raster, without a buffer between.
        constexpr std::uint64_t run_bytes = std::uint64_t(4) << 20;
        // Example: 1,000 pixels of 3 16-bit samples make 6,000-byte rows.
        const std::uint64_t row_bytes = std::uint64_t(W) * S * sizeof(T);
        std::istream& file = get_reader().get_stream();
        auto* bytes = reinterpret_cast<char*>(raster);
        // k advances inside the do-while, covering one or more strips for each seek and read.
        for (std::size_t k = 0; k < strips;) {
            // Strip k and the ones right after it in the file, each holding
            // its rows whole.
            const std::size_t first_row = k * rps;
            // offset stays at the run's start. length grows with each strip's rows, so the next
            // strip joins the run only if it begins exactly where the run ends.
            std::uint64_t offset = strip_offsets[k], length = 0;
            std::size_t end_row = first_row;
            do {
                // Only the bytes of the strip's rows are read; any bytes its count lists beyond
                // them are never read.
                const std::size_t rows = std::min(H, (k + 1) * rps) - k * rps;
                const std::uint64_t need = rows * row_bytes;
                // A strip shorter than its rows ends the data early, as the
                // strip stream would find it.
                if (strip_byte_counts[k] < need) basic_types::detail::raise_read_error();
                // A run stops after the strip that takes it to 4 MiB or more, so a run can pass
                // that size by one strip.
                length += need;
                end_row += rows;
                ++k;
            } while (k < strips && length < run_bytes && strip_offsets[k] == offset + length);
            // Clears any earlier failure state so that the seek and read below are not refused.
            file.clear();
            get_reader().seek(offset);
            // Consecutive strips hold consecutive rows in the raster too, so one read fills the
            // whole run.
            file.read(bytes + first_row * row_bytes, static_cast<std::streamsize>(length));
            // A short read raises rather than leaving part of the raster unfilled.
            if (!file.good() || static_cast<std::uint64_t>(file.gcount()) != length)
                basic_types::detail::raise_read_error();
            // Progress for the run is reported only after its read.
            for (std::size_t y = first_row; y < end_row; ++y) counter.step();
        }
    } else if (compression == COMPRESSION_NONE || strips < 2) {
        // Uncompressed strips are only copied: read them in file order.
        if (lzw && !lzw_table_) lzw_table_ = std::make_unique<_lzw_table>();
        // One scratch and the object's own LZW table serve every strip here, since these strips
        // are decoded one after another.
        _scratch scratch = make_scratch();
        for (std::size_t k = 0; k < strips; ++k) {
            // Each strip stream reads its bytes from the file itself, at the strip's offset and
            // count.
            _strip_stream strip(compression, *this, strip_offsets[k], strip_byte_counts[k], lzw_table_.get());
            decode_strip(k, strip.reader(), scratch);
        }
    } else {
        // Compressed strips are independent: read a batch of them in file
        // order, then decode the batch on the worker threads, each thread
        // with its own LZW table.
        tbb::enumerable_thread_specific<std::unique_ptr<_lzw_table>> tables;
        // Strips are clamped to the file's length before reading, so a byte count past the end
        // reads only what exists.
        const std::uint64_t file_length = get_reader().length();
        std::istream& file = get_reader().get_stream();
        // Holds one string per strip of the current batch, indexed from first.
        std::vector<std::string> bytes;
        // Reading stays serial because the file stream is shared; only the decoding runs in
        // parallel.
        for (std::size_t first = 0; first < strips;) {
            bytes.clear();
            std::size_t total = 0, k = first;
            // A batch takes at least one strip and keeps adding strips while it holds under 16
            // MiB. A single large strip therefore forms its own batch, and a batch may pass the
            // limit by its last strip.
            while (k < strips && (k == first || total < batch_bytes)) {
                const std::uint64_t offset = strip_offsets[k];
                // present is 0 for a strip that starts at or past the end of the file, so its
                // decoding sees an empty stream.
                const std::size_t present = offset >= file_length ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(strip_byte_counts[k], file_length - offset));
                std::string& b = bytes.emplace_back(present, '\0');
                if (present > 0) {
                    file.clear();  // a failed read before (the EXIF block's) must not fail the seek
                    get_reader().seek(offset);
                    file.read(b.data(), static_cast<std::streamsize>(present));
                    // A short read keeps only the bytes actually read, and the decoder sees the
                    // strip end there.
                    b.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
                    // Clears the state a short read leaves, ready for the next strip's seek.
                    file.clear();
                }
                total += b.size();
                ++k;
            }
            // parallel_for hands out sub-ranges of [first, k). Different strips fill disjoint
            // raster rows, so the threads write without locking.
            threads::parallel_for(first, k, [&](std::size_t begin, std::size_t end) {
                _scratch scratch = make_scratch();
                // tables.local() gives each worker thread one LZW table, created on first use and
                // reused in later batches.
                std::unique_ptr<_lzw_table>& table = tables.local();
                if (lzw && !table) table = std::make_unique<_lzw_table>();
                for (std::size_t j = begin; j < end; ++j) {
                    std::string& b = bytes[j - first];
                    _memory_buf memory(b);
                    std::istream source(&memory);
                    // This stream reads from memory, so the file's byte order is passed to it
                    // explicitly.
                    _strip_stream strip(compression, source, static_cast<std::uint32_t>(b.size()), big_endian, table.get());
                    decode_strip(j, strip.reader(), scratch);
                }
            });
            // The next batch starts after the last strip read.
            first = k;
        }
    }
    // Zeroes rows [reached, H), which no listed strip covers; when every needed strip is listed,
    // this range is empty.
    std::fill(raster + reached * W * C, raster + H * W * C, T(0));
}

// The three overloads instantiate read_rows for the three raster types, and the caller must pick
// the one that matches element_type().
void _tiff32_decompressor::read_pixels(std::uint8_t* raster, _task_controller& controller) {
    read_rows(raster, controller);
}
void _tiff32_decompressor::read_pixels(std::uint16_t* raster, _task_controller& controller) {
    read_rows(raster, controller);
}
void _tiff32_decompressor::read_pixels(float* raster, _task_controller& controller) { read_rows(raster, controller); }

}  // namespace zel::io::tiff32_input
