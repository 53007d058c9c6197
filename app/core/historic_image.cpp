/*
 * Implements the document state: copying a working image, making states from files or existing
 * images, and parking a state's working image in its swap file and reading it back. The
 * anonymous-namespace helpers clone metadata, size planes and build an image around three planes
 * without zero-filling them, and they send dropped images to the background releaser. Parking
 * takes swap_out, then release_memory; swap_in then reads width, height, B0 and the B, e, f planes
 * back in the order swap_out wrote them. swap_in throws on a resident state, so release_memory
 * must come before it.
 */
#include "core/historic_image.h"

#include <QFileInfo>

#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_int.h>

#include <cstring>
#include <new>
#include <stdexcept>

#include "core/file_types.h"
#include "helpers/image/background_release.h"
#include "helpers/image/display_bitmap.h"
#include "helpers/image/parallel_copy.h"
#include "task/progress_reporter.h"

namespace {

// The file type id for which load_from_file runs RAW development instead of the ordinary image
// loader.
constexpr int kRawTypeId = 9;
// The params_ key that holds the address of scaled_raw_ while the state owns a screen-size copy.
constexpr const char* kScaledKey = "bitmap_image_scaled";

// A full copy of a working image's metadata: every tag and external block.
std::unique_ptr<zel::image::_generic_image_meta> clone_working_meta(const zel::image::_internal_image& image) {
    const zel::image::_generic_image_meta& from = image.get_meta();
    auto meta = std::make_unique<zel::image::_internal_image_meta>(image.get_width(), image.get_height(),
                                                                   image.get_B0());
    // The tag collection is copied through the base class, and the external map on the next line,
    // so both parts of the source's metadata reach the new object.
    static_cast<zel::image::_meta_collection&>(*meta) = from;
    meta->get_external_map() = from.get_external_map();
    return meta;
}

std::int64_t plane_bytes(int width, int height) {
    // The product is widened before multiplying: 40000 x 30000 x 4 is 4,800,000,000 bytes, which
    // would overflow a 32-bit int.
    return std::int64_t(width) * height * std::int64_t(sizeof(float));
}

// A plane of the given size whose samples are not initialised (the caller
// fills every one of them).
zel::_channel<float> uninitialised_plane(int width, int height) {
    zel::_channel<float> plane(0, 0);
    plane.resize(width, height);
    return plane;
}

// A working image with the given metadata that takes the three planes over.
// The image is made at 1 x 1, so it allocates and zero-fills no planes of its
// own; taking the planes over gives it their width and height.
std::unique_ptr<zel::image::_internal_image> image_from_planes(std::unique_ptr<zel::image::_generic_image_meta> meta,
                                                               zel::_channel<float>&& B, zel::_channel<float>&& e,
                                                               zel::_channel<float>&& f) {
    meta->set_tag("width", zel::image::int_to_meta_tag(1));
    meta->set_tag("height", zel::image::int_to_meta_tag(1));
    auto image = std::make_unique<zel::image::_internal_image>(std::move(meta));
    image->take_channels(std::move(B), std::move(e), std::move(f));
    return image;
}

// Hands a working image to the background releaser (see
// background_release.h). An image with a plane parked in a temporary file is
// deleted here, so that the file goes when the state does.
void release_image(std::unique_ptr<zel::image::_internal_image> image) {
    if (!image) return;
    const bool loaded = image->get_channel_B().buffer().is_loaded() && image->get_channel_e().buffer().is_loaded() &&
                        image->get_channel_f().buffer().is_loaded();
    // A partly unloaded image is deleted when the pointer leaves scope here, on the calling
    // thread.
    if (!loaded) return;
    // The size hint covers the three float planes: a 1000 x 1000 image gives 3 x 4,000,000 =
    // 12,000,000 bytes.
    const std::size_t bytes = 3 * std::size_t(plane_bytes(image->get_width(), image->get_height()));
    background_release::release(std::move(image), bytes);
}

}  // namespace

std::unique_ptr<zel::image::_internal_image> copy_working_image(const zel::image::_internal_image& source) {
    const float B0 = source.get_B0();
    auto meta = std::make_unique<zel::image::_internal_image_meta>(source.get_width(), source.get_height(), B0);
    // Cleared first, so that after copy_meta_extras the external blocks are only those of the
    // source.
    meta->get_external_map().clear();
    zel::image::copy_meta_extras(source.get_meta(), *meta);
    // B0 is set as a tag explicitly, so the copy carries the source's B0 even when the copied
    // extras do not include it.
    meta->set_tag(zel::image::b0_tag_name(), zel::image::float_to_meta_tag(B0));
    // The planes are copied on the worker threads into memory that is never
    // zero-filled.
    return image_from_planes(std::move(meta), parallel_copy_plane(source.get_channel_B()),
                             parallel_copy_plane(source.get_channel_e()), parallel_copy_plane(source.get_channel_f()));
}

_historic_image::_historic_image() = default;

// Only a resident source has its image and bitmap copied; a parked source yields a state with no
// image and no bitmap, only its own swap file.
_historic_image::_historic_image(const _historic_image& other) {
    if (other.image_) {
        image_ = copy_working_image(*other.image_);
        // A bitmap whose pixels were freed by release_memory is rebuilt from the copied image
        // instead of being copied empty.
        if (other.bitmap_ && other.bitmap_->get_data())
            bitmap_ = std::make_unique<_bitmap_image_rgb32>(*other.bitmap_);
        else
            bitmap_ = make_display_bitmap(*image_, 0, _progress_reporter::get_instance());
    }
    // The copy gets a swap file of its own: two states writing from offset 0 into one file would
    // overwrite each other's planes.
    swap_ = _file_serializer::create();
}

_historic_image::~_historic_image() { release_image(std::move(image_)); }

std::unique_ptr<_historic_image> _historic_image::load_from_file(const QString& path, int raw_mode) {
    try {
        auto state = std::make_unique<_historic_image>();
        const int id = _file_type_list(2).type_id_of(QFileInfo(path).suffix());
        if (id == kRawTypeId) {
            state->load_raw(path, raw_mode);
        } else {
            // load_image_file fills image_ through the pointer and returns the display bitmap.
            state->bitmap_ = load_image_file(path, &state->image_, 0);
        }
        // The swap file is made last, so a load that throws creates none; the half-built state is
        // freed by unwinding.
        state->swap_ = _file_serializer::create();
        return state;
    } catch (const std::bad_alloc&) {
        throw zel::_nvserror("Out of memory", "", "", 0);
    }
}

std::unique_ptr<_historic_image> _historic_image::from_working_image(const zel::image::_internal_image& image,
                                                                     zel::_task_controller& controller) {
    try {
        auto state = std::make_unique<_historic_image>();
        state->image_ = copy_working_image(image);
        state->bitmap_ = make_display_bitmap(*state->image_, 0, &controller);
        state->swap_ = _file_serializer::create();
        return state;
    } catch (const std::bad_alloc&) {
        throw zel::_nvserror("Out of memory", "", "", 0);
    }
}

std::unique_ptr<_historic_image> _historic_image::adopt_working_image(
    std::unique_ptr<zel::image::_internal_image> image) {
    try {
        auto state = std::make_unique<_historic_image>();
        // No display bitmap is made here; the caller runs update_bitmap once the image is final.
        state->image_ = std::move(image);
        state->swap_ = _file_serializer::create();
        return state;
    } catch (const std::bad_alloc&) {
        throw zel::_nvserror("Out of memory", "", "", 0);
    }
}

_bitmap_image_rgb32* _historic_image::get_bitmap(const _historic_image* state) {
    return state ? state->bitmap_.get() : nullptr;
}

zel::image::_internal_image* _historic_image::get_image(const _historic_image* state) {
    return state ? state->image_.get() : nullptr;
}

void _historic_image::update_bitmap() {
    if (!image_) return;
    // The new bitmap is built before the assignment, so if building throws, the old bitmap stays
    // in place.
    auto fresh = make_display_bitmap(*image_, 0, _progress_reporter::get_instance());
    bitmap_ = std::move(fresh);
}

_historic_image::raw_bitmap& _historic_image::get_raw_image() const {
    if (!raw_image_) zel::raise_assertion_failure("core/historic_image", 367, "Assertion 'm_raw_image.get() != 0'");
    return *raw_image_;
}

void _historic_image::set_raw_image(std::unique_ptr<raw_bitmap> raw) {
    if (raw_image_) zel::raise_assertion_failure("core/historic_image", 529, "Assertion 'm_raw_image.get() == 0'");
    raw_image_ = std::move(raw);
}

void _historic_image::set_scaled_raw_image(std::unique_ptr<raw_bitmap> scaled) {
    scaled_raw_ = std::move(scaled);
    // The key follows the copy: it gets the new address, or is erased when the copy is null, so it
    // does not keep the address of the copy just deleted.
    if (scaled_raw_)
        params_.set_pointer(kScaledKey, scaled_raw_.get());
    else
        params_.erase(kScaledKey);
}

void _historic_image::set_params(const zel::_config_params& params) {
    params_ = params;
    // Incoming parameters may name another state's copy or none, so the key is pointed back at
    // this state's own copy.
    if (scaled_raw_) params_.set_pointer(kScaledKey, scaled_raw_.get());
}

bool _historic_image::copy_meta_to(zel::image::_generic_image_meta* target) const {
    if (!target || !image_) return false;
    target->get_external_map().clear();
    zel::image::copy_meta_extras(image_->get_meta(), *target);
    return true;
}

void _historic_image::swap_out() {
    if (!image_ || !swap_) return;
    // The metadata is cloned before anything is written, because the file holds only width,
    // height, B0 and the planes.
    auto kept = clone_working_meta(*image_);
    const std::int32_t width = image_->get_width();
    const std::int32_t height = image_->get_height();
    const float B0 = image_->get_B0();
    const qint64 bytes = plane_bytes(width, height);
    qint64 offset = 0;
    // The layout is 4-byte width, 4-byte height and 4-byte B0, then the B, e and f planes; for
    // 1000 x 800, each plane is 3,200,000 bytes.
    swap_->write(&width, sizeof width, offset);
    swap_->write(&height, sizeof height, offset);
    swap_->write(&B0, sizeof B0, offset);
    swap_->write(image_->get_channel_B().data(), bytes, offset);
    swap_->write(image_->get_channel_e().data(), bytes, offset);
    swap_->write(image_->get_channel_f().data(), bytes, offset);
    // The kept metadata is replaced only after every write has returned, so a write that throws
    // leaves the previous copy in place.
    parked_meta_ = std::move(kept);
}

std::unique_ptr<zel::image::_internal_image> _historic_image::take_image() { return std::move(image_); }

void _historic_image::release_memory() {
    release_image(std::move(image_));
    // Only the pixels are freed: the bitmap object stays (0 x 0), so get_bitmap still returns it.
    if (bitmap_) bitmap_->free_data();
}

void _historic_image::swap_in() {
    if (image_) throw std::runtime_error("Internal image already exist");
    if (!swap_) return;
    try {
        std::int32_t width = 0;
        std::int32_t height = 0;
        float B0 = 0.0f;
        qint64 offset = 0;
        swap_->read(&width, sizeof width, offset);
        swap_->read(&height, sizeof height, offset);
        swap_->read(&B0, sizeof B0, offset);
        // The file is our own, but a size that no image can have must not
        // drive an allocation.
        if (width <= 0 || height <= 0) throw std::runtime_error("Can't read temporary file");
        // The library's size check runs before three planes of width x height floats are
        // allocated.
        zel::image::check_image_size(width, height);

        std::unique_ptr<zel::image::_generic_image_meta> meta;
        if (parked_meta_) {
            // Install a copy: the kept object serves the next round trip too.
            auto copy = std::make_unique<zel::image::_internal_image_meta>(width, height, B0);
            static_cast<zel::image::_meta_collection&>(*copy) = *parked_meta_;
            copy->get_external_map() = parked_meta_->get_external_map();
            // The B0 read from the file replaces the one in the kept tags.
            copy->set_tag(zel::image::b0_tag_name(), zel::image::float_to_meta_tag(B0));
            meta = std::move(copy);
        } else {
            meta = std::make_unique<zel::image::_internal_image_meta>(width, height, B0);
        }
        // The planes are read on the worker threads into memory that is
        // never zero-filled: the reads fill every sample.
        const qint64 bytes = plane_bytes(width, height);
        zel::_channel<float> planes[3] = {uninitialised_plane(width, height), uninitialised_plane(width, height),
                                          uninitialised_plane(width, height)};
        // The planes are read in swap_out's order, B, e, then f, each bytes long.
        for (zel::_channel<float>& plane : planes) swap_->read_parallel(plane.data(), bytes, offset);
        auto image = image_from_planes(std::move(meta), std::move(planes[0]), std::move(planes[1]),
                                       std::move(planes[2]));
        // The new bitmap is made before anything is installed, so a failure
        // (cancellation included) leaves the state parked.
        auto bitmap = make_display_bitmap(*image, 0, _progress_reporter::get_instance());
        // Image and bitmap are installed only after both exist, so get_image and get_bitmap never
        // see a half-resident state.
        image_ = std::move(image);
        bitmap_ = std::move(bitmap);
    } catch (const std::bad_alloc&) {
        throw zel::_nvserror("Out of memory", "", "", 0);
    }
}
