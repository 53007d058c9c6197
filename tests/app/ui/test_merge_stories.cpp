// test-display: xvfb
// Merge to HDR from the user's side: the dialog filled with the mouse, its
// record run by the test host with the real merge tasks on the worker
// thread, the results in the undo store or in files read back by our reader
// and by tiffinfo. Also the Highlights Priority dialog on the host: the grey
// pipette, the pick and the mapping it applies.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <zel/color/brightness.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/ui/gui_test_support.h"
#include "app/ui/support/colour_scene.h"
#include "app/ui/support/operation_host.h"
#include "core/dynamic_range_mapping.h"
#include "core/image_processor.h"
#include "core/zelinstance.h"
#include "support/brackets.h"
#include "task/progress_reporter.h"
#include "ui/dialogs/open_choosers.h"
#include "ui/dialogs/save_options/qor_setting.h"
#include "ui/dialogs/save_options/tiff_setting_dlg.h"
#include "ui/merge/automatic_tone_mapping_dlg.h"
#include "ui/merge/folder_picker_dlg.h"
#include "ui/merge/merge_hdr_dlg.h"
#include "ui/widgets/tree_widget_recipe.h"

namespace {

void stories_click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

// Three exposures 2 EV apart of a small seeded scene, renamed
// <stem>_<first>.<ext>, <stem>_<first + 1>.<ext>, ...
QStringList bracket_files(const QString& folder, zel_test::bracket_format format, int first, std::uint64_t seed) {
    QDir().mkpath(folder + "/tmp");
    zel_test::bracket_options o;
    o.scene = {120, 80, seed, 1.0};
    o.ev_steps = {-2.0, 0.0, 2.0};
    o.format = format;
    const zel_test::bracket b = zel_test::make_bracket(o, (folder + "/tmp").toStdString(), "x");
    QStringList out;
    for (std::size_t k = 0; k < b.paths.size(); ++k) {
        const QString from = QString::fromStdString(b.paths[k]);
        const QString to = QStringLiteral("%1/IMG_%2.%3").arg(folder).arg(first + int(k), 4, 10, QLatin1Char('0'))
                               .arg(QFileInfo(from).suffix());
        QFile::remove(to);
        EXPECT_TRUE(QFile::rename(from, to)) << to.toStdString();
        out << to;
    }
    QDir(folder + "/tmp").removeRecursively();
    return out;
}

void save(const _historic_image* state, zel::_config_params options, const QString& path) {
    QFile::remove(path);
    options.set("file", path.toStdWString());
    _progress_reporter::get_instance()->reset();
    _image_processor().save(state, options);
}

class MergeStories : public ::testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        QSettings().clear();
        host = std::make_unique<operationHost>(QStringLiteral("merge-stories"));
        root = app_test_scratch("merge_stories", "run");
        QDir(root).removeRecursively();
        QDir().mkpath(root);
    }
    void TearDown() override {
        host.reset();
        QDir(root).removeRecursively();
        QSettings().clear();
    }

    // The dialog as the main window runs it, with the host behind Merge.
    std::unique_ptr<MergeHDRDlg> open_dialog() {
        auto dialog = std::make_unique<MergeHDRDlg>(host.get());
        QObject::connect(dialog.get(), &MergeHDRDlg::mergeImage, host.get(), &operationHost::mergeImage);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
        return dialog;
    }

    void add_with_chooser(MergeHDRDlg& dialog, const QStringList& files) {
        open_choosers answers;
        answers.merge_files = [files](const QString&, const QString&, const QString&, const QString&) {
            return files;
        };
        scoped_open_choosers seam(std::move(answers));
        stories_click(dialog.addImagesButton);
    }

    std::unique_ptr<operationHost> host;
    QString root;
};

}  // namespace

// Three JPEG exposures, aligned, mapped Optimal: the unmapped state below the
// mapped one, which is what the library's "3wand-contrast" makes of the
// unmapped; one Undo step between them; saved and read back.
TEST_F(MergeStories, AlignedJpegBracketMappedOptimalGivesTwoStatesAndSaves) {
    const QStringList files = bracket_files(root + "/jpeg", zel_test::bracket_format::jpeg8, 101, 5);
    auto dialog = open_dialog();
    add_with_chooser(*dialog, files);
    ASSERT_EQ(dialog->customMergeList->count(), 3);
    EXPECT_TRUE(dialog->alignCheck->isChecked());
    dialog->comboDynamicRangeMapping->setCurrentIndex(2);
    stories_click(dialog->mergeButton);

    ASSERT_EQ(host->mergeCalls, 1);
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join('\n').toStdString();
    EXPECT_EQ(host->documentTitle, "hdr-0101-0103");
    EXPECT_EQ(host->undoEntries, QStringList{"Dynamic Range Mapping Optimal"});
    EXPECT_TRUE(host->modified);
    EXPECT_FALSE(host->manualWhiteBalanceOpened);
    _undo_redo_manager* store = host->store();
    ASSERT_EQ(store->undo_count(), 2);
    const zel::image::_internal_image* mapped = _historic_image::get_image(host->shown());
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->get_width(), 120);
    const std::unique_ptr<zel::image::_internal_image> mapped_copy = copy_image(*mapped);

    host->undo(1);
    const zel::image::_internal_image* unmapped = _historic_image::get_image(host->shown());
    ASSERT_NE(unmapped, nullptr);
    const auto expected = run_library_steps(*unmapped, {{"3wand-contrast", zel::_config_params()}});
    EXPECT_LE(max_plane_difference(*mapped_copy, *expected), 1e-6);
    EXPECT_GT(max_plane_difference(*mapped_copy, *unmapped), 1e-3);  // the mapping did something
    host->redo(1);
    ASSERT_NE(host->shown(), nullptr);
    EXPECT_LE(max_plane_difference(*mapped_copy, *_historic_image::get_image(host->shown())), 0.0);

    // Qor at the default visual error: every sample within half a step.
    qorSetting qor(false, QStringLiteral("Settings/SaveAs/qor"));
    const zel::_config_params qor_options = qor.getOptions();
    const float ve = qor_options.get_float("qor.precision");
    save(host->shown(), qor_options, root + "/merged.qor");
    auto qor_back = _historic_image::load_from_file(root + "/merged.qor", 0);
    ASSERT_TRUE(qor_back);
    const zel::image::_internal_image* q = qor_back->get_image();
    ASSERT_EQ(q->get_width(), mapped_copy->get_width());
    ASSERT_EQ(q->get_height(), mapped_copy->get_height());
    EXPECT_EQ(q->get_B0(), mapped_copy->get_B0());
    double b_error = 0, ef_error = 0;
    for (int y = 0; y < q->get_height(); ++y)
        for (int x = 0; x < q->get_width(); ++x) {
            b_error = std::max<double>(b_error, std::fabs(q->get_channel_B()[y][x] - mapped_copy->get_channel_B()[y][x]));
            ef_error = std::max<double>({ef_error, std::fabs(q->get_channel_e()[y][x] - mapped_copy->get_channel_e()[y][x]),
                                         std::fabs(q->get_channel_f()[y][x] - mapped_copy->get_channel_f()[y][x])});
        }
    EXPECT_LE(b_error, ve / 60.0 * 1.001 + 1e-5);
    EXPECT_LE(ef_error, ve / 200.0 * 1.001 + 1e-5);

    // 16-bit TIFF: display values scaled to white. Well below white every
    // sRGB channel is below full scale, and the linear brightness comes back
    // within the 16-bit quantisation through the sRGB curve. Nearer white a
    // coloured pixel may have one channel above full scale, which the file
    // clips: it comes back darker, never brighter, and at most white.
    tiffSettingDlg tiff(false, QString());
    tiff.radio16bpp->setChecked(true);
    save(host->shown(), tiff.getOptions(), root + "/merged.tif");
    auto tif_back = _historic_image::load_from_file(root + "/merged.tif", 0);
    ASSERT_TRUE(tif_back);
    const zel::image::_internal_image* t = tif_back->get_image();
    ASSERT_EQ(t->get_width(), mapped_copy->get_width());
    const double white = 1.41616;
    const double step = white * 2.3 / 65535.0;
    const zel::color::_b2B_mapping source_linear(mapped_copy->get_B0()), tiff_linear(t->get_B0());
    double below = 0, brighter = 0, brightest = 0;
    int below_count = 0;
    for (int y = 0; y < t->get_height(); ++y)
        for (int x = 0; x < t->get_width(); ++x) {
            const double source_B = source_linear.map(mapped_copy->get_channel_B()[y][x]);
            const double tiff_B = tiff_linear.map(t->get_channel_B()[y][x]);
            if (source_B < 0.75 * white) {
                below = std::max(below, std::fabs(tiff_B - source_B));
                ++below_count;
            }
            brighter = std::max(brighter, tiff_B - source_B);
            brightest = std::max(brightest, tiff_B);
        }
    EXPECT_GT(below_count, t->get_width() * t->get_height() / 2);
    EXPECT_LE(below, 2 * step);
    EXPECT_LE(brighter, 2 * step);
    EXPECT_LE(brightest, white + step);
}

// Two scenes of three 16-bit TIFF exposures into a folder that does not
// exist yet: two float TIFF files named after their images.
TEST_F(MergeStories, BatchOfTwoTiffScenesWritesFloatTiffFilesIntoANewFolder) {
    const QString sources = root + "/tiff";
    bracket_files(sources, zel_test::bracket_format::tiff16, 1, 11);
    bracket_files(sources, zel_test::bracket_format::tiff16, 4, 12);
    const QString out = root + "/not/yet/there";
    QSettings().setValue("Settings/MergeOutputFolder", out);
    QSettings().setValue("Settings/MergeOutputFormat", 2);  // TIFF
    QSettings().setValue("Settings/MergeOutput/tiff/bits", 16);

    auto dialog = open_dialog();
    QTabBar* bar = dialog->tabWidget->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    when_modal([sources](QWidget* modal) {
        auto* picker = qobject_cast<folderPickerDlg*>(modal);
        if (!picker) {
            modal->close();
            return;
        }
        picker->shotsEdit()->selectAll();
        QTest::keyClicks(picker->shotsEdit(), "3");
        picker->setDirectory(sources);
        stories_click(picker->chooseButton());
    });
    stories_click(dialog->addImagesButton);
    ASSERT_EQ(dialog->batchMergeTree->topLevelItemCount(), 2);
    stories_click(dialog->mergeButton);

    ASSERT_EQ(host->mergeCalls, 1);
    EXPECT_TRUE(host->batchErrors.isEmpty());
    EXPECT_EQ(host->messages, QStringList{"Merge to HDR complete!"});
    const QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written, (QStringList{"hdr-0001-0003.tiff", "hdr-0004-0006.tiff"}));
    for (const QString& name : written) {
        QByteArray info;
        ASSERT_TRUE(run_tool("tiffinfo", {out + "/" + name}, &info)) << name.toStdString();
        EXPECT_TRUE(info.contains("Bits/Sample: 32")) << info.toStdString();
        EXPECT_TRUE(info.contains("Sample Format: IEEE floating point")) << info.toStdString();
        EXPECT_TRUE(info.contains("Image Width: 120 Image Length: 80")) << info.toStdString();
    }
    // The document is not touched by a batch.
    EXPECT_EQ(host->store()->undo_count(), 0);
}

// The manual white balance: one unmapped state with the merged raster kept
// for re-development, whatever mapping was stored.
TEST_F(MergeStories, ManualWhiteBalanceGivesOneUnmappedStateWithItsRaster) {
    const QStringList files = bracket_files(root + "/manual", zel_test::bracket_format::jpeg8, 7, 9);
    QSettings().setValue("Settings/MergeDynamicRangeMapping", 2);
    auto dialog = open_dialog();
    dialog->addImages(files);
    dialog->comboWBType->setCurrentIndex(2);
    EXPECT_FALSE(dialog->comboDynamicRangeMapping->isEnabled());
    stories_click(dialog->mergeButton);
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join('\n').toStdString();
    EXPECT_EQ(host->lastMerge.dynamicRangeMappingMode(), 0);
    EXPECT_EQ(host->store()->undo_count(), 1);
    EXPECT_TRUE(host->undoEntries.isEmpty());
    EXPECT_TRUE(host->manualWhiteBalanceOpened);
    const _historic_image* state = host->shown();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->has_raw_image());
    EXPECT_TRUE(state->get_params().has("tone_e"));
    EXPECT_EQ(state->get_params().get_int("dynamic_range_mapping"), 0);
    // Stored mapping unchanged by a manual merge.
    EXPECT_EQ(QSettings().value("Settings/MergeDynamicRangeMapping").toInt(), 2);
}

// ------------------------------------------------------- Highlights Priority

TEST_F(MergeStories, HighlightsPriorityPicksTheGreyPointAndMapsWithIt) {
    host->openImage(make_colour_scene(48, 32));
    auto* dialog = new automaticToneMappingDlg(host.get());
    host->showOperationDialog(dialog);
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("toolButtonPresets"))->isVisible());
    EXPECT_EQ(dialog->bavg(), 0.2549470067f);
    save_screenshot(dialog->window(), "automatic_tone_mapping");

    // Without a pick OK maps with the default.
    {
        const _operation_ui op = dialog->makeOperation();
        EXPECT_EQ(op.get_type(), 36);
        EXPECT_EQ(op.get_caption(), "Dynamic Range Mapping Highlights Priority");
        EXPECT_EQ(op.get_operations().first().get_params().get("wand-highlights.Bavg"), L"0.2549470067");
    }

    QSignalSpy tools(dialog, &operationBaseDlg::setCurrentPipetteTool);
    stories_click(dialog->grayPipetteButton);
    EXPECT_EQ(host->currentTool, 4);
    stories_click(dialog->grayPipetteButton);
    EXPECT_EQ(host->currentTool, 0);
    ASSERT_EQ(tools.count(), 2);
    EXPECT_EQ(tools[0][0].value<enumToolType>(), toolGreyPipette);
    EXPECT_TRUE(tools[0][1].toBool());
    EXPECT_FALSE(tools[1][1].toBool());

    // A pick takes the mean brightness of the window around the point.
    stories_click(dialog->grayPipetteButton);
    host->clickLeftMouse(QPoint(10, 12));
    _pipette_statistics stats{};
    _zelinstance::sample_image_window(10, 12, 1, *_historic_image::get_image(host->getOriginalImage()), stats);
    EXPECT_FLOAT_EQ(dialog->bavg(), stats.mean_B);
    EXPECT_NE(dialog->bavg(), 0.2549470067f);

    const std::unique_ptr<zel::image::_internal_image> original =
        copy_image(*_historic_image::get_image(host->getOriginalImage()));
    const float picked = dialog->bavg();
    bool accepted = false;
    stories_click(dialog->findChild<QPushButton*>(QStringLiteral("okButton")));
    accepted = host->okCalls == 1;
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join('\n').toStdString();
    EXPECT_EQ(host->undoEntries, QStringList{"Automatic Dynamic Range Mapping"});
    zel::_config_params params;
    params.set_float("wand-highlights.Bavg", picked);
    const auto expected = run_library_steps(*original, {{"wand-highlights", params}});
    EXPECT_LE(max_plane_difference(*expected, *_historic_image::get_image(host->shown())), 1e-6);
}
