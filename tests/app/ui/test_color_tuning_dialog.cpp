// test-display: xvfb
// The colour-tuning dialog on the dialogs' test host (real processor, undo
// store and worker thread), driven with pipette clicks through the host,
// typing in the rows and marker drags on the displacement view: the rows'
// buttons, the caption and the one "color-correction" step, the refused
// source and the refused target, a target at the edge of what the view
// allows, presets, the view against the converter, undo, redo and the
// history of a saved image.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <zel/color/color.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_history.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include "app/task_test_support.h"
#include "app/ui/gui_test_support.h"
#include "app/ui/support/caption_round_trip.h"
#include "app/ui/support/operation_host.h"
#include "core/color_tuning.h"
#include "core/preset_item.h"
#include "core/recipe_file.h"
#include "core/recipe_operations.h"
#include "core/recipe_translation.h"
#include "core/zelinstance.h"
#include "helpers/image/image_converter.h"
#include "helpers/image/operations_history.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/operations/color_tuning_dlg.h"
#include "ui/widgets/color_rect.h"
#include "ui/widgets/color_samples_widget.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/gamut_widget.h"

namespace {

// Factor from degrees to radians, since the patch hues are given in degrees while the bch colours
// and to_cartesian take radians.
constexpr double kDeg = std::numbers::pi / 180.0;

// Patches of the test image, eight columns each: (chroma, hue in degrees).
struct patch {
    float chroma, hue;
};
// Patch 3 is the one the refused-source test picks as a second source; the other four are far
// enough apart in chroma or hue for each to be accepted as a new source.
const patch kPatches[] = {
    {0.20f, 40.0f},   // 0
    {0.50f, 200.0f},  // 1
    {0.40f, 300.0f},  // 2
    {0.21f, 42.0f},   // 3: next to patch 0
    {0.30f, 120.0f},  // 4
};
// Each patch fills a band of columns this wide; patch_point clicks 3 pixels into band i and at row
// 5, inside the top 12 rows where the patch is painted, e.g. patch 2 gives (19, 5).
constexpr int kPatchWidth = 8;
QPoint patch_point(int i) { return QPoint(i * kPatchWidth + 3, 5); }

// A document of the patches above a smooth, slightly coloured pattern.
std::unique_ptr<_historic_image> make_patch_state() {
    // Six bands, 48 by 24 pixels: only the first five carry patches, so the sixth band and the
    // lower 12 rows keep the background pattern.
    const int w = kPatchWidth * 6, h = 24;
    auto image = std::make_unique<zel::image::_internal_image>(std::make_unique<zel::image::_internal_image_meta>(w, h, 0.2f));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = x / kPatchWidth;
            // Background: chroma steps from 0.02 up to 0.31 and back as (x + y) runs through 30,
            // and the hue in degrees changes with both x and y.
            float c = 0.02f + 0.01f * float((x + y) % 30), hue = float(x * 11 + y * 7);
            // Only the top 12 rows of bands 0 to 4 take the patch colour, so a click at row 5
            // samples one flat colour.
            if (y < 12 && i < 5) c = kPatches[i].chroma, hue = kPatches[i].hue;
            // Brightness cycles through 0.90 to 0.94 with y, and the hue is converted to radians
            // here.
            const zel::color::_color bch(zel::color::CCS_bch, 0.9f + 0.01f * float(y % 5), c, float(hue * kDeg));
            // The qor components go into channels B, e and f in that order, which is the order
            // tuning_copy_image and tuning_max_difference use.
            const zel::color::_color qor = zel::color::_color::init_qor(bch, -1.0f);
            image->get_channel_B()[y][x] = qor.components[0];
            image->get_channel_e()[y][x] = qor.components[1];
            image->get_channel_f()[y][x] = qor.components[2];
        }
    zel::_task_controller_dummy none;
    return _historic_image::from_working_image(*image, none);
}

// A fresh image with the same size and B0 whose channels are copied from the source, so a library
// run or a save never changes the image held by the store.
std::unique_ptr<zel::image::_internal_image> tuning_copy_image(const zel::image::_internal_image& source) {
    auto image = std::make_unique<zel::image::_internal_image>(std::make_unique<zel::image::_internal_image_meta>(
        source.get_width(), source.get_height(), source.get_B0()));
    image->set_channels(source.get_width(), source.get_height(), source.get_channel_B(), source.get_channel_e(),
                        source.get_channel_f());
    return image;
}

// Largest absolute difference over all pixels and all three channels; a size mismatch gives
// INFINITY, so a "less than" check fails, and 0.0 means the two images are identical.
double tuning_max_difference(const zel::image::_internal_image& a, const zel::image::_internal_image& b) {
    if (a.get_width() != b.get_width() || a.get_height() != b.get_height()) return INFINITY;
    double d = 0.0;
    for (int y = 0; y < a.get_height(); ++y)
        for (int x = 0; x < a.get_width(); ++x)
            d = std::max({d, std::fabs(double(a.get_channel_B()[y][x]) - b.get_channel_B()[y][x]),
                          std::fabs(double(a.get_channel_e()[y][x]) - b.get_channel_e()[y][x]),
                          std::fabs(double(a.get_channel_f()[y][x]) - b.get_channel_f()[y][x])});
    return d;
}

// The library's own "color-correction" run on a copy of the state's image.
std::unique_ptr<zel::image::_internal_image> tuning_library_run(const _historic_image* state,
                                                         const zel::_config_params& params) {
    // The run works on a copy, so the state's own image stays as it was and can be run again with
    // other parameters.
    auto image = tuning_copy_image(*state->get_image());
    zel::_task_controller_dummy none;
    _zelinstance::get_instance()->get_transform_driver()->run("color-correction", image.get(), params, &none);
    return image;
}

// The library's check of the moves alone, on a tiny image: its error text.
std::string library_check(const zel::_config_params& params) {
    // The image content is irrelevant here: only whether the transformation throws on these
    // parameters, and with what text, is returned; no exception gives an empty string.
    auto state = make_test_state(2, 2);
    try {
        tuning_library_run(state.get(), params);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

class ColorTuningDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The flag is set to true here and again in TearDown, because some tests set it to false.
        start_library_for_tests();
        dialogSystemView = true;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The host is named after the running test and rooted in the test directory.
        host = std::make_unique<operationHost>(QString::fromLatin1(info->name()),
                                               QString::fromStdString(app_test_root()));
        // The store holds this one image before any operation, so after one accepted tuning its
        // undo_count is 2.
        host->openImage(make_patch_state());
    }
    void TearDown() override {
        // The host is destroyed before the flag is restored.
        host.reset();
        dialogSystemView = true;
    }

    colorTuningDlg* open() {
        // The dialog is parented to the host and shown through it; the wait for exposure makes
        // clicks, grabs and geometry checks act on a mapped window.
        auto* dialog = new colorTuningDlg(host.get());
        host->showOperationDialog(dialog);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
        return dialog;
    }

    // Waits for the next tick of the button check.
    static void tick(colorTuningDlg* dialog) {
        // The first direct-child QTimer of the dialog; the tests read enabled states and status
        // messages only after one of its timeouts, waiting at most 5 s. A failed ASSERT here
        // returns from tick only.
        auto* timer = dialog->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(timer, nullptr);
        QSignalSpy spy(timer, &QTimer::timeout);
        ASSERT_TRUE(spy.wait(5000));
    }

    // A pipette click on patch i through the host.
    void pick(int i) {
        // Clicks reach the pipette only while the colour-sample tool is active, so the check comes
        // first; the click goes through the host at patch i's pixel.
        ASSERT_EQ(host->currentTool, int(toolColorSample));
        host->clickLeftMouse(patch_point(i));
    }

    std::unique_ptr<operationHost> host;
};

// The widget position of a picture pixel of the view.
QPoint widget_point(_gamut_widget* gamut, QPoint picture) {
    // Picture pixel times zoom, rounded, plus the picture offset: at zoom 1.5 the pixel (230, 190)
    // becomes (345, 285) plus the offset.
    return QPoint(int(std::lround(picture.x() * gamut->zoomFactor())), int(std::lround(picture.y() * gamut->zoomFactor()))) +
           gamut->pictureOffset();
}

// Drags the target marker with the left button from the view's centre to a
// picture pixel; the scroll area first shows that pixel.
void drag_marker(_gamut_widget* gamut, QPoint picture) {
    QScrollArea* area = gamut->scrollArea();
    // The press always starts at picture pixel (200, 200), the centre of the view.
    const QPoint from = widget_point(gamut, QPoint(200, 200));
    const QPoint to = widget_point(gamut, picture);
    // The target is scrolled into view first and the start last, so the start is in view when the
    // press happens.
    area->ensureVisible(to.x(), to.y(), 10, 10);
    area->ensureVisible(from.x(), from.y(), 10, 10);
    QTest::mousePress(gamut, Qt::LeftButton, Qt::NoModifier, from);
    // Two moves, halfway and then to the end, so the widget sees motion with the button held
    // before the release.
    const QPoint mid = (from + to) / 2;
    QTest::mouseMove(gamut, mid);
    QTest::mouseMove(gamut, to);
    QTest::mouseRelease(gamut, Qt::LeftButton, Qt::NoModifier, to);
}

// The picture pixel that is bright in the view and farthest from the centre
// along a direction.
QPoint last_bright_pixel(const zel::image::_internal_image* view, int dx, int dy) {
    // If the first step is already dark, the centre itself is returned.
    QPoint last(200, 200);
    // Walks from the centre in steps of (dx, dy), at most 199 steps, so x and y stay within 1 to
    // 399; with (-1, 1) it walks diagonally down and to the left.
    for (int i = 1; i < 200; ++i) {
        const int x = 200 + dx * i, y = 200 + dy * i;
        const zel::color::_color bch = zel::color::_color::init_bch(view->get_pixel(x, y), -1.0f);
        // Stops at the first pixel whose bch brightness is below 0.18, so the result is the last
        // pixel before the dark region along that ray.
        if (bch.components[0] < 0.18f) break;
        last = QPoint(x, y);
    }
    return last;
}

void tuning_type_into(QLineEdit* edit, const QString& text) {
    // Selecting all first makes the typed text replace the field's content instead of being
    // appended to it.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

std::vector<std::string> keys_of(const zel::_config_params& p) {
    std::vector<std::string> out;
    // Keys come in the order values() yields them, and the tests compare that sequence as it
    // stands.
    for (const auto& [key, value] : p.values()) out.push_back(key);
    return out;
}

// A dialog opened low on the screen moves up as its rows grow: its frame,
// Preview, OK and Cancel stay on the screen (in the light theme and in
// Russian, whose texts are longer).
TEST_F(ColorTuningDialogTest, GrowingRowsKeepTheDialogOnTheScreen) {
    // This test uses the non-system look, with the light theme style sheet applied to the whole
    // application.
    dialogSystemView = false;
    QFile sheet(QStringLiteral(":/themes/LightGrey.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    QTranslator russian;
    ASSERT_TRUE(russian.load(QStringLiteral(":/translations/translations/ru_RU.qm")));
    // The Russian translator is installed only around the dialog's construction, so the dialog is
    // built with the longer Russian texts.
    QCoreApplication::installTranslator(&russian);
    colorTuningDlg* dialog = open();
    QCoreApplication::removeTranslator(&russian);
    QWidget* frame = dialog->frame();
    ASSERT_NE(frame, nullptr);
    const QRect available = frame->screen()->availableGeometry();
    // Left edge 40 px in from the screen's left, and the bottom edge 10 px above the bottom of the
    // available area; e.g. available bottom 1079 and frame height 600 give y = 470.
    const QPoint low(available.left() + 40, available.bottom() + 1 - frame->frameGeometry().height() - 10);
    frame->move(low);
    // The move is applied asynchronously by the window system, so the check retries until the
    // frame is really there.
    QTRY_COMPARE(frame->frameGeometry().topLeft(), low);
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancelButton"));
    ASSERT_NE(cancel, nullptr);
    // Two additions take the dialog from one row to three, and the checks follow each one.
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        pick(row);
        tick(dialog);
        QTest::mouseClick(dialog->addNewButton(), Qt::LeftButton);
        ASSERT_EQ(dialog->rows().size(), row + 2);
        QCoreApplication::processEvents();
        // The frame must stay inside the available area and keep its left edge, so growing rows
        // may only move it upwards.
        EXPECT_TRUE(available.contains(frame->frameGeometry())) << frame->frameGeometry().bottom();
        EXPECT_EQ(frame->frameGeometry().left(), low.x());
        for (QWidget* control : {static_cast<QWidget*>(dialog->previewBox()), static_cast<QWidget*>(dialog->ok()),
                                 static_cast<QWidget*>(cancel)}) {
            // Each control's rectangle is mapped to global coordinates so it can be compared with
            // the screen's available geometry.
            const QRect shown(control->mapToGlobal(QPoint(0, 0)), control->size());
            EXPECT_TRUE(available.contains(shown)) << control->objectName().toStdString() << " " << shown.bottom();
        }
    }
    save_screenshot(frame, QStringLiteral("color_tuning_three_rows_light_russian"));
    // The application style sheet is cleared so that later tests run without the theme.
    qApp->setStyleSheet(QString());
}

TEST_F(ColorTuningDialogTest, AddNewAndRemoveLastFollowTheRows) {
    colorTuningDlg* dialog = open();
    ASSERT_EQ(dialog->rows().size(), 1);
    EXPECT_EQ(dialog->currentRow(), dialog->rows()[0]);
    EXPECT_TRUE(dialog->rows()[0]->pipetteButton()->isChecked());
    EXPECT_EQ(host->currentTool, int(toolColorSample));
    tick(dialog);
    EXPECT_FALSE(dialog->addNewButton()->isEnabled());
    EXPECT_FALSE(dialog->removeLastButton()->isEnabled());
    EXPECT_FALSE(dialog->ok()->isEnabled());  // neutral: no pair yet
    // A row without pair: the blank view, the picker disabled.
    EXPECT_FALSE(dialog->gamut()->isEnabled());
    EXPECT_EQ(dialog->gamut()->marker(), QPoint(-1, -1));

    // Three rows is the limit: Add New is enabled after the pick only while fewer than three rows
    // exist.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        pick(row);
        EXPECT_EQ(dialog->model().size(), row + 1);
        tick(dialog);
        EXPECT_TRUE(dialog->ok()->isEnabled());
        EXPECT_EQ(dialog->addNewButton()->isEnabled(), row < 2);
        EXPECT_EQ(dialog->removeLastButton()->isEnabled(), row > 0);
        // The third row is the last one, so no Add New click follows its pick.
        if (row == 2) break;
        QTest::mouseClick(dialog->addNewButton(), Qt::LeftButton);
        ASSERT_EQ(dialog->rows().size(), row + 2);
        EXPECT_EQ(dialog->currentRow(), dialog->rows().last());
        EXPECT_TRUE(dialog->removeLastButton()->isEnabled());
        tick(dialog);
        // The new row has no source yet.
        EXPECT_FALSE(dialog->addNewButton()->isEnabled());
        EXPECT_FALSE(dialog->gamut()->isEnabled());
        // The pipette moves to the new row; the previous row's button is no longer checked.
        EXPECT_FALSE(dialog->rows()[row]->pipetteButton()->isChecked());
    }
    EXPECT_TRUE(dialog->rows()[1]->sourceTitle()->isHidden());
    EXPECT_EQ(dialog->rows()[2]->size(), QSize(274, 88));
    save_screenshot(dialog->frame(), QStringLiteral("color_tuning_three_rows_system"));

    // The caption always has 12 numbers, four per pair and zeros for the missing pairs.
    const QString threePairs = dialog->makeOperation().get_caption();
    QTest::mouseClick(dialog->removeLastButton(), Qt::LeftButton);
    ASSERT_EQ(dialog->rows().size(), 2);
    EXPECT_EQ(dialog->model().size(), 2);
    EXPECT_EQ(dialog->currentRow(), dialog->rows()[1]);
    EXPECT_TRUE(dialog->removeLastButton()->isEnabled());
    const QString twoPairs = dialog->makeOperation().get_caption();
    // The last 29 characters are ", c, h, c, h)" of the third pair, e.g. ", 0.000, 0.000, 0.000,
    // 0.000)": removing row 3 leaves the first two pairs as they were and zeros that pair.
    EXPECT_EQ(twoPairs.left(twoPairs.size() - 29), threePairs.left(twoPairs.size() - 29));
    EXPECT_TRUE(twoPairs.endsWith(QStringLiteral("0.000, 0.000, 0.000, 0.000)")));
    QTest::mouseClick(dialog->removeLastButton(), Qt::LeftButton);
    ASSERT_EQ(dialog->rows().size(), 1);
    EXPECT_EQ(dialog->model().size(), 1);
    EXPECT_FALSE(dialog->removeLastButton()->isEnabled());
    // Row 0 is never removed.
    dialog->buttonRemoveLastClicked();
    EXPECT_EQ(dialog->rows().size(), 1);
}

TEST_F(ColorTuningDialogTest, OneTypedPairGivesTheCaptionAndOneStep) {
    colorTuningDlg* dialog = open();
    colorSamplesWidget* row = dialog->rows()[0];
    // Chroma is typed in percent, so 20 is 0.20 and 40 is 40 degrees; the target chroma follows
    // the source until it is typed itself.
    tuning_type_into(row->sourceChromaEdit(), QStringLiteral("20"));
    tuning_type_into(row->sourceHueEdit(), QStringLiteral("40"));
    EXPECT_EQ(row->targetChromaEdit()->text(), QStringLiteral("20"));
    ASSERT_TRUE(row->targetChromaEdit()->isEnabled());
    tuning_type_into(row->targetChromaEdit(), QStringLiteral("25"));
    EXPECT_FALSE(dialog->outOfRange());
    EXPECT_FALSE(dialog->tooClose());

    const _operation_ui op = dialog->makeOperation();
    // Numbers in the caption: target chroma and hue, then source chroma and hue, chroma in
    // percent, then zeros for the two unused pairs.
    EXPECT_EQ(op.get_caption(), QStringLiteral("Color Tuning(25.000, 40.000, 20.000, 40.000, 0.000, 0.000, 0.000, "
                                               "0.000, 0.000, 0.000, 0.000, 0.000)"));
    EXPECT_EQ(op.get_type(), 29);
    EXPECT_EQ(op.get_name(), QStringLiteral("Color Tuning"));
    ASSERT_EQ(op.get_operations().size(), 1);
    EXPECT_EQ(op.get_operations()[0].get_name(), "color-correction");
    // Only the one given pair gets keys; e and f are the source's cartesian coordinates, and the
    // "n" keys are the target's.
    EXPECT_EQ(keys_of(op.get_operations()[0].get_params()),
              (std::vector<std::string>{"color-correction.e0", "color-correction.e0n", "color-correction.f0",
                                        "color-correction.f0n"}));
    const zel::_config_params p = op.get_operations()[0].get_params();
    const zel::ccol::_point source = zel::ccol::to_cartesian({0.20f, float(40 * kDeg)});
    const zel::ccol::_point target = zel::ccol::to_cartesian({0.25f, float(40 * kDeg)});
    EXPECT_NEAR(p.get_float("color-correction.e0"), source.a, 1e-6);
    EXPECT_NEAR(p.get_float("color-correction.f0"), source.b, 1e-6);
    EXPECT_NEAR(p.get_float("color-correction.e0n"), target.a, 1e-6);
    EXPECT_NEAR(p.get_float("color-correction.f0n"), target.b, 1e-6);
    // The marker sits where the target lies in the view: 0.05 of 1.2 across
    // 400 pixels out along 40 degrees.
    EXPECT_NEAR(dialog->gamut()->marker().x(), 200 + 0.05 * std::cos(40 * kDeg) * 400 / 1.2, 1.0);
    EXPECT_NEAR(dialog->gamut()->marker().y(), 200 - 0.05 * std::sin(40 * kDeg) * 400 / 1.2, 1.0);
}

// The caption replayed as a recipe line: the one step carries the operation's
// keys (the pairs the caption fills with zeros stay where they are) and gives
// the same image within the caption's precision.
void expect_caption_replays(const _operation_ui& op, const _historic_image& state, operationHost* host) {
    // One recipe line holding only the caption, converted with the state's width, height and B0 as
    // a loaded recipe would be.
    _recipe_file recipe(QVector<QString>{op.get_caption()});
    _recipe_operations converted;
    converted.add_entries(host, translate_recipe(recipe), state.get_image()->get_width(),
                          state.get_image()->get_height(), recipe.version(), state.get_image()->get_B0());
    ASSERT_EQ(converted.operations().size(), 1);
    const zel::_config_params replay = converted.operations()[0].get_params();
    const zel::_config_params own = op.get_operations()[0].get_params();
    // Each key of the dialog's own operation must come back within 2e-5, the limit the caption's
    // rounding to three decimals is held to here.
    for (const auto& [key, value] : own.values()) {
        ASSERT_TRUE(replay.has_float(key)) << key;
        EXPECT_NEAR(replay.get_float(key), own.get_float(key), 2e-5) << key;
    }
    // Pairs absent from the dialog's operation are still present in the replay, with source equal
    // to target, so they move nothing.
    for (int k = 0; k < 3; ++k) {
        const std::string i = std::to_string(k);
        if (own.has("color-correction.e" + i)) continue;
        EXPECT_EQ(replay.get_float("color-correction.e" + i), replay.get_float("color-correction.e" + i + "n"));
        EXPECT_EQ(replay.get_float("color-correction.f" + i), replay.get_float("color-correction.f" + i + "n"));
    }
    // Both parameter sets run on copies of the same state and must give images within 1e-4 of each
    // other.
    auto mine = tuning_library_run(&state, own);
    auto theirs = tuning_library_run(&state, replay);
    EXPECT_LT(tuning_max_difference(*mine, *theirs), 1e-4);
}

// n pairs make one step with 4 n keys, every pair moved, and its caption
// replays.
void checkPairs(colorTuningDlg* dialog, int n) {
    SCOPED_TRACE(n);
    // The dialog's frame parent is the test host, which owns the store.
    operationHost* host = static_cast<operationHost*>(dialog->frameParent());
    const _operation_ui op = dialog->makeOperation();
    ASSERT_EQ(op.get_operations().size(), 1);
    const zel::_config_params p = op.get_operations()[0].get_params();
    // Four keys per pair and nothing for the unused pairs.
    EXPECT_EQ(p.size(), size_t(4 * n));
    for (int k = 0; k < n; ++k) {
        const std::string i = std::to_string(k);
        // Each pair must really move; only the e coordinates are compared.
        EXPECT_NE(p.get_float("color-correction.e" + i), p.get_float("color-correction.e" + i + "n")) << k;
    }
    expect_caption_replays(op, *host->store()->current_image(), host);
    // The full caption round trip is checked once, with all three pairs set.
    if (n == 3) {
        const captionRoundTrip replay = check_caption_round_trip(op, *host->store()->current_image(), host, 1e-4);
        EXPECT_TRUE(replay.ok) << replay.message.toStdString();
    }
}

TEST_F(ColorTuningDialogTest, TwoAndThreePairsMakeOneStepThatEqualsTheLibraryAndReplays) {
    colorTuningDlg* dialog = open();
    // Rightwards, upwards (negative y) and diagonally down-left in picture coordinates, one for
    // each pair.
    const QPoint directions[] = {{1, 0}, {0, -1}, {-1, 1}};
    for (int n = 1; n <= 3; ++n) {
        pick(n - 1);
        ASSERT_FALSE(dialog->tooClose()) << n;
        ASSERT_NE(dialog->viewImage(), nullptr);
        // Halfway to the edge of what the view allows.
        const QPoint edge = last_bright_pixel(dialog->viewImage(), directions[n - 1].x(), directions[n - 1].y());
        // The midpoint between the centre and the edge, e.g. an edge at (320, 200) gives (260,
        // 200), well inside the bright region.
        drag_marker(dialog->gamut(), (edge + QPoint(200, 200)) / 2);
        EXPECT_FALSE(dialog->outOfRange()) << n;
        EXPECT_EQ(dialog->gamut()->marker(), (edge + QPoint(200, 200)) / 2);
        // The pair checks start at n = 2, since the single pair is covered by the typed-pair test.
        if (n >= 2) checkPairs(dialog, n);
        if (n < 3) {
            tick(dialog);
            ASSERT_TRUE(dialog->addNewButton()->isEnabled());
            QTest::mouseClick(dialog->addNewButton(), Qt::LeftButton);
        }
    }
    const _historic_image* before = host->store()->current_image();
    // The expected image is computed from the dialog's own parameters on the state before OK is
    // pressed.
    const auto expected = tuning_library_run(before, dialog->makeOperation().get_operations()[0].get_params());
    // The colours of the patches moved.
    EXPECT_GT(tuning_max_difference(*expected, *before->get_image()), 1e-3);
    save_screenshot(dialog->frame(), QStringLiteral("color_tuning_three_pairs"));
    tick(dialog);
    ASSERT_TRUE(dialog->ok()->isEnabled());
    // OK closes and deletes the dialog, so a guarded pointer is used to wait until it is gone.
    QPointer<colorTuningDlg> guard(dialog);
    QTest::mouseClick(dialog->ok(), Qt::LeftButton);
    EXPECT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    // The opened image plus the tuning step.
    ASSERT_EQ(host->store()->undo_count(), 2);
    // Exact equality: the applied step is the same library run on the same image.
    EXPECT_EQ(tuning_max_difference(*host->store()->current_image()->get_image(), *expected), 0.0);
}

TEST_F(ColorTuningDialogTest, RefusedSourceAndRefusedTarget) {
    colorTuningDlg* dialog = open();
    pick(0);
    tick(dialog);
    QTest::mouseClick(dialog->addNewButton(), Qt::LeftButton);
    // Patch 3 lies 0.01 from patch 0.
    pick(3);
    EXPECT_TRUE(dialog->tooClose());
    // The refused source is not added to the model; only row 0's pair is there.
    EXPECT_EQ(dialog->model().size(), 1);
    tick(dialog);
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("This color is too close to the previous source."));
    EXPECT_FALSE(dialog->ok()->isEnabled());
    EXPECT_FALSE(dialog->previewBox()->isEnabled());
    EXPECT_FALSE(dialog->addNewButton()->isEnabled());
    EXPECT_FALSE(dialog->gamut()->isEnabled());
    EXPECT_FALSE(dialog->rows()[1]->targetChromaEdit()->isEnabled());
    // Only the current row can be edited meanwhile.
    EXPECT_FALSE(dialog->rows()[0]->pipetteButton()->isEnabled());
    EXPECT_TRUE(dialog->rows()[1]->pipetteButton()->isEnabled());
    // A refused source shows the neutral grey swatch.
    EXPECT_EQ(dialog->rows()[1]->sourceSwatch()->color(), colorTuningDlg::neutralGrey());
    save_screenshot(dialog->frame(), QStringLiteral("color_tuning_too_close"));

    // Another source is accepted and the message goes.
    pick(1);
    EXPECT_FALSE(dialog->tooClose());
    EXPECT_EQ(dialog->model().size(), 2);
    tick(dialog);
    EXPECT_FALSE(dialog->hasStatusMessage());
    EXPECT_TRUE(dialog->ok()->isEnabled());
    EXPECT_TRUE(dialog->gamut()->isEnabled());

    // A target beyond the allowed move: out of range, the swatch grey.
    const QPoint edge = last_bright_pixel(dialog->viewImage(), 1, 0);
    // Six pixels past the last bright pixel to the right, so the target is in the dark region.
    drag_marker(dialog->gamut(), edge + QPoint(6, 0));
    EXPECT_TRUE(dialog->outOfRange());
    EXPECT_EQ(dialog->rows()[1]->targetSwatch()->color(), colorTuningDlg::neutralGrey());
    tick(dialog);
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Incorrect input"));
    EXPECT_FALSE(dialog->ok()->isEnabled());
    // The model kept the last destination it accepted.
    EXPECT_EQ(dialog->model().get_destination(1).a, dialog->model().get_source(1).a);
    // Back inside: accepted again.
    drag_marker(dialog->gamut(), edge);
    EXPECT_FALSE(dialog->outOfRange());
    tick(dialog);
    EXPECT_TRUE(dialog->ok()->isEnabled());
    EXPECT_NE(dialog->rows()[1]->targetSwatch()->color(), colorTuningDlg::neutralGrey());
}

TEST_F(ColorTuningDialogTest, TargetsAtTheEdgeOfTheBrightAreaRunWithoutError) {
    colorTuningDlg* dialog = open();
    pick(0);
    const QPoint edge = last_bright_pixel(dialog->viewImage(), 1, 0);
    // The bright region must reach at least 10 px to the right of the centre for this test to mean
    // anything.
    ASSERT_GT(edge.x(), 210);
    drag_marker(dialog->gamut(), edge);
    ASSERT_FALSE(dialog->outOfRange());
    // Every bright pixel on the edge of the bright area is a target the
    // transformation accepts.
    const zel::image::_internal_image* view = dialog->viewImage();
    // The same 0.18 brightness threshold as last_bright_pixel.
    const auto bright = [view](int x, int y) {
        return zel::color::_color::init_bch(view->get_pixel(x, y), -1.0f).components[0] >= 0.18f;
    };
    // (No previews meanwhile.)
    dialog->setPreviewStatus(operationBaseDlg::previewCompute);
    int edges = 0;
    // From 1 to 399, so every 4-neighbour looked up stays inside the 401-pixel view.
    for (int y = 1; y < 400; ++y)
        for (int x = 1; x < 400; ++x) {
            // Edge pixels: bright, with at least one dark 4-neighbour.
            if (!bright(x, y) || (bright(x - 1, y) && bright(x + 1, y) && bright(x, y - 1) && bright(x, y + 1))) continue;
            ++edges;
            // The marker slots are called in the order a drag produces, changing and then changed,
            // without moving the mouse.
            dialog->markerGamutChanging(QPoint(x, y));
            dialog->markerGamutChanged(QPoint(x, y));
            ASSERT_FALSE(dialog->outOfRange()) << x << "," << y;
            // (The library's check of every model-accepted move at the float
            // boundary is the core test's; here a sample of the chain.)
            if (edges % 8 == 0) {
                const _operation_ui op = dialog->makeOperation();
                EXPECT_EQ(library_check(op.get_operations()[0].get_params()), "") << x << "," << y;
                // Its caption replays as a recipe line the library accepts.
                _recipe_file recipe(QVector<QString>{op.get_caption()});
                _recipe_operations converted;
                // A 16 by 16 size is passed without a B0, since only the parameters are checked.
                converted.add_entries(host.get(), translate_recipe(recipe), 16, 16, recipe.version());
                EXPECT_EQ(library_check(converted.operations().value(0).get_params()), "") << x << "," << y;
            }
        }
    // More than 50 edge pixels must be found, so the loop is not passing on an empty set.
    EXPECT_GT(edges, 50);

    // Back to a target that was accepted before applying with OK.
    drag_marker(dialog->gamut(), edge);
    tick(dialog);
    ASSERT_TRUE(dialog->ok()->isEnabled());
    QTest::mouseClick(dialog->ok(), Qt::LeftButton);
    EXPECT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    EXPECT_EQ(host->store()->undo_count(), 2);
}

TEST_F(ColorTuningDialogTest, Presets) {
    colorTuningDlg* dialog = open();
    for (int n = 0; n < 3; ++n) {
        pick(n);
        // Targets to the right, to the left and diagonally down-right for pairs 0, 1 and 2.
        const QPoint edge = last_bright_pixel(dialog->viewImage(), n == 1 ? -1 : 1, n == 2 ? 1 : 0);
        drag_marker(dialog->gamut(), edge);
        if (n < 2) {
            tick(dialog);
            QTest::mouseClick(dialog->addNewButton(), Qt::LeftButton);
        }
    }
    const QString caption = dialog->makeOperation().get_caption();
    _preset_item preset;
    dialog->presetCreate(preset);
    // Four values per pair, with keys like "e0" and "e0n" that lack the step's prefix.
    EXPECT_EQ(preset.parameters().size(), 12u);

    // Two sources and one target: nothing changes.
    _preset_item broken;
    zel::_config_params p = preset.parameters();
    // Removing one target leaves pair 1 incomplete, and applying such a preset changes neither the
    // rows nor the caption.
    p.erase("e1n");
    broken.set_parameters(p);
    dialog->presetApply(broken);
    EXPECT_EQ(dialog->rows().size(), 3);
    EXPECT_EQ(dialog->makeOperation().get_caption(), caption);

    // Reset, under Alt: one neutral pair.
    dialog->presetDefault();
    ASSERT_EQ(dialog->rows().size(), 1);
    EXPECT_EQ(dialog->model().size(), 1);
    EXPECT_FALSE(dialog->previewBox()->isChecked());

    // The three pairs come back, checked by the model as before.
    dialog->presetApply(preset);
    ASSERT_EQ(dialog->rows().size(), 3);
    EXPECT_EQ(dialog->model().size(), 3);
    EXPECT_FALSE(dialog->tooClose());
    EXPECT_FALSE(dialog->outOfRange());
    const _operation_ui op = dialog->makeOperation();
    EXPECT_EQ(op.get_caption(), caption);
    EXPECT_EQ(library_check(op.get_operations()[0].get_params()), "");
    tick(dialog);
    EXPECT_TRUE(dialog->ok()->isEnabled());

    // A stored move the model would not allow is refused like a dragged one.
    _preset_item far;
    // A source at (0.2, 0) with a target at (0.4, 0).
    zel::_config_params q;
    q.set_float("e0", 0.2f);
    q.set_float("f0", 0.0f);
    q.set_float("e0n", 0.4f);
    q.set_float("f0n", 0.0f);
    far.set_parameters(q);
    dialog->presetApply(far);
    // The far preset leaves one row whose move is out of range, and OK stays disabled.
    EXPECT_EQ(dialog->rows().size(), 1);
    EXPECT_TRUE(dialog->outOfRange());
    tick(dialog);
    EXPECT_FALSE(dialog->ok()->isEnabled());
}

TEST_F(ColorTuningDialogTest, TheViewIsTheConvertersInfluenceImageAndZooms) {
    colorTuningDlg* dialog = open();
    pick(1);
    const QPoint target(230, 190);
    drag_marker(dialog->gamut(), target);
    ASSERT_FALSE(dialog->outOfRange());
    _gamut_widget* gamut = dialog->gamut();
    const QImage grabbed = gamut->grab().toImage();
    // The influence image is rendered for pair 0 at the brightness of row 0's source.
    const float b0 = dialog->rows()[0]->sourceBrightness();
    auto expected = _zelinstance::get_instance()->get_image_converter()->render_tuning_influence(
        dialog->model(), 0, nullptr, b0, colorTuningDlg::viewSize);
    ASSERT_EQ(grabbed.size(), QSize(401, 401));
    int compared = 0;
    for (int y = 0; y < 401; ++y)
        for (int x = 0; x < 401; ++x) {
            // Leave out the marks drawn over the picture.
            if ((std::abs(x - 200) <= 8 && std::abs(y - 200) <= 8) ||
                (std::abs(x - target.x()) <= 8 && std::abs(y - target.y()) <= 8))
                continue;
            unsigned char r = 0, g = 0, b = 0;
            expected->get_pixel(x, y, r, g, b);
            // The alpha is masked off on both sides; only RGB must match exactly.
            ASSERT_EQ(grabbed.pixel(x, y) & 0xffffff, qRgb(r, g, b) & 0xffffff) << x << "," << y;
            ++compared;
        }
    // 401² = 160801 pixels minus at most 2 · 289 masked ones leaves 160223, above 156000.
    EXPECT_GT(compared, 400 * 390);
    unsigned char r = 0, g = 0, b = 0;
    expected->get_pixel(200, 200, r, g, b);
    // The source swatch shows the colour at the centre of the influence image.
    EXPECT_EQ(dialog->rows()[0]->sourceSwatch()->color(), QColor(r, g, b));

    struct step {
        QPushButton* button;
        const char* label;
    };
    // Zoom rises by 50% per click and stops at 300%: the fifth click stays there, and one click
    // back gives 250%.
    for (const step& s : {step{dialog->zoomInButton(), "150%"}, step{dialog->zoomInButton(), "200%"},
                          step{dialog->zoomInButton(), "250%"}, step{dialog->zoomInButton(), "300%"},
                          step{dialog->zoomInButton(), "300%"}, step{dialog->zoomOutButton(), "250%"}}) {
        QTest::mouseClick(s.button, Qt::LeftButton);
        EXPECT_EQ(dialog->zoomLabel()->text(), QString::fromLatin1(s.label));
    }
    // 250 → 200 → 150 → 100, and the last two clicks stay at 100%.
    for (int i = 0; i < 5; ++i) QTest::mouseClick(dialog->zoomOutButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->zoomLabel()->text(), QStringLiteral("100%"));
    EXPECT_FLOAT_EQ(gamut->zoomFactor(), 1.0f);

    // The window's updateImages after a display change draws the view and
    // the swatches again with the new display conversion.
    _image_converter* display = _zelinstance::get_instance()->get_image_converter();
    const float brightness = display->display_brightness();
    const QColor before = dialog->rows()[0]->sourceSwatch()->color();
    // The brightness is raised, the refresh is emitted, and the expected image is rendered under
    // the raised brightness before the old value is restored.
    display->set_display_brightness(brightness + 1.0f);
    emit host->updateImages();
    auto brighter = display->render_tuning_influence(dialog->model(), 0, nullptr, b0, colorTuningDlg::viewSize);
    display->set_display_brightness(brightness);
    brighter->get_pixel(200, 200, r, g, b);
    EXPECT_EQ(dialog->rows()[0]->sourceSwatch()->color(), QColor(r, g, b));
    // The swatch must differ from before, and the marker keeps its place across the redraw.
    EXPECT_NE(dialog->rows()[0]->sourceSwatch()->color(), before);
    EXPECT_EQ(dialog->gamut()->marker(), target);
}

TEST_F(ColorTuningDialogTest, UndoRedoAndTheHistoryOfASavedImage) {
    dialogSystemView = false;
    colorTuningDlg* dialog = open();
    pick(0);
    // The target goes to the last bright pixel straight down from the centre.
    drag_marker(dialog->gamut(), last_bright_pixel(dialog->viewImage(), 0, 1));
    tick(dialog);
    save_screenshot(dialog->frame(), QStringLiteral("color_tuning_custom"));
    const QString caption = dialog->makeOperation().get_caption();
    const _historic_image* before = host->store()->current_image();
    // A copy is taken before OK, so the comparisons after undo and redo use pixels that nothing
    // else changes.
    const auto original = tuning_copy_image(*before->get_image());
    ASSERT_TRUE(dialog->ok()->isEnabled());
    QTest::mouseClick(dialog->ok(), Qt::LeftButton);
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    ASSERT_EQ(host->store()->undo_count(), 2);
    // One undo entry under the operation's name, and the history holds the caption.
    EXPECT_EQ(host->undoEntries, QStringList{QStringLiteral("Color Tuning")});
    EXPECT_EQ(host->getCurrentHistory(), QStringList{caption});
    const auto result = tuning_copy_image(*host->store()->current_image()->get_image());
    EXPECT_GT(tuning_max_difference(*result, *original), 1e-3);

    host->undo();
    // Undo gives back exactly the original and redo exactly the result, with no recomputed
    // difference.
    EXPECT_EQ(tuning_max_difference(*host->store()->current_image()->get_image(), *original), 0.0);
    host->redo();
    EXPECT_EQ(tuning_max_difference(*host->store()->current_image()->get_image(), *result), 0.0);

    // Saved as Qor with the document's history, read back.
    auto saved = tuning_copy_image(*host->store()->current_image()->get_image());
    QString key;
    // The document's history is written into the saved copy's metadata, and key receives the tag
    // it is stored under.
    append_operations_history(*saved, host->getCurrentHistory(), key);
    const std::string path = app_test_root() + "/tuned.qor";
    zel::_config_params out;
    out.set("file", std::wstring(path.begin(), path.end()));
    out.set("format", L"qor");
    zel::_task_controller_dummy controller;
    // Saved as qor in the test directory and loaded back with the same file path.
    zel::io::output_driver_save(0, *saved, out, controller);
    zel::_config_params in;
    in.set("file", std::wstring(path.begin(), path.end()));
    const auto back = zel::io::input_driver_load_file(controller, 0, in);
    ASSERT_TRUE(back);
    const zel::image::_meta_collection history = read_operations_history(back.get());
    // Exactly one history tag, whose list of operations is the caption alone.
    ASSERT_EQ(history.get_tag_map().size(), 1u);
    EXPECT_EQ(zel::image::meta_tag_to_history(history.get_tag(key.toStdString())).get_operations(),
              std::vector<std::wstring>{caption.toStdWString()});
}

}  // namespace
