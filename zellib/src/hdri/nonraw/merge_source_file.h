// A merge source file opened through the input drivers, so that its size can
// be read before its pixels are loaded.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <zel/hdri/merge.h>
#include <zel/io/io_itf.h>
#include <zel/io/zelstream.h>

namespace zel::hdri::detail {

class _merge_source_file {
public:
    // Opens the file and its reader (found by probing); raises what
    // load_merge_source raises for a file that cannot be opened.
    explicit _merge_source_file(const std::wstring& path);
    ~_merge_source_file();

    // The raster's width and height from the reader's metadata. The JPEG
    // reader's own metadata is asked (it keeps the decoding it starts, so
    // the pixels cost nothing more); other formats are asked through a
    // reader of their own, so the one that loads the pixels does exactly
    // what it does without the question.
    void size(int& width, int& height);

    // The raster as the reader gives it, progress 0..1. Called once.
    std::unique_ptr<image::_generic_image> read(_task_controller& controller);

    // The pixels as load_merge_source loads them (same samples, histogram
    // and progress). Called once.
    std::unique_ptr<_float_bitmap> load(_task_controller& controller, std::optional<_rgb_histogram>& histogram);

private:
    std::wstring m_path;
    io::_basic_zelifstream<char> m_in;
    std::unique_ptr<io::_input_file_itf> m_file;
};

}  // namespace zel::hdri::detail
