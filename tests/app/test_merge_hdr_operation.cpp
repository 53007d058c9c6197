// The merge record: its empty state, the one "mergetohdr" step it builds
// (keys, values, name), and its value semantics.
#include <QFileInfo>

#include <gtest/gtest.h>

#include <zel/config_params.h>

#include <string>
#include <vector>

#include "core/merge_hdr_operation.h"

namespace {

// Keys come out in the parameters' iteration order, which sorts names by bytes, so the expected
// lists below are sorted the same way.
std::vector<std::string> keys_of(const zel::_config_params& p) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : p) keys.push_back(key);
    return keys;
}

}  // namespace

TEST(MergeHDROperation, EmptyAfterConstruction) {
    const mergeHDROperation op;
    EXPECT_EQ(op.get_type(), 26);
    EXPECT_EQ(op.dynamicRangeMappingMode(), 0);
    EXPECT_EQ(op.whiteBalanceType(), 0);
    EXPECT_FALSE(op.alignSourceImages());
    EXPECT_FALSE(op.isBatchMerge());
    EXPECT_TRUE(op.sourceFiles().isEmpty());
    EXPECT_TRUE(op.scenes().isEmpty());
    EXPECT_TRUE(op.sceneOutputNames().isEmpty());
    EXPECT_TRUE(op.resultName().isEmpty());
    EXPECT_TRUE(op.outputFolder().isEmpty());
    // An empty record has no save configuration entries, and it has no built step until
    // buildOperation runs.
    EXPECT_EQ(op.saveConfiguration().size(), 0u);
    EXPECT_TRUE(op.get_operations().isEmpty());
}

// Names by mode, and the keys of one bracket and of a batch: values only,
// no addresses of the record's own members.
TEST(MergeHDROperation, BuildOperation) {
    struct row {
        int mode;
        const char* name;
    };
    // Mode 0 and the unknown mode 7 both give the base name with its trailing space; modes 1 to 3
    // add Fast, Optimal and Quality.
    for (const row r : {row{0, "Dynamic Range Mapping "}, row{1, "Dynamic Range Mapping Fast"},
                        row{2, "Dynamic Range Mapping Optimal"}, row{3, "Dynamic Range Mapping Quality"},
                        row{7, "Dynamic Range Mapping "}}) {
        for (const bool batch : {false, true}) {
            SCOPED_TRACE(r.mode);
            SCOPED_TRACE(batch);
            mergeHDROperation op;
            op.set_caption("Merge");
            op.setDynamicRangeMappingMode(r.mode);
            op.setWhiteBalanceType(1);
            op.setAlignSourceImages(true);
            op.setBatchMerge(batch);
            // The file type is taken from the sources' suffix as written, JPG here, not
            // lower-cased.
            op.setSourceFiles({QFileInfo("/photos/a_0.JPG"), QFileInfo("/photos/a_1.JPG")});
            op.setOutputFolder("/photos/out");
            zel::_config_params save;
            save.set("format", L"qor");
            op.setSaveConfiguration(save);
            op.buildOperation();
            op.buildOperation();  // building again keeps one step
            ASSERT_EQ(op.get_operations().size(), 1);
            EXPECT_EQ(op.get_operations().first().get_name(), "mergetohdr");
            EXPECT_EQ(op.get_name(), QString::fromLatin1(r.name));
            EXPECT_EQ(op.get_caption(), "Merge");
            const zel::_config_params p = op.get_operations().first().get_params();
            // A batch writes output_folder in place of file_type; the save configuration's format
            // is not among the step's keys.
            const std::vector<std::string> expected =
                batch ? std::vector<std::string>{"align_source_images", "dynamic_range_mapping", "output_folder",
                                                 "wb_type"}
                      : std::vector<std::string>{"align_source_images", "dynamic_range_mapping", "file_type",
                                                 "wb_type"};
            EXPECT_EQ(keys_of(p), expected);
            EXPECT_EQ(p.get("align_source_images"), L"true");
            EXPECT_EQ(p.get_int("wb_type"), 1);
            // The mode is written as given, so mode 7 appears as 7 although it names no mapping.
            EXPECT_EQ(p.get_int("dynamic_range_mapping"), r.mode);
            if (batch)
                EXPECT_EQ(p.get("output_folder"), L"/photos/out");
            else
                EXPECT_EQ(p.get("file_type"), L"JPG");
        }
    }
    mergeHDROperation none;
    // A record built with no settings gives false for alignment and an empty file type, since it
    // has no sources.
    none.buildOperation();
    EXPECT_EQ(none.get_operations().first().get_params().get("align_source_images"), L"false");
    EXPECT_EQ(none.get_operations().first().get_params().get("file_type"), L"");
}

// A copy holds its own lists and options: the original may change or go.
TEST(MergeHDROperation, ValueType) {
    // Holding the original on the heap lets reset destroy it, which shows that the copy refers to
    // nothing of it.
    auto original = std::make_unique<mergeHDROperation>();
    original->setBatchMerge(true);
    original->setScenes({{QFileInfo("/s/a.jpg"), QFileInfo("/s/b.jpg")}, {QFileInfo("/s/c.jpg")}});
    original->setSceneOutputNames({"first", "second"});
    original->setResultName("merged");
    zel::_config_params save;
    save.set("format", L"exr");
    save.set("exr.compression", L"piz");
    original->setSaveConfiguration(save);
    original->setDynamicRangeMappingMode(3);
    original->buildOperation();

    mergeHDROperation copy;
    // Assignment, not copy construction, is what is tested here.
    copy = *original;
    // Changes made after the assignment must not reach the copy.
    original->setSceneOutputNames({"changed"});
    original->setScenes({});
    original.reset();
    EXPECT_TRUE(copy.isBatchMerge());
    ASSERT_EQ(copy.scenes().size(), 2);
    EXPECT_EQ(copy.scenes()[0].size(), 2);
    EXPECT_EQ(copy.sceneOutputNames(), (QStringList{"first", "second"}));
    EXPECT_EQ(copy.resultName(), "merged");
    EXPECT_EQ(copy.saveConfiguration().get("exr.compression"), L"piz");
    // The name and the built step come with the copy; mode 3 gives Quality.
    EXPECT_EQ(copy.get_name(), "Dynamic Range Mapping Quality");
    EXPECT_EQ(copy.get_operations().size(), 1);
    // mappingTransformation turns modes 1 to 3 into transformation names that the library contract
    // test finds registered; mode 0 maps to no transformation and gives an empty text.
    EXPECT_EQ(mergeHDROperation::mappingTransformation(1), "wand-contrast");
    EXPECT_EQ(mergeHDROperation::mappingTransformation(2), "3wand-contrast");
    EXPECT_EQ(mergeHDROperation::mappingTransformation(3), "3wand-shl");
    EXPECT_EQ(mergeHDROperation::mappingTransformation(0), "");
}
