// test-link: TIFF::TIFF
#include <gtest/gtest.h>

#include "io/shell_command.h"
#include "io/temp_dir.h"

#include <zel/errors.h>
#include <zel/io/tiff/ifd.h>
// libtiff names three macros like the compression constants of this header;
// where a source before this one in the same build unit included <tiffio.h>,
// they are set aside while the header is read.
#pragma push_macro("COMPRESSION_NONE")
#pragma push_macro("COMPRESSION_LZW")
#pragma push_macro("COMPRESSION_PACKBITS")
#undef COMPRESSION_NONE
#undef COMPRESSION_LZW
#undef COMPRESSION_PACKBITS
#include <zel/io/tiff32_input/strip_stream.h>
#pragma pop_macro("COMPRESSION_PACKBITS")
#pragma pop_macro("COMPRESSION_LZW")
#pragma pop_macro("COMPRESSION_NONE")

#include <tiffio.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace zel_test;
using namespace zel::io::tiff32_input;

namespace {

// Each int becomes one byte, so 0xFE and -2 give the same byte.
std::string strip_bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

// Codes packed most significant bit first, each with its width.
std::string pack_codes(const std::vector<std::pair<int, int>>& codes) {
    // Only the low bits count of acc is still pending; older bits shift out of the 64-bit word
    // unused. Example: Clear at 9 bits then 65 emit 0x80, 0x10 and keep 2 bits waiting.
    std::string out;
    std::uint64_t acc = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        acc = (acc << width) | static_cast<std::uint64_t>(code);
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<char>((acc >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    // The last partial byte is padded with zero bits on the right.
    if (bits > 0) out.push_back(static_cast<char>((acc << (8 - bits)) & 0xff));
    return out;
}

// Everything the buffer delivers.
std::string drain(std::streambuf& buffer) {
    std::string out;
    // sbumpc both returns and consumes each byte, so the buffer refills itself as it empties.
    for (int c; (c = buffer.sbumpc()) != std::char_traits<char>::eof();) out.push_back(static_cast<char>(c));
    return out;
}

// source and table are declared before buffer, so both outlive it; any compression other than NONE
// or PACKBITS is decoded as LZW.
std::string decode(std::uint32_t compression, const std::string& data, std::uint32_t count) {
    std::istringstream source(data);
    _lzw_table table;
    std::unique_ptr<std::streambuf> buffer;
    if (compression == COMPRESSION_NONE) buffer = std::make_unique<_decompressor_none_buf>(source, count);
    else if (compression == COMPRESSION_PACKBITS) buffer = std::make_unique<_decompressor_packbits_buf>(source, count);
    else buffer = std::make_unique<_decompressor_lzw_buf>(source, count, table);
    return drain(*buffer);
}

}  // namespace

TEST(StripStream, DecodingTable) {
    struct decode_case {
        std::string name;
        std::uint32_t compression;
        std::string data;
        std::uint32_t count;  // 0: the data's size
        std::string expect;
    };
    std::string lzw_510;  // codes 258..509 added, then 510 switches to 10 bits
    // Clear, then literal A; the loop then sends each code as soon as it is added.
    std::vector<std::pair<int, int>> long_run = {{256, 9}, {65, 9}};
    std::string expect_510 = "A";
    // Each code k = 258.. is the previous string plus its first byte: runs of A.
    for (int k = 258; k <= 510; ++k) {
        long_run.emplace_back(k, k < 510 ? 9 : 9);
        // Code k decodes to k − 256 A's: 258 is "AA", 259 "AAA".
        expect_510 += std::string(static_cast<std::size_t>(k - 256), 'A');
    }
    // Entry 510 was added while 510 was read: the next code is 10 bits.
    long_run.emplace_back(66, 10);
    long_run.emplace_back(257, 10);
    expect_510 += "B";
    // PackBits: 0x02 copies three bytes, 0xFE repeats the next one three times, 0x80 does nothing,
    // 0x05 with two bytes left yields those two, and a byte count of 2 reads only 0xFD, 'E' for
    // four E's. LZW: 256 is Clear and 257 the end; four 9-bit codes need 36 bits, so a count of 4
    // bytes stops after A, B; a code above the next free entry, or a non-literal right after
    // Clear, ends the output.
    const std::vector<decode_case> cases = {
        {"packbits literal and run", COMPRESSION_PACKBITS, strip_bytes({0x02, 'A', 'B', 'C', 0xFE, 'D'}), 0, "ABCDDD"},
        {"packbits run at the byte count's end", COMPRESSION_PACKBITS, strip_bytes({0xFD, 'E', 'Z', 'Z'}), 2, "EEEE"},
        {"packbits -128 is skipped", COMPRESSION_PACKBITS, strip_bytes({0x80, 0x00, 'A', 0x80, 0xFF, 'B'}), 0, "ABB"},
        {"packbits short literal", COMPRESSION_PACKBITS, strip_bytes({0x05, 'A', 'B'}), 0, "AB"},
        {"lzw AB AB", COMPRESSION_LZW, pack_codes({{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}}), 0, "ABAB"},
        {"lzw code equal to next", COMPRESSION_LZW, pack_codes({{256, 9}, {65, 9}, {258, 9}, {257, 9}}), 0, "AAA"},
        {"lzw without a leading Clear", COMPRESSION_LZW, pack_codes({{65, 9}, {66, 9}, {258, 9}}), 0, "ABAB"},
        {"lzw ends at the byte count", COMPRESSION_LZW, pack_codes({{256, 9}, {65, 9}, {66, 9}, {67, 9}}), 4, "AB"},
        {"lzw code above next ends the data", COMPRESSION_LZW, pack_codes({{256, 9}, {65, 9}, {300, 9}, {66, 9}}), 0, "A"},
        {"lzw non-literal after Clear", COMPRESSION_LZW, pack_codes({{256, 9}, {258, 9}, {65, 9}}), 0, ""},
        {"lzw width grows at 510", COMPRESSION_LZW, pack_codes(long_run), 0, expect_510},
        {"none stops at the byte count", COMPRESSION_NONE, "abcdefgh", 5, "abcde"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.compression, c.data, c.count ? c.count : std::uint32_t(c.data.size())), c.expect);
    }
}

TEST(StripStream, UncompressedChunksAndFullLzwTable) {
    std::string data(10000, '\0');
    // Byte i holds i mod 256.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
    std::istringstream source(data);
    _decompressor_none_buf buffer(source, 10000);
    std::vector<std::streamsize> chunks;
    // sgetc refills without consuming and in_avail then reports the bytes buffered, showing
    // refills of at most 4096: 4096 + 4096 + 1808 = 10000.
    while (buffer.sgetc() != std::char_traits<char>::eof()) {
        chunks.push_back(buffer.in_avail());
        std::string sink(static_cast<std::size_t>(chunks.back()), '\0');
        buffer.sgetn(sink.data(), chunks.back());
    }
    EXPECT_EQ(chunks, (std::vector<std::streamsize>{4096, 4096, 1808}));

    // 4096 entries: codes stay 12 bits wide and nothing more is added until a
    // Clear.
    std::vector<std::pair<int, int>> codes = {{256, 9}, {0, 9}};
    std::string expect(1, '\0');
    int width = 9;
    // k is the entry each code adds; after the codes adding 510, 1022 and 2046 the next code is
    // one bit wider, reaching 12.
    for (int k = 258; k < 4096; ++k) {
        codes.emplace_back(0, width);  // literal 0 after 0: adds "00", "00"... (distinct codes)
        expect.push_back('\0');
        if (k == 510 || k == 1022 || k == 2046) ++width;
    }
    // Entries 258 to 4095 fill the table, so 65 at 12 bits decodes as A and adds nothing; 257 then
    // ends the data.
    codes.emplace_back(65, 12);
    codes.emplace_back(257, 12);
    expect.push_back('A');
    // The 1 MiB byte count exceeds the packed data, so only the end code stops decoding.
    EXPECT_EQ(decode(COMPRESSION_LZW, pack_codes(codes), 1u << 20), expect);
}

TEST(StripStream, StripsDecodeToWhatLibtiffReads) {
    temp_dir dir;
    const std::string src = dir.file("src.tif");
    // An 8-bit and a 16-bit source, so both sample widths pass through each compression.
    run("convert -size 97x61 plasma:fractal -seed 7 -depth 8 " + src);
    run("convert -size 97x61 gradient:red-blue -depth 16 " + dir.file("src16.tif"));
    for (const std::string& input : {src, dir.file("src16.tif")}) {
        for (const std::string compression : {"none", "lzw", "packbits"}) {
            for (const std::string order : {"-B", "-L"}) {
                const std::string path = dir.file("c.tif");
                // -r 7 puts seven rows in each strip, so the 61 rows give nine strips, the last of
                // five rows; -B and -L write big- and little-endian files.
                run("tiffcp " + order + " -r 7 -c " + compression + " " + input + " " + path);
                SCOPED_TRACE(input + " " + compression + " " + order);
                TIFF* tif = TIFFOpen(path.c_str(), "r");
                ASSERT_NE(tif, nullptr);
                std::ifstream in(path, std::ios::binary);
                zel::io::tiff::_tifffile file(in);
                auto& ifd = *file.get_ifds().at(0);
                // Tags 273 and 279 are StripOffsets and StripByteCounts, 259 is Compression and
                // 258 BitsPerSample.
                const auto& offsets = ifd.get_tag(273).as_unsigned();
                const auto& counts = ifd.get_tag(279).as_unsigned();
                const std::uint32_t scheme = ifd.get_uint(259);
                // One LZW table serves every strip of the file in turn.
                _lzw_table table;
                ASSERT_EQ(offsets.size(), TIFFNumberOfStrips(tif));
                for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
                    std::string expect(static_cast<std::size_t>(TIFFStripSize(tif)), '\0');
                    // -1 reads the whole strip; the last strip is shorter than TIFFStripSize, so
                    // expect is cut to the bytes actually read.
                    const tmsize_t n = TIFFReadEncodedStrip(tif, s, expect.data(), -1);
                    ASSERT_GT(n, 0);
                    expect.resize(static_cast<std::size_t>(n));
                    // Built from the same strip's offset and byte count as libtiff read, on its
                    // own stream of the file.
                    _strip_stream strip(scheme, file, offsets[s], counts[s], &table);
                    // libtiff hands out samples in machine order; so does our reader.
                    std::string got(expect.size(), '\0');
                    if (ifd.get_tag(258).as_unsigned().at(0) == 16)
                        strip.reader().read_int16_array(reinterpret_cast<std::uint16_t*>(got.data()), got.size() / 2);
                    else
                        strip.reader().read_int8_array(got.data(), got.size());
                    EXPECT_TRUE(got == expect) << "strip " << s;
                }
                TIFFClose(tif);
            }
        }
    }
}

TEST(StripStream, RunningOutFailsTheRead) {
    // A little-endian TIFF of 26 bytes with one IFD, then strip data where the PackBits byte 0x01
    // announces two literal bytes, 'x' and 'y'.
    std::istringstream in(strip_bytes({'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                 0x01, 'x', 'y'}));
    zel::io::tiff::_tifffile file(in);
    _strip_stream strip(COMPRESSION_PACKBITS, file, 26, 3);
    char out[4];
    // Three bytes are asked for but the strip yields only two, which must throw rather than return
    // short.
    EXPECT_THROW(strip.reader().read_int8_array(out, 3), zel::_nvserror_runtime);
    // Compression scheme 7 is refused when the strip stream is built.
    EXPECT_THROW(_strip_stream(7, file, 26, 3), zel::_nvserror_runtime);
}
