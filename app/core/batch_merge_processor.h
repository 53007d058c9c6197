// The merge processor: one bracket of exposures into one HDR working image.
// The library's merge makes a float raster; the chosen white balance is
// applied, clipped highlights are blended, the raster becomes the working
// image, its reference brightness is corrected for a mean scene and, unless
// the white balance is manual, the chosen dynamic range mapping runs.
//
// Two entry points share that core: the merge of one bracket, which makes new
// document states, and the merge of one scene of a batch, which saves the
// result. Both run on the worker thread; progress and cancellation go through
// the global progress reporter.
#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>

#include <zel/config_params.h>
#include <zel/image/bitmap_image.h>

#include <memory>
#include <vector>

class _historic_image;
class _operation_ui;

namespace zel::image {
class _internal_image;
}

class batchMergeProcessor {
public:
    using raw_bitmap = zel::image::_bitmap_image_common<float>;

    // What the core hands out beside the working image. The parameters hold
    // "need_B0_correction" and "dynamic_range_mapping" after every merge and,
    // for the manual white balance, "tone_e" and "tone_f" (the as-shot white)
    // and "has_overlights"; the manual white balance also hands out the
    // full-size merged raster and its screen-size copy, which a new document
    // state takes over as its RAW source.
    struct outputs {
        zel::_config_params params;
        std::unique_ptr<raw_bitmap> original_raw_image;
        std::unique_ptr<raw_bitmap> bitmap_image_scaled;
    };

    static std::unique_ptr<batchMergeProcessor> create();
    virtual ~batchMergeProcessor();

    // One bracket: appends the unmapped state (without display bitmap) and
    // then the mapped one when a mapping ran, else the one state. The operation must hold one step
    // (logic error "Assertion 'op_list.size() == 1'"); its parameters give
    // "align_source_images" (required), "wb_type" and
    // "dynamic_range_mapping". Sets the reporter's steps to 5 with a mapping,
    // else 3 (the code that starts the job has reset it). Files whose pixel
    // sizes differ raise "Merge images must all be of the same size" before
    // anything is merged. On error or cancellation nothing is appended.
    void merge(std::vector<std::unique_ptr<_historic_image>>& results, const _operation_ui& operation,
               const QList<QFileInfo>& files);

    // One scene of a batch: merges the files with the operation's settings
    // (a manual white balance as the as-shot one: nobody takes the rasters
    // of a batch result) and saves the working image to output_path with the
    // save options ("format" and the format's keys). The save goes through a
    // temporary file; on error or cancellation no output is left.
    void mergeScene(const QList<QFileInfo>& files, const QString& output_path, const _operation_ui& operation,
                    const zel::_config_params& save_options);

    // The core over files. With `unmapped` and a mapping to run, *unmapped
    // receives a state of the image before the mapping, without a display
    // bitmap (the undo store parks it at once; update_bitmap makes one).
    // Replaces the outputs.
    std::unique_ptr<zel::image::_internal_image> mergeImages(const QList<QFileInfo>& files,
                                                             const zel::_config_params& params,
                                                             std::unique_ptr<_historic_image>* unmapped);

    // The core from its merged raster on (white balance, highlights,
    // conversion, brightness correction, mapping), for a raster the caller
    // merged itself. Takes the raster over.
    std::unique_ptr<zel::image::_internal_image> develop(std::unique_ptr<raw_bitmap> raster,
                                                         const zel::_config_params& params,
                                                         std::unique_ptr<_historic_image>* unmapped);

    // The outputs of the last core run; take_outputs leaves them empty.
    const outputs& last_outputs() const { return outputs_; }
    outputs take_outputs();

protected:
    batchMergeProcessor() = default;

private:
    outputs outputs_;
};
