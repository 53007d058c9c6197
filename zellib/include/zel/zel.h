// The whole public API of the image library.
#pragma once

// core: errors, formatting, text
#include <zel/errors.h>
#include <zel/utils/base64.h>
#include <zel/utils/charconv.h>
#include <zel/utils/mformat.h>

// core: progress, threads, buffers
#include <zel/channel.h>
#include <zel/task_controller.h>
#include <zel/threads.h>
#include <zel/utils/autobuf.h>
#include <zel/utils/block_cache.h>
#include <zel/utils/cpu_features.h>
#include <zel/utils/memory_budget.h>
#include <zel/utils/swap.h>
#include <zel/utils/zero_fill.h>

// core: parameters, drivers, start-up, logging
#include <zel/common_driver/common_driver.h>
#include <zel/config_node.h>
#include <zel/config_params.h>
#include <zel/library.h>
#include <zel/utils/logger.h>

// core: images and metadata
#include <zel/image/bitmap_image.h>
#include <zel/image/def_row_recipient.h>
#include <zel/image/generic_image.h>
#include <zel/image/history.h>
#include <zel/image/internal_image.h>
#include <zel/image/internal_image_stream.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tags.h>
#include <zel/image/serializable.h>
#include <zel/utils/gradient.h>
#include <zel/utils/matrix.h>
#include <zel/utils/vector.h>

// color
#include <zel/color/brightness.h>
#include <zel/color/ccs_converter.h>
#include <zel/color/cie1931_observer.h>
#include <zel/color/color.h>
#include <zel/color/colorspace.h>
#include <zel/utils/locus.h>

// cmss
#include <zel/cmss/code_thresholds.h>
#include <zel/cmss/converter.h>
#include <zel/cmss/elements.h>
#include <zel/cmss/icc_profile.h>
#include <zel/cmss/icc_transform.h>
#include <zel/cmss/mdlut.h>
#include <zel/cmss/signatures.h>
#include <zel/cmss/tagdata.h>
#include <zel/cmss/transformation.h>

// transform
#include <zel/transformation/bleaching.h>
#include <zel/transformation/color.h>
#include <zel/transformation/geometry.h>
#include <zel/transformation/grid.h>
#include <zel/transformation/local_contrast.h>
#include <zel/transformation/noise.h>
#include <zel/transformation/pipette.h>
#include <zel/transformation/shadow_highlight.h>
#include <zel/transformation/tone.h>
#include <zel/transformation/wand.h>
#include <zel/transformation/transform_driver.h>
#include <zel/transformation/transform_itf.h>
#include <zel/transformation/transformations.h>

// codec: the native HDR codec of Qor payloads
#include <zel/iQor/bitcode.h>
#include <zel/iQor/bitistream.h>
#include <zel/iQor/bitostream.h>
#include <zel/iQor/codelength.h>
#include <zel/iQor/compressed_data.h>
#include <zel/iQor/decoder.h>
#include <zel/iQor/histogram.h>
#include <zel/iQor/huffman_limits.h>
#include <zel/iQor/image_t.h>
#include <zel/iQor/plane_writer.h>
#include <zel/iQor/pyramid.h>
#include <zel/iQor/sqor_compressor.h>
#include <zel/iQor/sqor_decompressor.h>
#include <zel/iQor/iqor_decompressor.h>

// io: the file entry points (load and save by parameters), the format
// registries and their start-up, the format interfaces
#include <zel/io/factories.h>
#include <zel/io/io_driver.h>
#include <zel/io/io_itf.h>
// io: safe save, file streams by wide path, file utilities, previews
#include <zel/io/file_utils.h>
#include <zel/io/thumbnail_image.h>
#include <zel/io/tmpofile.h>
#include <zel/io/zelstream.h>
// io: EXIF and the readable TIFF block
#include <zel/io/exif/exif_read.h>
#include <zel/io/exif/exif_write.h>
#include <zel/io/tiff_meta.h>
// io: TIFF strips and predictors
#include <zel/io/tiff32_input/predictor.h>
#include <zel/io/tiff32_input/strip_stream.h>

// io: Qor files
#include <zel/io/qor/qor_input.h>
#include <zel/io/qor/qor_output.h>
// io: JPEG
#include <zel/io/jpeg_thumbnail.h>
// io: CIFF and CRW metadata
#include <zel/io/ciff.h>
#include <zel/io/crw_meta.h>
// raw
#include <zel/raw/raw_image.h>
#include <zel/raw/development.h>

// hdri
#include <zel/hdri/lifting.h>
#include <zel/hdri/plane_motion.h>
#include <zel/hdri/raster_distribution.h>
#include <zel/hdri/merge_image.h>
#include <zel/hdri/blend_weights.h>
#include <zel/hdri/img2img_curve.h>
#include <zel/hdri/light_amount.h>
#include <zel/hdri/merge.h>
#include <zel/hdri/rgb_histogram.h>
#include <zel/hdri/align_images.h>
#include <zel/hdri/raw_merger.h>
