#include "io/openexr/openexrchunks.h"

#include <zel/task_controller.h>
#include <zel/threads.h>

#include <OpenEXR/Iex.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/openexr.h>

#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/parallel_pipeline.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zel::io::openexr {

namespace {

// The library reports the message of an error on the thread that met it,
// before the call returns its code; the message is kept there for the throw.
thread_local std::string last_message;

void keep_message(exr_const_context_t, exr_result_t, const char* message) { last_message = message ? message : ""; }

void check(exr_result_t result) {
    if (result == EXR_ERR_SUCCESS) return;
    std::string message = last_message.empty() ? exr_get_default_error_message(result) : last_message;
    last_message.clear();
    throw Iex::BaseExc(message);
}

// The stream the library writes through: every write names its position in
// the file, the stream seeks only when that is not where it stands. The
// library leaves the chunk offset table for last and writes the first chunk
// past it; the gap is filled with zeros, since not every stream can seek past
// its end (a string stream cannot).
struct _sink {
    std::ostream* out;
    std::streamoff base;
    std::uint64_t position = 0;
    std::uint64_t end = 0;  // the bytes written so far, from base
    bool failed = false;
};

bool move_to(_sink& sink, std::uint64_t offset) {
    if (offset == sink.position) return true;
    const std::uint64_t target = std::min(offset, sink.end);
    sink.out->seekp(sink.base + static_cast<std::streamoff>(target));
    sink.position = target;
    static const char zeros[4096] = {};
    while (sink.out->good() && sink.position < offset) {
        const std::uint64_t n = std::min<std::uint64_t>(sizeof zeros, offset - sink.position);
        sink.out->write(zeros, static_cast<std::streamsize>(n));
        sink.position += n;
    }
    sink.end = std::max(sink.end, sink.position);
    return sink.out->good();
}

std::int64_t write_at(exr_const_context_t, void* user, const void* buffer, std::uint64_t size, std::uint64_t offset,
                      exr_stream_error_func_ptr_t) {
    auto* sink = static_cast<_sink*>(user);
    if (sink->failed) return -1;
    if (!move_to(*sink, offset)) {
        sink->failed = true;
        return -1;
    }
    sink->out->write(static_cast<const char*>(buffer), static_cast<std::streamsize>(size));
    if (!sink->out->good()) {
        sink->failed = true;
        return -1;
    }
    sink->position += size;
    sink->end = std::max(sink->end, sink->position);
    return static_cast<std::int64_t>(size);
}

// One chunk in flight: its pixels and the library's encoding state, reused
// by every chunk that takes the same place.
struct _slot {
    std::vector<std::uint16_t> planes;
    exr_encode_pipeline_t encode = EXR_ENCODE_PIPELINE_INITIALIZER;
    bool started = false;
    bool filled = false;  // the planes hold the chunk's rows already
};

// The context and the encoding states, released in that order on every way
// out; the file is complete only when the last chunk was written.
class _writer {
public:
    explicit _writer(_sink& sink) {
        exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
        init.error_handler_fn = &keep_message;
        init.user_data = &sink;
        init.write_fn = &write_at;
        check(exr_start_write(&context, "output stream", EXR_WRITE_FILE_DIRECTLY, &init));
    }
    ~_writer() {
        for (auto& slot : slots)
            if (slot.started) exr_encoding_destroy(context, &slot.encode);
        if (context) exr_finish(&context);
    }
    _writer(const _writer&) = delete;
    _writer& operator=(const _writer&) = delete;

    void finish() {
        for (auto& slot : slots)
            if (slot.started) {
                slot.started = false;
                check(exr_encoding_destroy(context, &slot.encode));
            }
        check(exr_finish(&context));
        context = nullptr;
    }

    exr_context_t context = nullptr;
    std::vector<_slot> slots;
};

// The plane of a channel within a row: red, green, then blue.
std::size_t plane_index(const char* name) {
    switch (name[0]) {
    case 'R':
        return 0;
    case 'G':
        return 1;
    default:
        return 2;
    }
}

// Scan lines a chunk of each compression holds.
std::int32_t chunk_table_lines(int compression) {
    switch (compression) {
    case EXR_COMPRESSION_ZIP:
    case EXR_COMPRESSION_PXR24:
        return 16;
    case EXR_COMPRESSION_PIZ:
    case EXR_COMPRESSION_B44:
    case EXR_COMPRESSION_B44A:
    case EXR_COMPRESSION_DWAA:
        return 32;
    case EXR_COMPRESSION_DWAB:
        return 256;
    default:
        return 1;
    }
}

}  // namespace

void write_rgb_halves(std::ostream& out, const _rgb_half_file& file, const _make_preview& preview,
                      const _half_rows& rows, _task_progress_counter& progress) {
    _sink sink{&out, static_cast<std::streamoff>(out.tellp())};
    if (sink.base < 0) throw Iex::IoExc("Error writing OpenEXR data");
    try {
        _writer writer(sink);
        exr_context_t ctxt = writer.context;
        int part = 0;
        check(exr_add_part(ctxt, "", EXR_STORAGE_SCANLINE, &part));
        check(exr_initialize_required_attr_simple(ctxt, part, file.width, file.height,
                                                  static_cast<exr_compression_t>(file.compression)));
        // Zip at the level of the library's own writer: the same chunk bytes.
        check(exr_set_zip_compression_level(ctxt, part, Imf::Header().zipCompressionLevel()));
        for (const char* name : {"R", "G", "B"})
            check(exr_add_channel(ctxt, part, name, EXR_PIXEL_HALF, EXR_PERCEPTUALLY_LOGARITHMIC, 1, 1));

        // Rows a chunk holds, known from the compression before the header is
        // written (the library tells it only after).
        const std::int32_t lines = chunk_table_lines(file.compression);
        const int chunks = static_cast<int>((std::int64_t(file.height) + lines - 1) / lines);
        // Four chunks in flight for every thread: a worker that finished its
        // chunk finds another to take while the in-order writer waits for an
        // earlier, slower one.
        const int tokens = std::max(2, 4 * threads::internal::arena().max_concurrency());
        writer.slots.resize(static_cast<std::size_t>(std::max(1, std::min(tokens, chunks))));
        const std::size_t in_flight = writer.slots.size();
        const std::size_t row_pixels = static_cast<std::size_t>(file.width);
        const auto fill = [&](int chunk, _slot& slot) {
            const int first = chunk * lines, last = std::min(file.height, first + lines);
            if (slot.planes.empty()) slot.planes.resize(3 * row_pixels * static_cast<std::size_t>(lines));
            rows(first, last, slot.planes.data());
        };

        // The preview (one worker) beside the rows of the first chunks (the
        // others), each chunk in its own place; the header needs the preview.
        _rgba_preview made;
        const int early = std::min(chunks, static_cast<int>(in_flight));
        threads::internal::arena().execute([&] {
            tbb::parallel_invoke([&] { made = preview(); },
                                 [&] {
                                     threads::parallel_for(0, early, [&](int begin, int end) {
                                         for (int chunk = begin; chunk < end; ++chunk) {
                                             _slot& slot = writer.slots[static_cast<std::size_t>(chunk)];
                                             fill(chunk, slot);
                                             slot.filled = true;
                                         }
                                     });
                                 });
        });
        if (made.width > 0 && made.height > 0) {
            const exr_attr_preview_t attr{static_cast<std::uint32_t>(made.width),
                                          static_cast<std::uint32_t>(made.height), 0, made.rgba.data()};
            check(exr_attr_set_preview(ctxt, part, "preview", &attr));
        }
        check(exr_write_header(ctxt));
        std::int32_t library_lines = 0;
        check(exr_get_scanlines_per_chunk(ctxt, part, &library_lines));
        if (library_lines != lines) throw Iex::LogicExc("Unexpected number of scan lines a chunk");

        int next = 0;
        const auto take = [&](tbb::flow_control& control) -> int {
            if (next == chunks) {
                control.stop();
                return -1;
            }
            return next++;
        };
        // At most `in_flight` chunks are in the pipeline and they leave it in
        // order, so chunk k's place is free again when chunk k + in_flight
        // enters.
        const auto encode = [&](int chunk) -> int {
            _slot& slot = writer.slots[static_cast<std::size_t>(chunk) % in_flight];
            const int first = chunk * lines;
            if (slot.filled)
                slot.filled = false;
            else
                fill(chunk, slot);
            exr_chunk_info_t info;
            check(exr_write_scanline_chunk_info(ctxt, part, first, &info));
            if (!slot.started) {
                // Marked first: what a failing start leaves is released too.
                slot.started = true;
                check(exr_encoding_initialize(ctxt, part, &info, &slot.encode));
            } else {
                check(exr_encoding_update(ctxt, part, &info, &slot.encode));
            }
            for (int c = 0; c < slot.encode.channel_count; ++c) {
                exr_coding_channel_info_t& channel = slot.encode.channels[c];
                channel.encode_from_ptr = reinterpret_cast<const std::uint8_t*>(
                    slot.planes.data() + plane_index(channel.channel_name) * row_pixels);
                channel.user_pixel_stride = 2;
                channel.user_line_stride = static_cast<std::int32_t>(3 * row_pixels * 2);
                channel.user_bytes_per_element = 2;
                channel.user_data_type = EXR_PIXEL_HALF;
            }
            check(exr_encoding_choose_default_routines(ctxt, part, &slot.encode));
            // The chunk is only compressed here; the last stage writes it, in
            // file order.
            slot.encode.yield_until_ready_fn = nullptr;
            slot.encode.write_fn = nullptr;
            check(exr_encoding_run(ctxt, part, &slot.encode));
            return chunk;
        };
        const auto write = [&](int chunk) {
            _slot& slot = writer.slots[static_cast<std::size_t>(chunk) % in_flight];
            const int first = chunk * lines, last = std::min(file.height, first + lines);
            check(exr_write_scanline_chunk(ctxt, part, first, slot.encode.compressed_buffer,
                                           slot.encode.compressed_bytes));
            for (int y = first; y < last; ++y) progress.step();
        };
        threads::internal::arena().execute([&] {
            tbb::task_group_context context;
            tbb::parallel_pipeline(in_flight,
                                   tbb::make_filter<void, int>(tbb::filter_mode::serial_in_order, take) &
                                       tbb::make_filter<int, int>(tbb::filter_mode::parallel, encode) &
                                       tbb::make_filter<int, void>(tbb::filter_mode::serial_in_order, write),
                                   context);
        });
        writer.finish();
    } catch (const Iex::BaseExc&) {
        if (sink.failed) throw Iex::IoExc("Error writing OpenEXR data");
        throw;
    }
}

}  // namespace zel::io::openexr
