/*
 * Turns the merge record's settings into its single library step and its display name. The mode
 * words and transformation names come from fixed switches on mapping modes 1 to 3.
 */
#include "core/merge_hdr_operation.h"

mergeHDROperation::mergeHDROperation() : _operation_ui(kType) {}

mergeHDROperation::~mergeHDROperation() = default;

QString mergeHDROperation::mappingWord(int mode) {
    switch (mode) {
    case 1: return QStringLiteral("Fast");
    case 2: return QStringLiteral("Optimal");
    case 3: return QStringLiteral("Quality");
    default: return QString();
    }
}

std::string mergeHDROperation::mappingTransformation(int mode) {
    switch (mode) {
    case 1: return "wand-contrast";
    case 2: return "3wand-contrast";
    case 3: return "3wand-shl";
    default: return std::string();
    }
}

void mergeHDROperation::buildOperation() {
    // Clearing the steps first lets the dialog call this again after changing settings, so steps
    // do not pile up.
    clear_operations();
    zel::_config_params params;
    params.set_bool("align_source_images", align_);
    // A batch run records only its output folder. A single bracket records the suffix of its first
    // exposure instead, which is empty when no files are set.
    if (batch_merge_) {
        params.set("output_folder", output_folder_.toStdWString());
    } else {
        // Carried for readers of the history; the merge itself reads the
        // typed file list.
        params.set("file_type", source_files_.isEmpty() ? std::wstring() : source_files_.first().suffix().toStdWString());
    }
    params.set_int("wb_type", wb_type_);
    params.set_int("dynamic_range_mapping", mapping_mode_);
    append_operation(_operation_lib("mergetohdr", params));
    // The name follows the mapping mode alone, whatever the white balance or alignment.
    name_ = QStringLiteral("Dynamic Range Mapping ") + mappingWord(mapping_mode_);
}
