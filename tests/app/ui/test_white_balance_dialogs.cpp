// test-display: xvfb
// test-link: TIFF::TIFF
// The two white-balance dialogs hosted by the dialogs' test host (real image
// processor, undo store and worker thread), driven with mouse and key events
// under a private X server. White Balance: the neutral state, the colour
// temperature controls, the Standard and Norvalis operations with their
// captions replayed as recipe lines, presets, the dark part of the gamut
// picture, a pick on a grey patch corrected exactly as the library does, and
// where the marks sit on the picture. Manual white balance, on states
// opened from DNG files written here in the manual mode: the control
// mappings, the recovery of clipped highlights, previews on the screen-size
// copy, OK re-developing the full RAW source exactly as the library does,
// a cancelled OK and an incomplete preset.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>

#include <zel/cmss/converter.h>
#include <zel/color/color.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/raw/development.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include "app/task_test_support.h"
#include "app/ui/chrome_test_support.h"
#include "app/ui/gui_test_support.h"
#include "app/ui/support/caption_round_trip.h"
#include "app/ui/support/operation_host.h"
#include "core/preset_item.h"
#include "core/zelinstance.h"
#include "helpers/image/bitmap_image_float_ex.h"
#include "helpers/image/color_temperature.h"
#include "helpers/image/power.h"
#include "support/dng_writer.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/operations/gamut_position.h"
#include "ui/operations/white_balance_manual_dlg.h"
#include "ui/operations/whitebalance_dlg.h"
#include "ui/widgets/color_rect.h"
#include "ui/widgets/color_samples_widget.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/gamut_widget.h"
#include "ui/widgets/slider_dblclk.h"

namespace {

using chrome_test::click;

// The colour cast of the grey patch in the e and f channels. Tests expect a pick on the patch to
// report it, and OK to remove it.
constexpr float kCastE = 0.045f;
constexpr float kCastF = -0.03f;
// A 12 by 10 patch with its top-left at (20, 12), which lies inside the default 48 by 32 scene.
const QRect kPatch(20, 12, 12, 10);

// A scene with a colour cast: a brightness ramp whose chromaticity varies a
// little around the cast, and a uniform grey patch that shows the cast alone.
std::unique_ptr<_historic_image> tinted_scene(int width = 48, int height = 32) {
    // The third argument of the meta is the image's B0; wb_copy_of passes get_B0() in the same
    // place.
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, 0.2f));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool patch = kPatch.contains(x, y);
            // Outside the patch, brightness follows 0.15 + 0.01 × ((5x + 3y) mod 40), a ramp from
            // 0.15 to 0.54. For example, x = 1, y = 0 gives 0.20. The patch is a flat 0.35.
            image->get_channel_B()[y][x] = patch ? 0.35f : 0.15f + 0.01f * float((x * 5 + y * 3) % 40);
            // (x − y) % 9 keeps the sign of x − y in C++, so e varies from −0.016 to +0.016 around
            // the cast. For example, x = 0, y = 3 gives −3, an offset of −0.006.
            image->get_channel_e()[y][x] = kCastE + (patch ? 0.0f : 0.002f * float((x - y) % 9));
            // x + 2y is never negative, so f only moves from the cast down to 0.016 below it.
            image->get_channel_f()[y][x] = kCastF + (patch ? 0.0f : -0.002f * float((x + 2 * y) % 9));
        }
    // The conversion takes a task controller; the dummy serves because nothing here is cancelled
    // or shown.
    zel::_task_controller_dummy none;
    return _historic_image::from_working_image(*image, none);
}

// Makes a deep copy of the three planes and B0. Later changes to the store's image cannot alter
// it, so it works as a fixed reference for before and after.
std::unique_ptr<zel::image::_internal_image> wb_copy_of(const zel::image::_internal_image& source) {
    auto image = std::make_unique<zel::image::_internal_image>(std::make_unique<zel::image::_internal_image_meta>(
        source.get_width(), source.get_height(), source.get_B0()));
    for (int y = 0; y < source.get_height(); ++y)
        for (int x = 0; x < source.get_width(); ++x) {
            image->get_channel_B()[y][x] = source.get_channel_B()[y][x];
            image->get_channel_e()[y][x] = source.get_channel_e()[y][x];
            image->get_channel_f()[y][x] = source.get_channel_f()[y][x];
        }
    return image;
}

// Compares pixel by pixel with exact float equality. Any difference at all, even in the last bit,
// fails the comparison.
bool wb_same_planes(const zel::image::_internal_image& a, const zel::image::_internal_image& b) {
    if (a.get_width() != b.get_width() || a.get_height() != b.get_height()) return false;
    for (int y = 0; y < a.get_height(); ++y)
        for (int x = 0; x < a.get_width(); ++x)
            if (a.get_channel_B()[y][x] != b.get_channel_B()[y][x] ||
                a.get_channel_e()[y][x] != b.get_channel_e()[y][x] ||
                a.get_channel_f()[y][x] != b.get_channel_f()[y][x])
                return false;
    return true;
}

// selectAll makes the typed text replace the whole field. keyClicks sends one key event per
// character, so the validators see every partial input.
void wb_type_into(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Each test gets a fresh host named after the test, with the tinted scene already open, so the
// undo counts start from that single state.
class WhiteBalanceDialog : public ::testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        dialogSystemView = true;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        host = std::make_unique<operationHost>(QString::fromLatin1(info->name()),
                                               QString::fromStdString(app_test_root()));
        host->openImage(tinted_scene());
    }
    void TearDown() override {
        host.reset();
        dialogSystemView = true;
    }

    // Returns once the dialog's window is exposed; the host owns the dialog after
    // showOperationDialog.
    whitebalanceDlg* open() {
        auto* dialog = new whitebalanceDlg(host.get());
        host->showOperationDialog(dialog);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
        return dialog;
    }

    // Waits for the button check's next tick (counted in ticks, not time).
    static void nextTick(whitebalanceDlg* dialog) {
        auto* timer = dialog->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(timer, nullptr);
        QSignalSpy tick(timer, &QTimer::timeout);
        ASSERT_TRUE(tick.wait(5000));
    }

    std::unique_ptr<operationHost> host;
};

TEST_F(WhiteBalanceDialog, OpensNeutralWithThePipetteOn) {
    auto* dialog = new whitebalanceDlg(host.get());
    QSignalSpy tools(dialog, SIGNAL(setCurrentPipetteTool(enumToolType, bool)));
    host->showOperationDialog(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
    // Showing the dialog must emit exactly one tool request: the bright pipette, switched on.
    ASSERT_EQ(tools.size(), 1);
    EXPECT_EQ(tools.at(0).at(0).value<enumToolType>(), toolBrightPipette);
    EXPECT_TRUE(tools.at(0).at(1).toBool());
    EXPECT_TRUE(dialog->samples()->pipetteButton()->isChecked());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("White Balance"));
    // The neutral start sits at 5200 K, which is slider 84. The temperature controls stay disabled
    // until their checkbox is ticked.
    EXPECT_EQ(dialog->colorTemperatureEdit()->text(), QStringLiteral("5200"));
    EXPECT_FALSE(dialog->colorTemperatureEdit()->isEnabled());
    EXPECT_FALSE(dialog->colorTemperatureSlider()->isEnabled());
    EXPECT_EQ(dialog->colorTemperatureSlider()->value(), 84);
    EXPECT_EQ(dialog->zoomLabel()->text(), QStringLiteral("100%"));
    // (400, 400) is the centre of the 801 by 801 gamut picture, where a zero chroma lies.
    EXPECT_EQ(dialog->gamut()->marker(), QPoint(400, 400));
    EXPECT_EQ(dialog->gamut()->crossMark(), QPoint(400, 400));
    EXPECT_TRUE(dialog->samples()->targetChromaEdit()->isEnabled());
    EXPECT_EQ(dialog->modeBox()->count(), 2);
    EXPECT_EQ(dialog->modeBox()->itemText(1), QStringLiteral("Norvalis"));
    EXPECT_TRUE(dialog->isNeutral());
    nextTick(dialog);
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Select source color"));
    EXPECT_FALSE(dialog->ok()->isEnabled());
    save_screenshot(dialog->frame(), QStringLiteral("white_balance_neutral"));

    // Zoom buttons: steps of 0.5 within 0.5 .. 3.
    click(dialog->zoomOutButton(), QPoint(12, 12));
    EXPECT_EQ(dialog->zoomLabel()->text(), QStringLiteral("50%"));
    click(dialog->zoomOutButton(), QPoint(12, 12));
    EXPECT_FLOAT_EQ(dialog->gamut()->zoomFactor(), 0.5f);
    for (int i = 0; i < 6; ++i) click(dialog->zoomInButton(), QPoint(12, 12));
    EXPECT_FLOAT_EQ(dialog->gamut()->zoomFactor(), 3.0f);
    EXPECT_EQ(dialog->zoomLabel()->text(), QStringLiteral("300%"));

    // A pick makes the dialog usable.
    dialog->setPipettePoint(QPoint(24, 16));
    EXPECT_FALSE(dialog->isNeutral());
    nextTick(dialog);
    EXPECT_FALSE(dialog->hasStatusMessage());
    EXPECT_TRUE(dialog->ok()->isEnabled());
}

TEST_F(WhiteBalanceDialog, ColorTemperatureSliderEditAndRestoredPick) {
    whitebalanceDlg* dialog = open();
    dialog->setPipettePoint(QPoint(kPatch.center()));
    const colorSample picked = dialog->samples()->sourceSample();
    const QPoint pickedCross = dialog->gamut()->crossMark();
    // The patch carries a cast, so its chroma must be well above zero for the restore check at the
    // end to mean anything.
    ASSERT_GT(picked.display_chroma, 1.0f);

    // The click at x = 6 lands on the checkbox indicator, not its label.
    click(dialog->colorTemperatureBox(), QPoint(6, dialog->colorTemperatureBox()->height() / 2));
    ASSERT_TRUE(dialog->colorTemperatureBox()->isChecked());
    EXPECT_TRUE(dialog->colorTemperatureEdit()->isEnabled());
    EXPECT_TRUE(dialog->colorTemperatureSlider()->isEnabled());
    // The source is now the blackbody at 5200 K, at the image's B0.
    float x = 0.0f, y = 0.0f;
    // The 5200 K blackbody xy is turned into XYZ with Y = 1 and then into Bch. Only its chroma and
    // hue are kept, with the brightness replaced by the image's B0.
    zel::ccol::blackbody_chromaticity(5200.0f, x, y);
    const zel::color::_color bb =
        zel::color::_color::init_Bch(zel::color::_color(zel::color::CCS_XYZ, x, y, 1.0f - x - y), 1.0f);
    colorSample expected;
    expected.setColor(zel::color::_color(zel::color::CCS_bch, host->getImageB0(), bb.components[1], bb.components[2]));
    EXPECT_EQ(dialog->samples()->sourceChromaEdit()->text(), expected.chromaText());
    EXPECT_EQ(dialog->samples()->sourceHueEdit()->text(), expected.hueText());
    EXPECT_FLOAT_EQ(dialog->source.color.components[0], host->getImageB0());

    QSlider* slider = dialog->colorTemperatureSlider();
    // The slider maps linearly from 0 to 180 onto 1000 to 10000 K in 50 K steps: Home gives 1000
    // and End gives 10000. The default 5200 K is (5200 − 1000) / 50 = 84.
    QTest::keyClick(slider, Qt::Key_Home);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(dialog->colorTemperatureEdit()->text(), QStringLiteral("1000"));
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(slider->value(), 180);
    EXPECT_EQ(dialog->colorTemperatureEdit()->text(), QStringLiteral("10000"));
    const QString warm = dialog->samples()->sourceHueEdit()->text();

    // Typing 5230 sets the slider to 84, since (5230 − 1000) / 50 = 84.6 is cut to 84. This dialog
    // keeps the typed text.
    wb_type_into(dialog->colorTemperatureEdit(), QStringLiteral("5230"));
    EXPECT_EQ(slider->value(), 84);
    EXPECT_EQ(dialog->colorTemperatureEdit()->text(), QStringLiteral("5230"));
    EXPECT_NE(dialog->samples()->sourceHueEdit()->text(), warm);

    // Out of range: the source stays, the input is refused.
    const QString before = dialog->samples()->sourceChromaEdit()->text();
    // 900 K is below the 1000 K floor. The source stays as it was and the input is marked invalid
    // until a valid value is typed.
    wb_type_into(dialog->colorTemperatureEdit(), QStringLiteral("900"));
    EXPECT_EQ(dialog->samples()->sourceChromaEdit()->text(), before);
    EXPECT_FALSE(dialog->isInputValid());
    nextTick(dialog);
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Incorrect input"));
    wb_type_into(dialog->colorTemperatureEdit(), QStringLiteral("6500"));
    EXPECT_TRUE(dialog->isInputValid());

    // Off again: the pick comes back.
    click(dialog->colorTemperatureBox(), QPoint(6, dialog->colorTemperatureBox()->height() / 2));
    ASSERT_FALSE(dialog->colorTemperatureBox()->isChecked());
    EXPECT_FALSE(dialog->colorTemperatureEdit()->isEnabled());
    EXPECT_EQ(dialog->samples()->sourceSample().display_chroma, picked.display_chroma);
    EXPECT_EQ(dialog->samples()->sourceSample().display_hue, picked.display_hue);
    EXPECT_EQ(dialog->source.display_chroma, picked.display_chroma);
    EXPECT_EQ(dialog->source.display_hue, picked.display_hue);
    EXPECT_EQ(dialog->gamut()->crossMark(), pickedCross);
}

TEST_F(WhiteBalanceDialog, NorvalisCaptionKeysAndReplay) {
    whitebalanceDlg* dialog = open();
    // The source is typed as chroma 12.5 and hue 30 degrees, while the target is left neutral.
    wb_type_into(dialog->samples()->sourceChromaEdit(), QStringLiteral("12.5"));
    wb_type_into(dialog->samples()->sourceHueEdit(), QStringLiteral("30"));
    dialog->modeBox()->setFocus();
    QTest::keyClick(dialog->modeBox(), Qt::Key_Down);
    ASSERT_EQ(dialog->modeBox()->currentIndex(), 1);
    EXPECT_EQ(dialog->mode, 1);

    // The caption reads (target chroma, target hue, source chroma, source hue). A neutral target
    // gives the leading 0.000, 0.000.
    const _operation_ui op = dialog->makeOperation();
    EXPECT_EQ(op.get_type(), 27);
    EXPECT_EQ(op.get_caption(), QStringLiteral("White Balance NVS(0.000, 0.000, 12.500, 30.000)"));
    EXPECT_EQ(op.get_name(), QStringLiteral("White Balance"));
    ASSERT_EQ(op.get_operations().size(), 1);
    const _operation_lib step = op.get_operations().first();
    EXPECT_EQ(step.get_name(), "wb-locus");
    const zel::_config_params p = step.get_params();
    EXPECT_EQ(p.size(), 4u);
    // The expected e and f come from chroma 0.125 (the typed 12.5 divided by 100) and hue 30° at
    // the source's brightness, converted to qor. At 30° both come out positive.
    const float h = float(30.0 * std::numbers::pi / 180.0);
    const zel::color::_color ef = zel::color::_color::init_qor(
        zel::color::_color(zel::color::CCS_bch, dialog->source.color.components[0], 0.125f, h), -1.0f);
    EXPECT_NEAR(p.get_float("wb-locus.srce"), ef.components[1], 1e-6);
    EXPECT_NEAR(p.get_float("wb-locus.srcf"), ef.components[2], 1e-6);
    EXPECT_GT(ef.components[1], 0.0f);
    EXPECT_GT(ef.components[2], 0.0f);
    EXPECT_EQ(p.get_float("wb-locus.dste"), 0.0f);
    EXPECT_EQ(p.get_float("wb-locus.dstf"), 0.0f);

    // Both modes replay from their captions; a non-neutral target too.
    wb_type_into(dialog->samples()->targetChromaEdit(), QStringLiteral("3.25"));
    wb_type_into(dialog->samples()->targetHueEdit(), QStringLiteral("200"));
    // The mode field is set directly for each replay, with the combo left as it is.
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        dialog->mode = mode;
        const _operation_ui o = dialog->makeOperation();
        EXPECT_TRUE(o.get_caption().startsWith(mode ? "White Balance NVS(3.250, 200.000, 12.500, 30.000)"
                                                    : "White Balance Standard(3.250, 200.000"))
            << o.get_caption().toStdString();
        // The caption alone must rebuild the same operation on the current image, within 1e-4.
        const captionRoundTrip replay = check_caption_round_trip(o, *host->store()->current_image(), host.get(), 1e-4);
        EXPECT_TRUE(replay.ok) << replay.message.toStdString();
    }
    // Puts the field back to 1, matching the combo, which still shows Norvalis.
    dialog->mode = 1;
}

TEST_F(WhiteBalanceDialog, PresetsAndDefaults) {
    whitebalanceDlg* dialog = open();
    dialog->modeBox()->setFocus();
    QTest::keyClick(dialog->modeBox(), Qt::Key_Down);
    ASSERT_EQ(dialog->mode, 1);

    // Written keys.
    dialog->setPipettePoint(QPoint(kPatch.center()));
    _preset_item written(27);
    dialog->presetCreate(written);
    const zel::_config_params w = written.parameters();
    EXPECT_EQ(w.get("type"), L"wb-locus");
    // A new dialog stores the default 5200 K and an unticked temperature box.
    EXPECT_EQ(w.get_int("colortempvalue"), 5200);
    EXPECT_FALSE(w.get_bool("colortempcheckbox"));
    // The pick on the grey patch stores the scene's cast as the source, within 1e-4.
    EXPECT_NEAR(w.get_float("srce"), kCastE, 1e-4);
    EXPECT_NEAR(w.get_float("srcf"), kCastF, 1e-4);

    // A preset without "type" is Standard.
    _preset_item preset(27);
    zel::_config_params p;
    p.set_float("srce", 0.06f);
    p.set_float("srcf", 0.08f);
    p.set_float("dste", 0.0f);
    p.set_float("dstf", 0.0f);
    p.set_int("colortempvalue", 6100);
    preset.set_parameters(p);
    dialog->presetApply(preset);
    EXPECT_EQ(dialog->mode, 0);
    EXPECT_EQ(dialog->modeBox()->currentIndex(), 0);
    colorSample expected;
    // The expected source is e = 0.06, f = 0.08 at unit brightness. Its hue is atan2(0.08, 0.06) ≈
    // 53.13°.
    expected.setColor(polar_at_unit_brightness(0.06f, 0.08f));
    EXPECT_EQ(dialog->samples()->sourceChromaEdit()->text(), expected.chromaText());
    EXPECT_EQ(dialog->samples()->sourceHueEdit()->text(), expected.hueText());
    EXPECT_NEAR(expected.display_hue, std::atan2(0.08, 0.06) * 180.0 / std::numbers::pi, 1e-3);
    EXPECT_EQ(dialog->colorTemperatureEdit()->text(), QStringLiteral("6100"));
    EXPECT_EQ(dialog->gamut()->crossMark(),
              gamut_position(expected.color.components[1], expected.color.components[2], 801, 801));
    EXPECT_EQ(dialog->makeOperation().get_operations().first().get_name(), "wb-bradford");

    // "wb-locus" brings Norvalis back; an unknown type keeps the mode.
    p.set("type", L"wb-locus");
    preset.set_parameters(p);
    dialog->presetApply(preset);
    EXPECT_EQ(dialog->modeBox()->currentIndex(), 1);
    p.set("type", L"wb-other");
    preset.set_parameters(p);
    dialog->presetApply(preset);
    EXPECT_EQ(dialog->mode, 1);

    // Defaults after Norvalis: Standard, neutral, preview ticked.
    dialog->previewBox()->setChecked(false);
    dialog->presetDefault();
    EXPECT_EQ(dialog->modeBox()->currentIndex(), 0);
    EXPECT_EQ(dialog->makeOperation().get_operations().first().get_name(), "wb-bradford");
    EXPECT_TRUE(dialog->isNeutral());
    EXPECT_TRUE(dialog->previewBox()->isChecked());
    EXPECT_EQ(dialog->colorTemperatureSlider()->value(), 84);
    EXPECT_EQ(dialog->gamut()->crossMark(), QPoint(400, 400));
}

TEST_F(WhiteBalanceDialog, TargetOnTheDarkPartIsRefused) {
    whitebalanceDlg* dialog = open();
    dialog->setPipettePoint(QPoint(kPatch.center()));
    _gamut_widget* gamut = dialog->gamut();
    QScrollArea* area = gamut->scrollArea();
    // Scrolling to the origin keeps the diagonal scanned below inside the visible part of the
    // gamut picture.
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    // A bright and a dark pixel of the picture within the visible corner.
    const zel::image::_internal_image* picture = dialog->pictureImage();
    QPoint bright(-1, -1), dark(-1, -1);
    const int visible = std::min(area->viewport()->width(), area->viewport()->height()) - 10;
    for (int d = 10; d < visible; ++d) {
        const QPoint q(d, d);
        // Each diagonal pixel of the picture is converted from qor to bch to read its brightness.
        // Below 0.18 counts as dark; the first pixel of each kind found is kept.
        const float b = zel::color::_color::init_bch(
                            zel::color::_color(zel::color::CCS_qor, picture->get_channel_B()[d][d],
                                               picture->get_channel_e()[d][d], picture->get_channel_f()[d][d]),
                            -1.0f)
                            .components[0];
        if (b < 0.18f && dark.x() < 0) dark = q;
        if (b >= 0.18f && bright.x() < 0) bright = q;
    }
    ASSERT_GE(dark.x(), 0);
    ASSERT_GE(bright.x(), 0);

    // Pressing on a bright pixel places the marker there and takes its colour as the target.
    chrome_test::press(gamut, bright);
    EXPECT_FALSE(dialog->isOutOfRange());
    EXPECT_EQ(gamut->marker(), bright);
    const colorSample valid = dialog->samples()->targetSample();
    EXPECT_GT(valid.display_chroma, 0.0f);
    // Dragging onto the dark pixel moves the marker, but the target keeps the last valid colour
    // and the dialog reports out of range.
    chrome_test::move(gamut, dark);
    EXPECT_EQ(gamut->marker(), dark);
    EXPECT_TRUE(dialog->isOutOfRange());
    EXPECT_EQ(dialog->samples()->targetSample().display_chroma, valid.display_chroma);
    EXPECT_EQ(dialog->target.display_hue, valid.display_hue);
    // After release, the next tick shows the error and disables both OK and preview.
    chrome_test::release(gamut, dark);
    nextTick(dialog);
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Incorrect input"));
    EXPECT_FALSE(dialog->ok()->isEnabled());
    EXPECT_FALSE(dialog->previewBox()->isEnabled());
    save_screenshot(dialog->frame(), QStringLiteral("white_balance_incorrect_input"));

    // A click back on a bright pixel clears the error on the following tick.
    chrome_test::click(gamut, bright);
    EXPECT_FALSE(dialog->isOutOfRange());
    nextTick(dialog);
    EXPECT_FALSE(dialog->hasStatusMessage());
    EXPECT_TRUE(dialog->ok()->isEnabled());
}

TEST_F(WhiteBalanceDialog, PickOnTheGreyPatchThenOkCorrectsAsTheLibrary) {
    // The scene is reopened for each mode, so both runs start from one state; that is why the undo
    // count below is 2.
    for (bool norvalis : {false, true}) {
        SCOPED_TRACE(norvalis ? "Norvalis" : "Standard");
        host->openImage(tinted_scene());
        whitebalanceDlg* dialog = open();
        if (norvalis) {
            dialog->modeBox()->setFocus();
            QTest::keyClick(dialog->modeBox(), Qt::Key_Down);
        }
        const std::string t = norvalis ? "wb-locus" : "wb-bradford";
        const _historic_image* source = host->store()->current_image();
        dialog->setPipettePoint(QPoint(kPatch.center()));
        ASSERT_FALSE(dialog->isNeutral());
        const _operation_ui op = dialog->makeOperation();
        EXPECT_TRUE(op.get_caption().startsWith(norvalis ? QStringLiteral("White Balance NVS(0.000, 0.000, ")
                                                         : QStringLiteral("White Balance Standard(0.000, 0.000, ")))
            << op.get_caption().toStdString();
        ASSERT_EQ(op.get_operations().first().get_name(), t);
        const zel::_config_params p = op.get_operations().first().get_params();
        EXPECT_NEAR(p.get_float(t + ".srce"), kCastE, 1e-5);
        EXPECT_NEAR(p.get_float(t + ".srcf"), kCastF, 1e-5);

        // The library's own run, before the store parks the source.
        auto library = wb_copy_of(*source->get_image());
        zel::_task_controller_dummy none;
        _zelinstance::get_instance()->get_transform_driver()->run(t, library.get(), p, &none);
        const auto before = wb_copy_of(*source->get_image());

        // OK becomes enabled only on a timer tick after the pick, so the test waits for it instead
        // of clicking at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->ok()->isEnabled(); }, 5000));
        // The QPointer turns null when the accepted dialog is deleted, which marks the end of the
        // OK path.
        QPointer<whitebalanceDlg> guard(dialog);
        click(dialog->ok(), QPoint(10, 10));
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 2000));
        ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
        // Two undo entries: the opened scene and the white balance.
        ASSERT_EQ(host->store()->undo_count(), 2);
        const zel::image::_internal_image* result = host->store()->current_image()->get_image();
        EXPECT_TRUE(wb_same_planes(*result, *library));
        // The patch is grey now.
        for (QPoint q : {kPatch.topLeft(), kPatch.center(), kPatch.bottomRight()}) {
            // After the correction the patch's e and f sit within 2e-3 of zero, at three of its
            // points.
            EXPECT_NEAR(result->get_channel_e()[q.y()][q.x()], 0.0f, 2e-3) << q.x() << "," << q.y();
            EXPECT_NEAR(result->get_channel_f()[q.y()][q.x()], 0.0f, 2e-3) << q.x() << "," << q.y();
        }
        EXPECT_EQ(host->undoEntries, QStringList{QStringLiteral("White Balance")});
        EXPECT_EQ(host->getCurrentHistory(), QStringList{op.get_caption()});

        // Undo must give back the exact planes from before OK and an empty history; redo must
        // bring back the library result.
        host->undo();
        EXPECT_TRUE(wb_same_planes(*host->store()->current_image()->get_image(), *before));
        EXPECT_TRUE(host->getCurrentHistory().isEmpty());
        host->redo();
        EXPECT_TRUE(wb_same_planes(*host->store()->current_image()->get_image(), *library));
        EXPECT_EQ(host->getCurrentHistory(), QStringList{op.get_caption()});
    }
}

// Grey (Qt::gray) where the marks are drawn.
bool grey(const QImage& image, int x, int y) {
    // valid() returns false for coordinates outside the grab, so a mark near the edge fails the
    // check instead of reading outside the image.
    return image.valid(x, y) && image.pixelColor(x, y) == QColor(Qt::gray);
}

TEST_F(WhiteBalanceDialog, MarkerAndCrossSitWhereTheirColoursLie) {
    whitebalanceDlg* dialog = open();
    struct row {
        const char *sc, *sh, *tc, *th;
    };
    // Each row types source chroma, source hue, target chroma and target hue.
    for (const row& r : {row{"51", "200", "33", "47"}, row{"23", "290", "7", "100"}}) {
        SCOPED_TRACE(r.sc);
        wb_type_into(dialog->samples()->sourceChromaEdit(), QString::fromLatin1(r.sc));
        wb_type_into(dialog->samples()->sourceHueEdit(), QString::fromLatin1(r.sh));
        wb_type_into(dialog->samples()->targetChromaEdit(), QString::fromLatin1(r.tc));
        wb_type_into(dialog->samples()->targetHueEdit(), QString::fromLatin1(r.th));
        // Maps chroma (÷100) and hue (degrees) onto the 801 px picture centred at 400, with y
        // pointing down, truncated to whole pixels. Source "51", "200": 0.51 × cos 200° ≈ −0.479
        // gives x = 208, and 1 + 0.174 gives y = 469.
        const auto at = [](const char* c, const char* h) {
            const double cc = std::atof(c) / 100.0, hh = std::atof(h) * std::numbers::pi / 180.0;
            return QPoint(int((cc * std::cos(hh) + 1.0) * 400.0), int((1.0 - cc * std::sin(hh)) * 400.0));
        };
        const QPoint cross = at(r.sc, r.sh);
        const QPoint marker = at(r.tc, r.th);
        EXPECT_EQ(dialog->gamut()->crossMark(), cross);
        EXPECT_EQ(dialog->gamut()->marker(), marker);
        // The whole picture at zoom 1: widget pixels are picture pixels.
        const QImage shot = dialog->gamut()->grab().toImage();
        // At zoom 1 the grab must hold the whole 801 px picture, so the mark positions are also
        // pixel positions in the grab.
        ASSERT_GE(shot.width(), 801);
        // The marker's outline from (x - 7, y - 7) to (x - 1, y - 1).
        for (int k = -7; k <= -1; ++k) {
            EXPECT_TRUE(grey(shot, marker.x() + k, marker.y() - 7)) << k;
            EXPECT_TRUE(grey(shot, marker.x() - 7, marker.y() + k)) << k;
            EXPECT_TRUE(grey(shot, marker.x() - 1, marker.y() + k)) << k;
        }
        // The cross: two diagonals ending at the point.
        for (int k = 0; k <= 7; ++k) {
            EXPECT_TRUE(grey(shot, cross.x() - k, cross.y() - k)) << k;
            EXPECT_TRUE(grey(shot, cross.x() - 7 + k, cross.y() - k)) << k;
        }
        // The target swatch shows the picture's colour under the marker
        // (the marker's outline leaves its own pixel free).
        EXPECT_EQ(dialog->samples()->targetSwatch()->color(), shot.pixelColor(marker));
    }
    save_screenshot(dialog->gamut(), QStringLiteral("white_balance_gamut_marks"));
}

// The custom-style frame is captured in the default look and in two theme sheets. The sheet is
// cleared at the end so later tests draw unstyled.
TEST_F(WhiteBalanceDialog, CustomStyleScreenshot) {
    dialogSystemView = false;
    whitebalanceDlg* dialog = open();
    dialog->setPipettePoint(QPoint(kPatch.center()));
    wb_type_into(dialog->samples()->targetChromaEdit(), QStringLiteral("4"));
    wb_type_into(dialog->samples()->targetHueEdit(), QStringLiteral("60"));
    nextTick(dialog);
    const QString path = save_screenshot(dialog->frame(), QStringLiteral("white_balance_custom"));
    EXPECT_TRUE(QFile::exists(path));
    for (const char* theme : {"LightGrey", "DarkGrey"}) {
        QFile sheet(QStringLiteral(":/themes/%1.qss").arg(QString::fromLatin1(theme)));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        QCoreApplication::processEvents();
        save_screenshot(dialog->frame(), QStringLiteral("white_balance_%1").arg(QString::fromLatin1(theme)));
    }
    qApp->setStyleSheet(QString());
}

// ---------------------------------------------------------------------------
// Manual white balance

// DNGs of the test scene: tinted (an as-shot white away from the camera's,
// no clipped highlights) and bright (clipped highlights).
QString manual_dng(bool clipped) {
    // The two files are written once per process and shared by every manual-dialog test.
    static bool written = false;
    const QString tinted = app_test_scratch(QStringLiteral("wb_manual"), QStringLiteral("tinted.dng"));
    const QString bright = app_test_scratch(QStringLiteral("wb_manual"), QStringLiteral("bright.dng"));
    if (!written) {
        zel_test::dng_options o;
        o.scene = {96, 64, 3, 1.0};
        o.white_level = 4095;
        o.shot = {1.0 / 250.0, 5.6, 400};
        o.offsets_as_long = true;
        o.as_shot_neutral = {0.5, 1.0, 0.7};
        o.multiplier = 0.005;  // the brightest disc at about 0.64 of the range
        zel_test::write_dng(o, tinted.toStdString());
        // The bright file is written without an as-shot neutral, and its larger multiplier
        // produces the clipped highlights.
        o.as_shot_neutral.clear();
        o.multiplier = 0.6;
        zel_test::write_dng(o, bright.toStdString());
        written = true;
    }
    return clipped ? bright : tinted;
}

class WhiteBalanceManualDialog : public ::testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        dialogSystemView = true;
        // The screen-size copy is half the RAW size.
        _historic_image::set_desktop_size(48, 32);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        host = std::make_unique<operationHost>(QString::fromLatin1(info->name()),
                                               QString::fromStdString(app_test_root()));
    }
    void TearDown() override {
        host.reset();
        _historic_image::set_desktop_size(0, 0);
        dialogSystemView = true;
    }

    // Opens the DNG in the manual mode and the dialog as the main window
    // does after such an opening.
    whiteBalanceManualDlg* open(bool clipped) {
        _progress_reporter::get_instance()->reset();
        // Mode 2 is the Manual white-balance mode, which keeps the RAW source in the state. The
        // progress reporter is reset first so the load starts clean.
        host->openImage(_historic_image::load_from_file(manual_dng(clipped), 2));
        auto* dialog = new whiteBalanceManualDlg(host.get());
        host->showOperationDialog(dialog);
        dialog->initFromImage();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
        return dialog;
    }

    // x = 6 hits the checkbox indicator, not the label.
    static void checkBox(QCheckBox* box) { click(box, QPoint(6, box->height() / 2)); }

    std::unique_ptr<operationHost> host;
};

TEST_F(WhiteBalanceManualDialog, OpensAtTheAsShotWhiteWithoutAddPreset) {
    whiteBalanceManualDlg* dialog = open(false);
    const _historic_image* state = host->store()->current_image();
    ASSERT_TRUE(state->has_raw_image());
    const zel::_config_params params = state->get_params();
    colorSample shot;
    // The as-shot white is the state's tone_e and tone_f at brightness 1; the dialog must open
    // showing it as the source.
    shot.setColor(zel::color::_color::init_bch(
        zel::color::_color(zel::color::CCS_qor, 1.0f, params.get_float("tone_e"), params.get_float("tone_f")), -1.0f));
    ASSERT_GT(shot.display_chroma, 0.5f);
    EXPECT_EQ(dialog->samples()->sourceChromaEdit()->text(), shot.chromaText());
    EXPECT_EQ(dialog->samples()->sourceHueEdit()->text(), shot.hueText());
    EXPECT_FALSE(dialog->samples()->targetChromaEdit()->isEnabled());
    // In this dialog the presets menu has no add-preset action, and the target stays disabled.
    EXPECT_FALSE(dialog->presets()->actions().contains(dialog->presets()->addPresetAction()));
    ASSERT_NE(dialog->pickImage(), nullptr);
    // The pick image is the 48 px screen-size copy, half of the 96 px RAW.
    EXPECT_EQ(dialog->pickImage()->get_width(), 48);
    EXPECT_EQ(dialog->recoveryEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog->recoverySlider()->value(), 0);
    // The tint slider is the tint plus 150, so 150 means tint 0. Its edit is off until the
    // temperature box is ticked.
    EXPECT_EQ(dialog->tintSlider()->value(), 150);
    EXPECT_FALSE(dialog->tintEdit()->isEnabled());
    EXPECT_EQ(dialog->colorTemperatureEdit()->text(), QStringLiteral("5200"));
    // The opening preview develops the screen-size copy.
    EXPECT_EQ(host->previewRequests, (QList<int>{2}));
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    ASSERT_NE(host->shown(), nullptr);
    EXPECT_EQ(host->shown()->get_image()->get_width(), 48);

    const _operation_ui op = dialog->makeOperation();
    EXPECT_EQ(op.get_type(), 28);
    // Both the caption and the step name are empty, so the parameter keys are only the dot and the
    // suffix, ".srce" and ".srcf".
    EXPECT_TRUE(op.get_caption().isEmpty());
    ASSERT_EQ(op.get_operations().size(), 1);
    EXPECT_EQ(op.get_operations().first().get_name(), "");
    const zel::_config_params p = op.get_operations().first().get_params();
    EXPECT_NEAR(p.get_float(".srce"), params.get_float("tone_e"), 1e-5);
    EXPECT_NEAR(p.get_float(".srcf"), params.get_float("tone_f"), 1e-5);
    EXPECT_EQ(p.get("highlight_recovery"), L"0");
    EXPECT_EQ(p.get("tint"), L"0");

    // A pick on the image: the neutral-white development there.
    dialog->setPipettePoint(QPoint(10, 10));
    EXPECT_NE(dialog->samples()->sourceChromaEdit()->text(), shot.chromaText());
    save_screenshot(dialog->frame(), QStringLiteral("white_balance_manual"));
}

TEST_F(WhiteBalanceManualDialog, ControlMappings) {
    whiteBalanceManualDlg* dialog = open(false);
    checkBox(dialog->colorTemperatureBox());
    ASSERT_TRUE(dialog->colorTemperatureBox()->isChecked());
    EXPECT_TRUE(dialog->tintEdit()->isEnabled());
    EXPECT_EQ(dialog->colorTemperatureSlider()->value(), 84);

    // Here 5230 keeps its text. 6030 snaps to slider 100 ((6030 − 1000) / 50 = 100.6, cut to 100),
    // and the edit is rewritten to 6000.
    wb_type_into(dialog->colorTemperatureEdit(), QStringLiteral("5230"));
    EXPECT_EQ(dialog->colorTemperatureSlider()->value(), 84);
    EXPECT_EQ(dialog->colorTemperatureEdit()->text(), QStringLiteral("5230"));
    EXPECT_EQ(dialog->colorTemperature, 5230);
    wb_type_into(dialog->colorTemperatureEdit(), QStringLiteral("6030"));
    EXPECT_EQ(dialog->colorTemperatureSlider()->value(), 100);
    EXPECT_EQ(dialog->colorTemperatureEdit()->text(), QStringLiteral("6000"));
    EXPECT_EQ(dialog->colorTemperature, 6000);

    // Tint −20 gives slider 130 (150 − 20).
    wb_type_into(dialog->tintEdit(), QStringLiteral("-20"));
    EXPECT_EQ(dialog->tintSlider()->value(), 130);
    EXPECT_EQ(dialog->tint, -20);
    // The source is the white of 6000 K and tint -20.
    colorSample white;
    // The white point takes the tint divided by 90: −20 becomes −0.222.
    white.setColor(zel::color::_color::init_bch(zel::ccol::white_point_from_temperature_tint(6000.0f, -20.0f / 90.0f),
                                                host->getImageB0()));
    EXPECT_EQ(dialog->samples()->sourceChromaEdit()->text(), white.chromaText());
    EXPECT_EQ(dialog->samples()->sourceHueEdit()->text(), white.hueText());
    QTest::keyClick(dialog->tintSlider(), Qt::Key_Home);
    EXPECT_EQ(dialog->tint, -150);
    EXPECT_EQ(dialog->tintEdit()->text(), QStringLiteral("-150"));
    // A lone "-" on the way to a negative tint is left to the user.
    wb_type_into(dialog->tintEdit(), QStringLiteral("-"));
    EXPECT_EQ(dialog->tintEdit()->text(), QStringLiteral("-"));
    EXPECT_EQ(dialog->tintSlider()->value(), 0);
    QTest::keyClicks(dialog->tintEdit(), QStringLiteral("35"));
    EXPECT_EQ(dialog->tintSlider()->value(), 115);
    EXPECT_EQ(dialog->tint, -35);
    // Home again leaves the tint at −150, the value the operation check below expects.
    QTest::keyClick(dialog->tintSlider(), Qt::Key_Home);

    // Recovery: typing from slider 0 snaps to the slider's step.
    wb_type_into(dialog->recoveryEdit(), QStringLiteral("1.1"));
    EXPECT_EQ(dialog->recoverySlider()->value(), 6);
    EXPECT_FLOAT_EQ(dialog->highlightRecovery, 1.0f);
    EXPECT_EQ(dialog->recoveryEdit()->text(), QStringLiteral("1.00"));
    wb_type_into(dialog->recoveryEdit(), QStringLiteral("1.1"));
    EXPECT_EQ(dialog->recoverySlider()->value(), 6);
    EXPECT_FLOAT_EQ(dialog->highlightRecovery, 1.1f);
    QTest::keyClick(dialog->recoverySlider(), Qt::Key_Home);
    QTest::keyClick(dialog->recoverySlider(), Qt::Key_Right);
    QTest::keyClick(dialog->recoverySlider(), Qt::Key_Right);
    EXPECT_EQ(dialog->recoverySlider()->value(), 2);
    EXPECT_EQ(dialog->recoveryEdit()->text(), QStringLiteral("0.33"));
    const zel::_config_params p = dialog->makeOperation().get_operations().first().get_params();
    // The parameter holds the float nearest 1/3, printed to ten decimals.
    EXPECT_EQ(p.get("highlight_recovery"), L"0.3333333433");
    EXPECT_EQ(p.get("tint"), L"-150");

    // Off: the source before the temperature comes back.
    const QString before = dialog->samples()->sourceChromaEdit()->text();
    // Unticking brings back the source from before the temperature, so the chroma changes back
    // from the 6000 K white.
    checkBox(dialog->colorTemperatureBox());
    EXPECT_FALSE(dialog->tintSlider()->isEnabled());
    EXPECT_NE(dialog->samples()->sourceChromaEdit()->text(), before);

    // Invalid text anywhere: "Incorrect input".
    checkBox(dialog->colorTemperatureBox());
    wb_type_into(dialog->colorTemperatureEdit(), QStringLiteral("900"));
    EXPECT_FALSE(dialog->isInputValid());
    // The status updates only on a timer tick, so the message is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->statusMessage() == QStringLiteral("Incorrect input"); }, 5000));
    EXPECT_FALSE(dialog->ok()->isEnabled());
}

TEST_F(WhiteBalanceManualDialog, ClippedHighlightsOpenWithRecovery) {
    for (bool clipped : {false, true}) {
        SCOPED_TRACE(clipped);
        whiteBalanceManualDlg* dialog = open(clipped);
        EXPECT_EQ(host->store()->current_image()->get_params().get_bool("has_overlights"), clipped);
        // Only the clipped file opens with recovery 1.5 (slider 9). Each dialog is deleted before
        // the next open.
        EXPECT_EQ(dialog->recoverySlider()->value(), clipped ? 9 : 0);
        EXPECT_EQ(dialog->recoveryEdit()->text(), clipped ? QStringLiteral("1.50") : QStringLiteral("0"));
        EXPECT_FLOAT_EQ(dialog->highlightRecovery, clipped ? 1.5f : 0.0f);
        delete dialog;
    }
}

TEST_F(WhiteBalanceManualDialog, OkRedevelopsTheFullRawSourceAndACancelledOkLeavesNoMark) {
    whiteBalanceManualDlg* dialog = open(true);
    _historic_image* state = host->store()->current_image();
    dialog->setPipettePoint(QPoint(30, 20));
    ASSERT_EQ(host->shown()->get_image()->get_width(), 48);

    // Marked while OK runs, by the button and by Return; cleared again when
    // the run is cancelled.
    host->cancelRuns = true;
    bool marked = false;
    // The watch reads the flag while operationOk is being sent, which is the only moment it is
    // set.
    const auto watch =
        QObject::connect(dialog, &operationBaseDlg::operationOk, host.get(), [&](const _operation_ui&, bool&) {
            marked = state->get_params().get_bool_or("use_original_raw_image", false);
        });
    // Both the button and Return go through the same OK path.
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey);
        marked = false;
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->ok()->isEnabled(); }, 5000));
        if (byKey) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog->window()));
            QTest::keyClick(dialog->window(), Qt::Key_Return);
        } else {
            click(dialog->ok(), QPoint(10, 10));
        }
        EXPECT_TRUE(marked);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(state->get_params().has("use_original_raw_image"));
    }
    host->cancelRuns = false;
    // (An accepted OK deletes the state before this watch would run.)
    QObject::disconnect(watch);
    // Later previews stay on the screen-size copy.
    dialog->sendOperationPreview(operationBaseDlg::previewCompute);
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    EXPECT_EQ(host->shown()->get_image()->get_width(), 48);

    // The library's development of the full source with the chosen white.
    const _operation_ui op = dialog->makeOperation();
    const zel::_config_params p = op.get_operations().first().get_params();
    // The reference develops the full RAW: white balance with the source e and f, then highlight
    // blending at 2^−recovery (recovery 1.5 gives about 0.354), then conversion.
    std::unique_ptr<_bitmap_image_float_ex> raw = copy_to_bitmap_image_float_ex(state->get_raw_image());
    zel::raw::apply_wb(*raw, zel::color::_color(zel::color::CCS_ef, p.get_float(".srce"), p.get_float(".srcf")));
    zel::raw::blend_overlights(*raw, glinmere::pow2(-p.get_float("highlight_recovery")));
    zel::_task_controller_dummy none;
    const auto library = zel::cmss::convert_to_internal(std::move(raw), none, 0);

    QPointer<whiteBalanceManualDlg> guard(dialog);
    click(dialog->ok(), QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 2000));
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    const _historic_image* result = host->store()->current_image();
    ASSERT_NE(result, nullptr);
    // The result is 96 px wide, the full RAW, not the 48 px screen copy.
    EXPECT_EQ(result->get_image()->get_width(), 96);
    EXPECT_TRUE(wb_same_planes(*result->get_image(), *library));
    // A new history without the unnamed step.
    EXPECT_EQ(host->store()->undo_count(), 1);
    EXPECT_FALSE(host->store()->can_undo());
    EXPECT_TRUE(host->undoEntries.isEmpty());
    EXPECT_TRUE(host->getCurrentHistory().isEmpty());
    EXPECT_TRUE(host->store()->operation_caption(0).isEmpty());
}

TEST_F(WhiteBalanceManualDialog, PresetsCompleteAndIncomplete) {
    whiteBalanceManualDlg* dialog = open(false);
    // A preset written from the fresh dialog must hold all eight keys the complete-preset check
    // below relies on.
    _preset_item written(28);
    dialog->presetCreate(written);
    const zel::_config_params w = written.parameters();
    for (const char* key : {"srce", "srcf", "dste", "dstf", "colortempvalue", "colortempcheckbox",
                            "highlight_recovery", "tint"})
        EXPECT_TRUE(w.has(key)) << key;

    _preset_item preset(28);
    zel::_config_params p;
    p.set_float("srce", 0.05f);
    p.set_float("srcf", -0.02f);
    p.set_float("dste", 0.0f);
    p.set_float("dstf", 0.0f);
    p.set_int("colortempvalue", 4300);
    p.set_float("highlight_recovery", 0.5f);
    // Tint 12.7 is cut to 12. With no "colortempcheckbox" key, the box ends unticked.
    p.set_float("tint", 12.7f);
    preset.set_parameters(p);
    dialog->presetApply(preset);
    colorSample expected;
    expected.setColor(polar_at_unit_brightness(0.05f, -0.02f));
    EXPECT_EQ(dialog->samples()->sourceChromaEdit()->text(), expected.chromaText());
    EXPECT_EQ(dialog->samples()->sourceHueEdit()->text(), expected.hueText());
    EXPECT_EQ(dialog->colorTemperatureEdit()->text(), QStringLiteral("4300"));
    EXPECT_EQ(dialog->tint, 12);
    EXPECT_EQ(dialog->tintEdit()->text(), QStringLiteral("12"));
    EXPECT_FLOAT_EQ(dialog->highlightRecovery, 0.5f);
    EXPECT_EQ(dialog->recoveryEdit()->text(), QStringLiteral("0.50"));
    EXPECT_FALSE(dialog->colorTemperatureBox()->isChecked());

    // Without "dstf" (or with a text that is no number) nothing changes and
    // the user is told.
    const QString source = dialog->samples()->sourceChromaEdit()->text();
    // Both bad presets also carry tint −40, so a preset applied by mistake would show in the tint.
    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing);
        zel::_config_params bad = p;
        if (missing)
            bad.erase("dstf");
        else
            bad.set("srce", L"grey");
        bad.set_float("tint", -40.0f);
        preset.set_parameters(bad);
        QString told;
        // The refusal is a modal message box. Its text is kept and its first button clicked so
        // presetApply can return; any other modal is closed.
        when_modal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) box = modal->findChild<QMessageBox*>();
            if (box) told = box->text();
            if (box && !box->buttons().isEmpty())
                click(box->buttons().first(), box->buttons().first()->rect().center());
            else
                modal->close();
        });
        dialog->presetApply(preset);
        EXPECT_EQ(told, QStringLiteral("This preset holds no complete white balance and was not applied."));
        EXPECT_EQ(dialog->samples()->sourceChromaEdit()->text(), source);
        EXPECT_EQ(dialog->tint, 12);
    }

    // Defaults: the as-shot white, recovery 0, tint 0.
    dialog->presetDefault();
    EXPECT_EQ(dialog->tint, 0);
    EXPECT_EQ(dialog->recoverySlider()->value(), 0);
    EXPECT_FLOAT_EQ(dialog->highlightRecovery, 0.0f);
    const zel::_config_params params = host->store()->current_image()->get_params();
    colorSample shot;
    shot.setColor(zel::color::_color::init_bch(
        zel::color::_color(zel::color::CCS_qor, 1.0f, params.get_float("tone_e"), params.get_float("tone_f")), -1.0f));
    EXPECT_EQ(dialog->samples()->sourceChromaEdit()->text(), shot.chromaText());
}

TEST_F(WhiteBalanceManualDialog, CustomStyleScreenshot) {
    dialogSystemView = false;
    whiteBalanceManualDlg* dialog = open(true);
    checkBox(dialog->colorTemperatureBox());
    // Events run for 150 ms before the capture.
    QTest::qWait(150);
    save_screenshot(dialog->frame(), QStringLiteral("white_balance_manual_custom"));
}

}  // namespace
