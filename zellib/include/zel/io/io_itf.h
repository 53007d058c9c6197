// The four interfaces every image file format implements: a reader factory
// and the input file it opens, a writer factory and the output file it
// creates. Factories are stateless process-wide objects registered in the
// pools "input_driver" and "output_driver"; file objects belong to one caller.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>

namespace zel {
class _config_params;
class _task_controller;
namespace image {
class _generic_image;
class _generic_image_meta;
class _internal_image;
}  // namespace image
}  // namespace zel

namespace zel::io {

// What the caller hands through to the colour conversion inside a writer.
// The writers convert with rendering intent 0 whatever it holds; it is carried
// so that callers can say which conversion they mean.
using conversion_context = int;

// One opened input file. It reads from the stream its factory was given; the
// caller keeps that stream alive and leaves it alone until the file is
// destroyed.
class _input_file_itf {
public:
    virtual ~_input_file_itf();
    // The registered name of the driver that opened the file ("tiff").
    virtual std::string format_key() const = 0;
    // The driver's own options, prefix "<key>." already removed. Always
    // called once, possibly with an empty map. The default does nothing.
    virtual void apply_options(const _config_params& options);
    // The raster (a bitmap or a working image), progress 0..1 on controller.
    virtual std::unique_ptr<image::_generic_image> create_image(_task_controller& controller) = 0;
    // The file's metadata.
    virtual std::unique_ptr<image::_generic_image_meta> create_meta() = 0;
    // The working image the input entry point makes of the file, for a
    // reader that can decode straight into its planes: the same image as
    // create_image() followed by the conversion into the working space
    // (rendering intent 0), without the raster between them. Progress 0..1
    // on controller. Null (the default) where the reader has no such road
    // for this file; the caller then takes create_image().
    virtual std::unique_ptr<image::_internal_image> create_working_image(_task_controller& controller);
};

// The reader factory of one format.
class _input_factory_itf {
public:
    virtual ~_input_factory_itf();
    // Opens the stream at its current position. A stream of another format is
    // refused by throwing (as a rule _nvserror_runtime with the driver's
    // message).
    virtual std::unique_ptr<_input_file_itf> open(std::istream& in) const = 0;
    // Whether the stream, read from its current position, carries this
    // format's signature. Format probing stops at a reader that recognises a
    // stream and refuses it: its own message says what is wrong with the file
    // (cut short, a newer version), and no later reader opens it as something
    // else. The default recognises nothing. Never throws; may move the stream.
    virtual bool recognises(std::istream& in) const;
};

// Up to `count` bytes from the stream's current position (fewer at its end).
std::string read_signature(std::istream& in, std::size_t count);

// One output file about to be written.
class _output_file_itf {
public:
    virtual ~_output_file_itf();
    virtual std::string format_key() const = 0;
    // The driver's own options, prefix removed; a bad value raises. The
    // default does nothing.
    virtual void apply_options(const _config_params& options);
    // Converts the image as the format needs and writes the whole file to
    // out, progress 0..1 on controller. Called once.
    virtual void write(const image::_generic_image& image, std::ostream* out,
                       conversion_context context, _task_controller* controller) = 0;
};

// The writer factory of one format.
class _output_factory_itf {
public:
    virtual ~_output_factory_itf();
    // An output file for an image with that metadata. With `original` set, a
    // writer takes its settings from what the source file's reader left in
    // the metadata where it can.
    virtual std::unique_ptr<_output_file_itf> create(const image::_generic_image_meta* meta,
                                                     bool original) const = 0;
};

}  // namespace zel::io
