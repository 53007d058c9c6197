// One state of the open image: the working image (float HDR planes in the Qor
// colour space), its 8-bit display bitmap, a swap file into which the working
// image is parked while the state is not current, and, for camera RAW files
// opened for manual white balance, the developed RAW source from which the
// image can be developed again.
//
// A state is resident (working image present, display bitmap filled) or
// parked (working image absent, display bitmap 0 x 0, the planes in the swap
// file). A parked state keeps the working image's whole metadata object in
// memory, so EXIF, "LibRaw", "Operations History", "Thumbnail" and "DPI"
// survive undo and redo; only width, height, B0 and the planes go to the file.
#pragma once

#include <QString>

#include <zel/config_params.h>
#include <zel/image/bitmap_image.h>

#include <memory>

#include "core/file_serializer.h"
#include "helpers/image/bitmap_image_rgb32.h"

namespace zel {
class _task_controller;
}
namespace zel::image {
class _internal_image;
class _generic_image_meta;
}

class _historic_image {
public:
    using raw_bitmap = zel::image::_bitmap_image_common<float>;

    // An empty state: no bitmap, image, swap file or RAW source; empty
    // parameters.
    _historic_image();
    // Copies of the working image (metadata extras, B0 and planes) and of the
    // display bitmap (made from the copied image when the source has none),
    // and a new swap file. The RAW source and the parameters are not copied.
    _historic_image(const _historic_image& other);
    _historic_image& operator=(const _historic_image&) = delete;
    // Deletes the bitmap, the working image, the swap file (its temporary
    // file disappears), the screen-size RAW copy, the parameters and the RAW
    // source. The working image goes to the background releaser
    // (helpers/image/background_release.h) and the bitmap's pixels to the
    // spare buffer, so the thread that drops a large state does not wait
    // for its memory to be unmapped.
    virtual ~_historic_image();

    // A state read from an image file; its file type comes from the path's
    // suffix. Camera RAW files are developed in the given white-balance mode
    // (0 Default, 1 As shot, 2 Manual). Cancellation, library errors and
    // other std::exception propagate; std::bad_alloc becomes zel::_nvserror
    // "Out of memory". Nothing is left behind on failure.
    static std::unique_ptr<_historic_image> load_from_file(const QString& path, int raw_mode);
    // A state holding a copy of the image (the image stays the caller's); the
    // display bitmap is made with the given controller.
    static std::unique_ptr<_historic_image> from_working_image(const zel::image::_internal_image& image,
                                                               zel::_task_controller& controller);

    // A state that takes the working image over, with a swap file but no
    // display bitmap yet (update_bitmap makes it). Lets the image processor
    // build a result without copying a display bitmap it replaces anyway.
    static std::unique_ptr<_historic_image> adopt_working_image(std::unique_ptr<zel::image::_internal_image> image);
    // The display bitmap and the working image (not owned by the caller);
    // null for a null state.
    static _bitmap_image_rgb32* get_bitmap(const _historic_image* state);
    static zel::image::_internal_image* get_image(const _historic_image* state);
    _bitmap_image_rgb32* get_bitmap() const { return bitmap_.get(); }
    zel::image::_internal_image* get_image() const { return image_.get(); }

    // Rebuilds the display bitmap from the working image (channel order 0,
    // the global progress reporter). The old bitmap is kept until the new one
    // exists; errors propagate. Nothing happens without a working image.
    void update_bitmap();

    // The RAW source; the library assertion "Assertion 'm_raw_image.get() !=
    // 0'" when there is none.
    raw_bitmap& get_raw_image() const;
    bool has_raw_image() const { return raw_image_ != nullptr; }
    // Takes the RAW source over; the assertion "Assertion 'm_raw_image.get()
    // == 0'" when one is already held (the given one is then deleted).
    void set_raw_image(std::unique_ptr<raw_bitmap> raw);

    // The screen-size copy of the RAW source (manual-mode RAW opening), owned
    // by the state; null when there is none. The parameter
    // "bitmap_image_scaled" names it for its readers without owning it.
    raw_bitmap* get_scaled_raw_image() const { return scaled_raw_.get(); }
    // Takes a screen-size copy over and points "bitmap_image_scaled" at it.
    void set_scaled_raw_image(std::unique_ptr<raw_bitmap> scaled);

    // A copy of the parameters; set_params replaces them. "bitmap_image_scaled"
    // is only an address: the state never deletes what it names. While the
    // state owns a screen-size copy, the key names that copy.
    zel::_config_params get_params() const { return params_; }
    void set_params(const zel::_config_params& params);

    // Clears the target's external blocks and copies the working image's
    // metadata extras into it (external blocks, "Thumbnail", "NVS::B0",
    // "DPI"). False when the target is null or there is no working image.
    bool copy_meta_to(zel::image::_generic_image_meta* target) const;

    // Writes width, height, B0 and the three planes from offset 0 of the swap
    // file and keeps a copy of the working image's metadata; the working
    // image stays. Nothing happens without a working image or swap file.
    void swap_out();
    // Deletes the working image and frees the display bitmap's pixels (as
    // the destructor does).
    void release_memory();
    // Hands the working image over to the caller; the state keeps the rest.
    // Null without one.
    std::unique_ptr<zel::image::_internal_image> take_image();
    // Reads the parked image back and makes it resident with the metadata
    // kept at swap_out (or, if none was kept, width, height and "NVS::B0"
    // only), then rebuilds the display bitmap. Throws std::runtime_error
    // "Internal image already exist" on a resident state; does nothing
    // without a swap file. On failure the state stays parked.
    void swap_in();

    // The desktop size that manual-mode RAW opening fits the screen-size
    // copy into; set on the GUI thread (the primary screen's size). While it
    // is unset (or 0), the copy has the RAW source's own size.
    static void set_desktop_size(int width, int height);
    // The smaller of desktop width / RAW width and desktop height / RAW
    // height, at most 1 (the copy is never larger than the RAW data); 1
    // while no desktop size is set.
    static float manual_raw_factor(int raw_width, int raw_height);

    bool is_resident() const { return image_ != nullptr; }
    // The swap file (null for an empty state).
    _file_serializer* get_swap_file() const { return swap_.get(); }

private:
    // RAW development of a camera RAW file into this state.
    void load_raw(const QString& path, int raw_mode);

    std::unique_ptr<_bitmap_image_rgb32> bitmap_;
    std::unique_ptr<zel::image::_internal_image> image_;
    std::unique_ptr<_file_serializer> swap_;
    std::unique_ptr<raw_bitmap> raw_image_;
    std::unique_ptr<raw_bitmap> scaled_raw_;
    zel::_config_params params_;
    // The working image's metadata of the last swap_out.
    std::unique_ptr<zel::image::_generic_image_meta> parked_meta_;
};

// A copy of a working image: metadata of its size with its extras (external
// blocks, "Thumbnail", "DPI") and its B0 as "NVS::B0", and the three planes.
std::unique_ptr<zel::image::_internal_image> copy_working_image(const zel::image::_internal_image& source);
