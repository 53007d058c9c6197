// The settings of one Merge to HDR run, for one bracket of exposures or for a
// batch of scenes. The merge dialog writes the fields and calls
// buildOperation, which turns them into the single library step "mergetohdr";
// the merge tasks copy the whole record, so a copy outlives the dialog.
//
// The file lists and the save options travel as typed members of the record,
// never as addresses inside the step's parameter text: the parameters carry
// only values ("align_source_images", "output_folder" or "file_type",
// "wb_type", "dynamic_range_mapping").
#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <zel/config_params.h>

#include <string>

#include "core/operation.h"

class mergeHDROperation : public _operation_ui {
public:
    // The operation type of a merge ("Merge to HDR").
    static constexpr int kType = 26;

    // White-balance types of the merge.
    static constexpr int kWbNone = 0;
    static constexpr int kWbAsShot = 1;
    static constexpr int kWbManual = 2;

    // Type 26; every number 0, both flags false, empty lists and strings,
    // no save option.
    mergeHDROperation();
    mergeHDROperation(const mergeHDROperation&) = default;
    mergeHDROperation& operator=(const mergeHDROperation&) = default;
    ~mergeHDROperation() override;

    // Replaces the step list by one "mergetohdr" step holding the settings
    // and names the operation "Dynamic Range Mapping " + "Fast", "Optimal" or
    // "Quality" for modes 1 to 3 (nothing after the blank for any other
    // mode). The caption stays.
    void buildOperation();

    bool isBatchMerge() const { return batch_merge_; }
    int dynamicRangeMappingMode() const { return mapping_mode_; }
    int whiteBalanceType() const { return wb_type_; }
    bool alignSourceImages() const { return align_; }
    QString resultName() const { return result_name_; }
    QStringList sceneOutputNames() const { return scene_output_names_; }
    // The exposures of the one bracket.
    const QList<QFileInfo>& sourceFiles() const { return source_files_; }
    // One file list per scene of a batch merge.
    const QList<QList<QFileInfo>>& scenes() const { return scenes_; }
    // The writer options of a batch merge ("format" and the format's keys).
    const zel::_config_params& saveConfiguration() const { return save_configuration_; }
    QString outputFolder() const { return output_folder_; }

    // Written by the merge dialog before buildOperation.
    void setDynamicRangeMappingMode(int mode) { mapping_mode_ = mode; }
    void setAlignSourceImages(bool align) { align_ = align; }
    void setWhiteBalanceType(int type) { wb_type_ = type; }
    void setBatchMerge(bool batch) { batch_merge_ = batch; }
    void setSourceFiles(const QList<QFileInfo>& files) { source_files_ = files; }
    void setScenes(const QList<QList<QFileInfo>>& scenes) { scenes_ = scenes; }
    void setSceneOutputNames(const QStringList& names) { scene_output_names_ = names; }
    void setResultName(const QString& name) { result_name_ = name; }
    void setSaveConfiguration(const zel::_config_params& params) { save_configuration_ = params; }
    void setOutputFolder(const QString& folder) { output_folder_ = folder; }

    // The word of a mapping mode: "Fast", "Optimal", "Quality", else empty.
    static QString mappingWord(int mode);
    // The transformation of a mapping mode: "wand-contrast",
    // "3wand-contrast", "3wand-shl", else empty (no mapping).
    static std::string mappingTransformation(int mode);

private:
    int mapping_mode_ = 0;
    bool align_ = false;
    int wb_type_ = kWbNone;
    bool batch_merge_ = false;
    QList<QFileInfo> source_files_;
    QList<QList<QFileInfo>> scenes_;
    QStringList scene_output_names_;
    QString result_name_;
    zel::_config_params save_configuration_;
    QString output_folder_;
};
