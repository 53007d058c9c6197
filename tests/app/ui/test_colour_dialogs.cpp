// test-display: xvfb
// The tint, saturation and noise elimination dialogs on the dialogs' test
// host (real processor, undo store and worker thread) with a colourful float
// scene, driven with mouse and key events under a private X server: OK's
// result against the library running the expected steps directly, the
// sliders' colour ramps and the swatch against the display converter's own
// renders, presets, captions replayed as recipe lines, undo and redo, and the
// history read back after a Qor save.
#include <gtest/gtest.h>
#include <zel/image/internal_image.h>

#include <QChar>
#include <QCheckBox>
#include <QGridLayout>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QStyleOptionSlider>
#include <cmath>
#include <memory>
#include <vector>

#include "app/ui/chrome_test_support.h"
#include "app/ui/gui_test_support.h"
#include "app/ui/support/caption_round_trip.h"
#include "app/ui/support/colour_scene.h"
#include "app/ui/support/operation_host.h"
#include "core/preset_item.h"
#include "core/zelinstance.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/image_converter.h"
#include "qtbridge/qimage_bridge.h"
#include "ui/operations/noise_elimination_dlg.h"
#include "ui/operations/saturation_dlg.h"
#include "ui/operations/tint_dlg.h"
#include "ui/widgets/color_rect.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/silent_slider.h"
#include "ui/widgets/slider_color.h"

namespace {

using chrome_test::click;

const QString kDegree = QString(QChar(0x00B0));

class ColourDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_library_for_tests();
        dialogSystemView = true;
        // Starts the library before the host is built, since the host's processor and the colour
        // scene both come from it; dialogSystemView is set on each start because tests that take
        // "custom" screenshots turn it off.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each host is named after the running test and rooted under the test root, so tests
        // sharing the fixture get their own host name.
        host = std::make_unique<operationHost>(QString::fromLatin1(info->name()),
                                               QString::fromStdString(app_test_root()));
        // A 48 x 32 colourful scene is opened before any dialog, so the store always has a current
        // image for source() and for the dialogs' previews.
        host->openImage(make_colour_scene(48, 32));
    }
    void TearDown() override {
        // The host goes first, taking the dialogs it showed with it, and only then is the style
        // flag reset so the next test starts in the system view.
        host.reset();
        dialogSystemView = true;
    }

    // Shows a new dialog through the host and waits until its window is exposed, because the
    // slider grabs and screenshots need painted widgets. EXPECT rather than ASSERT, since gtest's
    // ASSERT macros only work in functions returning void.
    template <class Dialog>
    Dialog* open() {
        auto* dialog = new Dialog(host.get());
        host->showOperationDialog(dialog);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
        return dialog;
    }

    // The store's current image: before OK this is the state the dialog works on, so callers must
    // read it before pressOk, after which it is the stored result.
    const zel::image::_internal_image& source() const {
        return *host->store()->current_image()->get_image();
    }

    // OK through the button; the dialog closes once the host stored it.
    template <class Dialog>
    void pressOk(Dialog* dialog) {
        // The dialog is deleted once the host stores the result, so only the QPointer may be read
        // afterwards; testing `dialog` itself would read freed memory.
        QPointer<Dialog> guard(dialog);
        // OK can start disabled (a timed button check enables it), so this waits up to 5 s before
        // clicking rather than clicking a dead button.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->ok()->isEnabled(); }, 5000));
        click(dialog->ok(), QPoint(10, 10));
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    }

    // The result of the last OK against the library's run of `steps` on the
    // state before it, then undo and redo through the host, the caption
    // replayed as a recipe line and the history read back from a Qor file.
    void checkResult(const std::unique_ptr<zel::image::_internal_image>& expected,
                     const QString& caption, double tolerance) {
        // Checks in order: the stored image against `expected` within `tolerance`, a history of
        // exactly the one caption, undo then redo giving back the same pixels, and the caption
        // surviving a Qor save and read.
        const _historic_image* result = host->store()->current_image();
        ASSERT_NE(result, nullptr);
        EXPECT_LE(max_plane_difference(*result->get_image(), *expected), tolerance);
        EXPECT_EQ(host->getCurrentHistory(), QStringList{caption});
        // A copy, because after undo and redo the current image may be a different object; the
        // redone pixels are compared against this snapshot with tolerance 0.
        const auto after = copy_image(*result->get_image());
        host->undo();
        // After undoing the single OK the store is expected to report an undo count of 1.
        EXPECT_EQ(host->store()->undo_count(), 1);
        host->redo();
        EXPECT_EQ(max_plane_difference(*host->store()->current_image()->get_image(), *after), 0.0);
        // After redo the host must display the store's current image, not a stale preview.
        EXPECT_EQ(host->shown(), host->store()->current_image());
        QString error;
        // The file name carries this fixture's address, so tests running in the same test root
        // write separate Qor files.
        const QStringList read =
            history_after_qor_save(*after, host->getCurrentHistory(),
                                   app_test_root() + "/history-" +
                                       std::to_string(reinterpret_cast<quintptr>(this)) + ".qor",
                                   &error);
        // On a mismatch the save/read error text is printed with the failure.
        EXPECT_EQ(read, QStringList{caption}) << error.toStdString();
    }

    std::unique_ptr<operationHost> host;
};

// The pixels of a grabbed colour slider against the converter's ramp of
// the slider's size, in the rows (horizontal) or columns (vertical) beside
// the groove, away from the handle.
void expect_ramp_shown(sliderColor* slider, const QImage& ramp) {
    // Grabbed widget and pixmap are both made RGB32 so QImage equality compares pixel values only,
    // not formats.
    const QImage shot = slider->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), ramp.size());
    // The slider's own pixmap must equal the converter's ramp exactly; the grab below then checks
    // it is what is painted.
    ASSERT_EQ(slider->pixmap().toImage().convertToFormat(QImage::Format_RGB32), ramp);
    const bool horizontal = slider->orientation() == Qt::Horizontal;
    const int length = horizontal ? ramp.width() : ramp.height();
    // Pixel offset of the handle along the groove; Qt draws a vertical slider's minimum at the
    // bottom, so that offset is flipped. E.g. length 200, range 0–200, value 150: horizontal
    // handle near 150, vertical near 200 − 150 = 50.
    const int handle =
        horizontal ? QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(),
                                                     slider->value(), length)
                   : length - QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(),
                                                              slider->value(), length);
    int compared = 0;
    for (int i = 0; i < length; ++i) {
        // Pixels closer than 16 to the handle are skipped because the handle covers the ramp
        // there; with the handle at 100 this leaves out 85 to 115.
        if (std::abs(i - handle) < 16) continue;
        // Only the first row (horizontal) or first column (vertical) is compared, the strip beside
        // the groove.
        const QPoint p = horizontal ? QPoint(i, 0) : QPoint(0, i);
        EXPECT_EQ(shot.pixel(p), ramp.pixel(p)) << i;
        ++compared;
    }
    // Makes sure the skipped band did not leave too few pixels to prove anything.
    EXPECT_GT(compared, length / 2);
}

// A converter ramp of the given size: chroma ramps are drawn at a fixed hue in radians, hue ramps
// at a saturation given as a 0–1 fraction, as the callers pass them.
QImage converter_ramp(bool chroma, const QSize& size, float value, bool vertical, bool reversed) {
    _image_converter* converter = _zelinstance::get_instance()->get_image_converter();
    const auto orientation = vertical ? zel::utils::VERTICAL : zel::utils::HORIZONTAL;
    const auto bitmap = chroma ? converter->render_chroma_gradient(size.width(), size.height(),
                                                                   value, orientation, reversed)
                               : converter->render_hue_gradient(size.width(), size.height(), value,
                                                                orientation, reversed);
    // The display bitmap is turned into a QImage so it can be compared with a widget grab.
    return qimage_from_display_bitmap(*bitmap);
}

// Focus and select-all make the typed text replace the whole content. keyClicks types one
// character at a time, so "50" passes through "5" first; an empty string types nothing and leaves
// the old text selected, which callers clear with Backspace.
void colour_type_into(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// ---- Tint ----

TEST_F(ColourDialogTest, TintOpensWithItsDefaultsRampsAndSwatchAndPreviewsAtOnce) {
    tintDlg* dialog = open<tintDlg>();
    // Tint opens at saturation 12 and hue 28, with edits and sliders agreeing.
    EXPECT_EQ(dialog->saturationSlider()->value(), 12);
    EXPECT_EQ(dialog->hueSlider()->value(), 28);
    EXPECT_EQ(dialog->saturationEdit()->text(), QStringLiteral("12"));
    EXPECT_EQ(dialog->hueEdit()->text(), QStringLiteral("28"));
    // Opening alone sends one preview request, with code 2, and the preview is then shown.
    EXPECT_EQ(host->previewRequests, QList<int>{2});
    EXPECT_EQ(dialog->previewStatus(), operationBaseDlg::previewShown);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Tint"));

    // The saturation ramp is drawn at the current hue, 28° = 28·π/180 rad; the hue ramp at the
    // current saturation, 12 / 100 = 0.12.
    expect_ramp_shown(dialog->saturationSlider(),
                      converter_ramp(true, dialog->saturationSlider()->size(),
                                     float(28 * M_PI / 180.0), false, false));
    expect_ramp_shown(dialog->hueSlider(),
                      converter_ramp(false, dialog->hueSlider()->size(), 0.12f, false, false));
    // makeOperation brings e() and f() up to date before they are turned into the expected swatch
    // colour.
    dialog->makeOperation();
    const QColor swatch =
        _zelinstance::get_instance()->get_image_converter()->ef_to_color(dialog->e(), dialog->f());
    const QImage shot = dialog->swatch()->grab().toImage();
    // The swatch is 50 x 50 and filled with one colour, so both corners must match the converter's
    // colour for (e, f).
    EXPECT_EQ(shot.size(), QSize(50, 50));
    EXPECT_EQ(shot.pixelColor(0, 0), swatch);
    EXPECT_EQ(shot.pixelColor(49, 49), swatch);
    // The default tint is not the plain grey 125, 125, 125, so the check above tests a real
    // colour.
    EXPECT_NE(swatch, QColor(125, 125, 125));
    save_screenshot(dialog->frame(), QStringLiteral("tint_dialog_system"));
}

TEST_F(ColourDialogTest, TintCustomStyleScreenshot) {
    // Custom style for this dialog only; TearDown turns the system view back on.
    dialogSystemView = false;
    tintDlg* dialog = open<tintDlg>();
    QTest::qWait(150);  // the button check's first tick paints the enabled OK
    save_screenshot(dialog->frame(), QStringLiteral("tint_dialog_custom"));
    EXPECT_TRUE(dialog->ok()->isEnabled());
}

TEST_F(ColourDialogTest, TintSaturationZeroMakesAGreyImage) {
    tintDlg* dialog = open<tintDlg>();
    // Home on the slider: the value slot, then the release's preview.
    dialog->saturationSlider()->setFocus();
    // Home takes the slider to its minimum, 0; the edit follows and a second preview request with
    // code 2 is sent.
    QTest::keyClick(dialog->saturationSlider(), Qt::Key_Home);
    EXPECT_EQ(dialog->saturationSlider()->value(), 0);
    EXPECT_EQ(dialog->saturationEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(host->previewRequests, (QList<int>{2, 2}));
    const _operation_ui op = dialog->makeOperation();
    // At saturation 0 both colour components are 0 whatever the hue, here 28°.
    EXPECT_EQ(dialog->e(), 0.0f);
    EXPECT_EQ(dialog->f(), 0.0f);
    // The caption shows saturation as a percentage and hue in degrees, e.g. "Tint(0%, 28°)".
    const QString caption = QStringLiteral("Tint(0%, 28") + kDegree + QStringLiteral(")");
    EXPECT_EQ(op.get_caption(), caption);
    ASSERT_EQ(op.get_operations().size(), 1);
    // One library step, "toning", carries the whole tint.
    EXPECT_EQ(op.get_operations()[0].get_name(), "toning");
    const captionRoundTrip replay =
        check_caption_round_trip(op, *host->store()->current_image(), host.get(), 0.0);
    EXPECT_TRUE(replay.ok) << replay.message.toStdString();

    // The expected image is computed from source() before OK, while source() is still the image
    // the dialog works on.
    zel::_config_params params;
    params.set_float("toning.e", 0.0f);
    params.set_float("toning.f", 0.0f);
    const auto expected = run_library_steps(source(), {{"toning", params}});
    const int runsBefore = host->runs;
    pressOk(dialog);
    EXPECT_EQ(host->runs, runsBefore);  // the shown preview is stored
    const zel::image::_internal_image* image = host->store()->current_image()->get_image();
    // Every pixel's e and f planes must be exactly 0: a grey image.
    for (int y = 0; y < image->get_height(); ++y)
        for (int x = 0; x < image->get_width(); ++x) {
            ASSERT_EQ(image->get_channel_e()[y][x], 0.0f);
            ASSERT_EQ(image->get_channel_f()[y][x], 0.0f);
        }
    // Tolerance 0, since OK stored the same preview the library run reproduces.
    checkResult(expected, caption, 0.0);
}

TEST_F(ColourDialogTest, TintTypedSaturationMovesTheSliderAndRedrawsTheHueRamp) {
    tintDlg* dialog = open<tintDlg>();
    QSignalSpy moved(dialog->saturationSlider(), &QSlider::valueChanged);
    colour_type_into(dialog->saturationEdit(), QStringLiteral("50"));
    // Typing "50" moves the slider and the dialog's own saturation to 50; the edit keeps the typed
    // text.
    EXPECT_EQ(dialog->saturationSlider()->value(), 50);
    EXPECT_EQ(dialog->saturation(), 50);
    EXPECT_EQ(dialog->saturationEdit()->text(), QStringLiteral("50"));
    // Typing hides the shown preview and asks for nothing new.
    EXPECT_EQ(host->previewRequests, (QList<int>{2, 1}));
    EXPECT_FALSE(dialog->previewBox()->isChecked());
    // The hue ramp is redrawn at the new saturation, 50 / 100 = 0.5.
    expect_ramp_shown(dialog->hueSlider(),
                      converter_ramp(false, dialog->hueSlider()->size(), 0.5f, false, false));
    // makeOperation refreshes e() and f(); the swatch's stored colour and its painted centre pixel
    // must both be the converter's colour for them.
    dialog->makeOperation();
    EXPECT_EQ(
        dialog->swatch()->color(),
        _zelinstance::get_instance()->get_image_converter()->ef_to_color(dialog->e(), dialog->f()));
    EXPECT_EQ(dialog->swatch()->grab().toImage().pixelColor(25, 25), dialog->swatch()->color());

    // The hue: typed, then OK computes afresh (the preview is stale).
    colour_type_into(dialog->hueEdit(), QStringLiteral("200"));
    EXPECT_EQ(dialog->hueSlider()->value(), 200);
    // Typing hue 200 redraws the saturation ramp at 200° = 200·π/180 rad.
    expect_ramp_shown(dialog->saturationSlider(),
                      converter_ramp(true, dialog->saturationSlider()->size(),
                                     float(200 * M_PI / 180.0), false, false));
    const _operation_ui op = dialog->makeOperation();
    zel::_config_params params;
    params.set_float("toning.e", dialog->e());
    params.set_float("toning.f", dialog->f());
    // The chroma is non-zero, so this result is not simply grey.
    EXPECT_GT(std::hypot(dialog->e(), dialog->f()), 0.0f);
    const auto expected = run_library_steps(source(), {{"toning", params}});
    const int runsBefore = host->runs;
    pressOk(dialog);
    // Typing hid the preview, so OK runs the operation once more instead of storing a preview.
    EXPECT_EQ(host->runs, runsBefore + 1);
    checkResult(expected, QStringLiteral("Tint(50%, 200") + kDegree + QStringLiteral(")"), 0.0);
}

TEST_F(ColourDialogTest, TintPresets) {
    tintDlg* dialog = open<tintDlg>();
    colour_type_into(dialog->hueEdit(), QStringLiteral("100"));
    // Only "chroma": the hue stays; a preview follows whether or not the box
    // is ticked.
    _preset_item onlyChroma(tintOperation::kType);
    // Only "chroma" is set; the hue of 100 typed above must stay.
    zel::_config_params p;
    p.set_int("chroma", 40);
    onlyChroma.set_parameters(p);
    // Cleared so only the requests caused by applying the preset are counted.
    host->previewRequests.clear();
    emit dialog->presets()->presetApply(onlyChroma);
    EXPECT_EQ(dialog->saturation(), 40);
    EXPECT_EQ(dialog->hue(), 100);
    EXPECT_EQ(dialog->saturationSlider()->value(), 40);
    EXPECT_EQ(dialog->saturationEdit()->text(), QStringLiteral("40"));
    EXPECT_EQ(dialog->hueSlider()->value(), 100);
    EXPECT_EQ(host->previewRequests, QList<int>{2});
    // The hue ramp follows the applied saturation: 40 / 100 = 0.4.
    expect_ramp_shown(dialog->hueSlider(),
                      converter_ramp(false, dialog->hueSlider()->size(), 0.4f, false, false));

    // A broken "chroma" stops the reading before "hue"; values out of range
    // are held to the sliders' ranges.
    _preset_item broken(tintOperation::kType);
    zel::_config_params q;
    // "nan" as text cannot be read as chroma, so neither it nor the later hue of 10 is applied;
    // both stay at 40 and 100.
    q.set("chroma", L"nan");
    q.set_int("hue", 10);
    broken.set_parameters(q);
    emit dialog->presets()->presetApply(broken);
    EXPECT_EQ(dialog->saturation(), 40);
    EXPECT_EQ(dialog->hue(), 100);
    _preset_item wide(tintOperation::kType);
    zel::_config_params r;
    // 250.7 is held to the slider's top, 100; 33.9 loses its fraction and becomes 33.
    r.set_float("chroma", 250.7f);
    r.set_float("hue", 33.9f);
    wide.set_parameters(r);
    emit dialog->presets()->presetApply(wide);
    EXPECT_EQ(dialog->saturation(), 100);
    EXPECT_EQ(dialog->hue(), 33);
    // The edit shows the held value, so it reads as valid input.
    EXPECT_TRUE(dialog->saturationEdit()->isInputValid());

    _preset_item created(tintOperation::kType);
    // presetCreate writes the dialog's current values into the item as whole numbers.
    emit dialog->presets()->presetCreate(created);
    EXPECT_EQ(created.parameters().get_int("chroma"), 100);
    EXPECT_EQ(created.parameters().get_int("hue"), 33);

    // Default puts the opening values, 12 and 28, back on sliders and edits.
    emit dialog->presets()->presetDefault();
    EXPECT_EQ(dialog->saturationSlider()->value(), 12);
    EXPECT_EQ(dialog->hueSlider()->value(), 28);
    EXPECT_EQ(dialog->hueEdit()->text(), QStringLiteral("28"));
}

// ---- Saturation ----

// The six gain sliders' positions, red to magenta.
std::vector<int> gain_positions(saturationDlg* dialog) {
    // Reads sliderPosition, where each handle is drawn, for the six sectors from red to magenta.
    std::vector<int> out;
    for (int i = 0; i < saturationOperation::kSectors; ++i)
        out.push_back(dialog->gainSlider(i)->sliderPosition());
    return out;
}

// A click on a horizontal slider's groove at `position`.
void click_groove(QSlider* slider, int position) {
    const int span = slider->maximum() - slider->minimum();
    const int x = 4 + (slider->width() - 8) * (position - slider->minimum()) / span;
    click(slider, QPoint(x, slider->height() / 2));
}

TEST_F(ColourDialogTest, SaturationGlobalSliderShiftsTheSixAndLosesOffsetsAtTheEnds) {
    saturationDlg* dialog = open<saturationDlg>();
    // All six gains start at 100, and unlike tint, opening sends no preview request.
    EXPECT_EQ(gain_positions(dialog), std::vector<int>(6, 100));
    EXPECT_TRUE(host->previewRequests.isEmpty());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Saturation"));
    // Red to 80 with the keyboard (two page steps of 10).
    dialog->gainSlider(0)->setFocus();
    // Two PageDown steps of 10 take red from 100 to 80. A position p shows gain 5^((p − 100) /
    // 100), so 80 shows 5^−0.2 ≈ 0.72.
    QTest::keyClick(dialog->gainSlider(0), Qt::Key_PageDown);
    QTest::keyClick(dialog->gainSlider(0), Qt::Key_PageDown);
    ASSERT_EQ(dialog->gainSlider(0)->sliderPosition(), 80);
    EXPECT_EQ(dialog->gainLabel(0)->text(), QString::number(std::pow(5.0, -0.2), 'f', 2));

    dialog->saturationSlider()->setFocus();
    // The six move by the global slider's change: +50 takes red from 80 to 130 and the rest to
    // 150. The edit shows 5^0.5 ≈ 2.236 as "2.24".
    setSliderValueUntracked(dialog->saturationSlider(), 150);
    EXPECT_EQ(gain_positions(dialog), (std::vector<int>{130, 150, 150, 150, 150, 150}));
    EXPECT_EQ(dialog->saturationEdit()->text(), QStringLiteral("2.24"));
    EXPECT_EQ(dialog->saturationSlider()->value(), 150);
    // Another +50: red 180, the rest 200, and 5^1 shows as "5.00" in both the edit and the sector
    // labels.
    setSliderValueUntracked(dialog->saturationSlider(), 200);
    EXPECT_EQ(gain_positions(dialog), (std::vector<int>{180, 200, 200, 200, 200, 200}));
    EXPECT_EQ(dialog->saturationEdit()->text(), QStringLiteral("5.00"));
    EXPECT_EQ(dialog->gainLabel(1)->text(), QStringLiteral("5.00"));
    // Back down: the offset that the end took is gone.
    setSliderValueUntracked(dialog->saturationSlider(), 100);
    EXPECT_EQ(gain_positions(dialog), (std::vector<int>{80, 100, 100, 100, 100, 100}));

    // Typed 2: the global slider at 143, the six moved by the difference.
    colour_type_into(dialog->saturationEdit(), QStringLiteral("2"));
    EXPECT_EQ(dialog->saturationSlider()->value(), 143);
    EXPECT_EQ(gain_positions(dialog), (std::vector<int>{123, 143, 143, 143, 143, 143}));
    // An empty edit and "0" have no logarithm: nothing moves, the input is
    // refused.
    for (const QString& text : {QString(), QStringLiteral("0")}) {
        colour_type_into(dialog->saturationEdit(), text);
        // The empty case: nothing was typed, so Backspace removes the selected text to leave the
        // edit empty.
        if (text.isEmpty()) QTest::keyClick(dialog->saturationEdit(), Qt::Key_Backspace);
        EXPECT_EQ(dialog->saturationSlider()->value(), 143) << text.toStdString();
        EXPECT_EQ(gain_positions(dialog), (std::vector<int>{123, 143, 143, 143, 143, 143}));
        EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Incorrect input"));
    }
    // Typed 1 is log5(1) = 0, position 100: a shift of −43 puts red back at 80 and the error
    // message goes away.
    colour_type_into(dialog->saturationEdit(), QStringLiteral("1"));
    EXPECT_EQ(gain_positions(dialog), (std::vector<int>{80, 100, 100, 100, 100, 100}));
    EXPECT_FALSE(dialog->hasStatusMessage());

    // A double click on the global handle puts everything back to 1.
    setSliderValueUntracked(dialog->saturationSlider(), 120);
    // A hand-built style option for the global slider at its current value, used to ask the style
    // where the handle is drawn so the double click lands on it.
    const QStyleOptionSlider option = [&] {
        QStyleOptionSlider o;
        o.initFrom(dialog->saturationSlider());
        o.orientation = Qt::Horizontal;
        o.minimum = dialog->saturationSlider()->minimum();
        o.maximum = dialog->saturationSlider()->maximum();
        o.sliderPosition = o.sliderValue = dialog->saturationSlider()->value();
        return o;
    }();
    const QRect handle = dialog->saturationSlider()->style()->subControlRect(
        QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, dialog->saturationSlider());
    chrome_test::double_click(dialog->saturationSlider(), handle.center());
    // The double click sets the global slider, its edit and all six gains back to 100, gain 1.00.
    EXPECT_EQ(dialog->saturationSlider()->value(), 100);
    EXPECT_EQ(dialog->saturationEdit()->text(), QStringLiteral("1.00"));
    EXPECT_EQ(gain_positions(dialog), std::vector<int>(6, 100));
    EXPECT_EQ(dialog->gainLabel(0)->text(), QStringLiteral("1.00"));
}

TEST_F(ColourDialogTest, SaturationNeutralityCaptionAndResult) {
    saturationDlg* dialog = open<saturationDlg>();
    // The default caption: six gains to three decimals, then the hue step after a "/".
    const QString defaults =
        QStringLiteral("Saturation(1.000, 1.000, 1.000, 1.000, 1.000, 1.000)/Hue(0") + kDegree +
        QStringLiteral(")");
    EXPECT_EQ(dialog->makeOperation().get_caption(), defaults);
    EXPECT_TRUE(dialog->isNeutral());
    // A neutral dialog keeps OK disabled.
    EXPECT_FALSE(dialog->ok()->isEnabled());
    // The global slider alone: all six move, so the dialog is not neutral;
    // back at 100 with only the global edit changed it is.
    setSliderValueUntracked(dialog->saturationSlider(), 130);
    EXPECT_FALSE(dialog->isNeutral());
    for (int i = 0; i < saturationOperation::kSectors; ++i)
        setSliderValueUntracked(dialog->gainSlider(i), 100);
    EXPECT_NE(dialog->saturationSlider()->value(), 100);
    EXPECT_TRUE(dialog->isNeutral());

    // Blue up and the hue turned: the release previews, OK stores it.
    dialog->gainSlider(4)->setFocus();
    // PageUp takes blue (index 4) from 100 to 110, gain 5^0.1 ≈ 1.175; the key's release sends one
    // preview request.
    QTest::keyClick(dialog->gainSlider(4), Qt::Key_PageUp);
    EXPECT_EQ(host->previewRequests, QList<int>{2});
    // Negative hues are accepted: the slider goes to −45.
    colour_type_into(dialog->hueEdit(), QStringLiteral("-45"));
    EXPECT_EQ(dialog->hueSlider()->value(), -45);
    const _operation_ui op = dialog->makeOperation();
    // Two library steps in this order: the colour equalizer with the six gains, then the hue turn.
    ASSERT_EQ(op.get_operations().size(), 2);
    EXPECT_EQ(op.get_operations()[0].get_name(), "color-equalizer");
    EXPECT_EQ(op.get_operations()[1].get_name(), "hue");
    // Blue's gain as a float, printed with three decimals in the caption.
    const float blue = float(std::pow(5.0, 0.1));
    const QString caption =
        QStringLiteral("Saturation(1.000, 1.000, 1.000, 1.000, %1, 1.000)/Hue(-45")
            .arg(blue, 0, 'f', 3) +
        kDegree + QStringLiteral(")");
    EXPECT_EQ(op.get_caption(), caption);
    const captionRoundTrip replay =
        check_caption_round_trip(op, *host->store()->current_image(), host.get(), 2e-3);
    EXPECT_TRUE(replay.ok) << replay.message.toStdString();

    zel::_config_params gains;
    for (int i = 0; i < 6; ++i)
        gains.set_float("color-equalizer.gain" + std::to_string(i), i == 4 ? blue : 1.0f);
    zel::_config_params hue;
    hue.set_int("hue.angle", -45);
    const auto expected = run_library_steps(source(), {{"color-equalizer", gains}, {"hue", hue}});
    // Makes sure the expected image differs from the source, so matching it proves the operation
    // ran.
    EXPECT_GT(max_plane_difference(source(), *expected), 0.01);
    pressOk(dialog);
    checkResult(expected, caption, 0.0);
}

TEST_F(ColourDialogTest, SaturationRampsPresetsAndScreenshots) {
    saturationDlg* dialog = open<saturationDlg>();
    // Each gain slider shows a vertical, reversed chroma ramp at its sector's hue, i·60° = i·π/3
    // rad: red 0°, then 60° on to magenta at 300°.
    for (int i = 0; i < saturationOperation::kSectors; ++i)
        expect_ramp_shown(dialog->gainSlider(i), converter_ramp(true, dialog->gainSlider(i)->size(),
                                                                float(i * M_PI / 3.0), true, true));
    save_screenshot(dialog->frame(), QStringLiteral("saturation_dialog_system"));

    // A preset moves the six and the hue, not the global slider.
    setSliderValueUntracked(dialog->saturationSlider(), 120);
    _preset_item preset(saturationOperation::kType);
    zel::_config_params p;
    p.set_float("angle", 30.7f);
    const float gains[6] = {2.0f, 0.5f, 1.0f, 3.0f, 0.2f, 5.0f};
    for (int i = 0; i < 6; ++i) p.set_float("gain" + std::to_string(i), gains[i]);
    preset.set_parameters(p);
    host->previewRequests.clear();
    emit dialog->presets()->presetApply(preset);
    EXPECT_EQ(host->previewRequests, QList<int>{2});
    EXPECT_EQ(dialog->saturationSlider()->value(), 120);
    // Each gain g becomes 100 + 100·log5(g): 2 → 143, 0.5 → 57, 1 → 100, 3 → 168, 0.2 → 0, 5 →
    // 200. The angle 30.7 becomes 30.
    EXPECT_EQ(gain_positions(dialog), (std::vector<int>{143, 57, 100, 168, 0, 200}));
    EXPECT_EQ(dialog->hueEdit()->text(), QStringLiteral("30"));
    EXPECT_EQ(dialog->hueSlider()->value(), 30);
    // Position 143 shows 5^0.43 on red's label.
    EXPECT_EQ(dialog->gainLabel(0)->text(), QString::number(std::pow(5.0, 0.43), 'f', 2));
    // Moving the global slider afterwards shifts from its own last place.
    setSliderValueUntracked(dialog->saturationSlider(), 130);
    // +10 from 120 to 130 is added to each: 143 → 153 and so on, with magenta held at the top,
    // 200.
    EXPECT_EQ(gain_positions(dialog), (std::vector<int>{153, 67, 110, 178, 10, 200}));

    _preset_item created(saturationOperation::kType);
    emit dialog->presets()->presetCreate(created);
    // Red at 153 is written back as the gain 5^0.53, the hue as the slider's whole 30.
    EXPECT_FLOAT_EQ(created.parameters().get_float("gain0"), float(std::pow(5.0, 0.53)));
    EXPECT_FLOAT_EQ(created.parameters().get_float("angle"), 30.0f);

    emit dialog->presets()->presetDefault();
    // Default puts the six, the global slider and the hue back, and the dialog is neutral again.
    EXPECT_EQ(gain_positions(dialog), std::vector<int>(6, 100));
    EXPECT_EQ(dialog->saturationSlider()->value(), 100);
    EXPECT_EQ(dialog->hueSlider()->value(), 0);
    EXPECT_TRUE(dialog->isNeutral());

    dialogSystemView = false;
    // A second saturation dialog in the custom style, with the global slider moved so the
    // screenshot shows a changed state.
    saturationDlg* custom = open<saturationDlg>();
    setSliderValueUntracked(custom->saturationSlider(), 140);
    // Gives the style's timed repaint the same 150 ms as the tint screenshot.
    QTest::qWait(150);
    save_screenshot(custom->frame(), QStringLiteral("saturation_dialog_custom"));
}

// ---- Noise elimination ----

template <class T>
T* colour_child(QWidget* dialog, const char* name) {
    // Finds the control by its object name; EXPECT rather than ASSERT because this function
    // returns a value.
    T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Clicks near the left edge at mid-height of the check box, so it toggles as a user click would.
void colour_click_check(QCheckBox* box) { click(box, QPoint(6, box->height() / 2)); }

// The noise tests use a larger scene, so the tool's preview area lies inside the image with room
// to spare.
class NoiseDialogTest : public ColourDialogTest {
protected:
    void SetUp() override {
        ColourDialogTest::SetUp();
        // A noisy scene larger than the preview area: 100 x 100 at (30, 10).
        host->openImage(make_colour_scene(160, 120, 0.05f));
    }
};

TEST_F(NoiseDialogTest, SlidersEditsAndTheirMappings) {
    auto* dialog = open<noiseEliminationDlg>();
    auto* brightness = colour_child<QCheckBox>(dialog, "checkBrightnessNoise");
    auto* color = colour_child<QCheckBox>(dialog, "checkColorNoise");
    auto* thresholdBr = colour_child<QSlider>(dialog, "sliderThresholdBrightness");
    auto* editThresholdBr = colour_child<QLineEdit>(dialog, "editThresholdBrightness");
    auto* thresholdColor = colour_child<QSlider>(dialog, "sliderThresholdColor");
    auto* editThresholdColor = colour_child<QLineEdit>(dialog, "editThresholdColor");
    auto* radiusColor = colour_child<QSlider>(dialog, "sliderRadiusColor");
    auto* editRadiusColor = colour_child<QLineEdit>(dialog, "editRadiusColor");
    // The defaults: colour on (3.0, 32), brightness off (3.0, 1.0).
    EXPECT_FALSE(brightness->isChecked());
    // Colour noise is on by default and its controls enabled; the brightness controls are disabled
    // until their box is ticked.
    EXPECT_TRUE(color->isChecked());
    EXPECT_FALSE(thresholdBr->isEnabled());
    EXPECT_FALSE(editThresholdBr->isEnabled());
    EXPECT_TRUE(thresholdColor->isEnabled());
    EXPECT_EQ(editRadiusColor->text(), QStringLiteral("3.00"));
    EXPECT_EQ(editThresholdColor->text(), QStringLiteral("32.00"));
    EXPECT_EQ(editThresholdBr->text(), QStringLiteral("1.00"));
    EXPECT_EQ(colour_child<QLineEdit>(dialog, "editRadiusBrightness")->text(), QStringLiteral("3.00"));
    EXPECT_TRUE(host->previewRequests.isEmpty());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Noise Elimination"));

    // Ticking brightness enables its slider and edit.
    colour_click_check(brightness);
    ASSERT_TRUE(thresholdBr->isEnabled());
    thresholdBr->setFocus();
    // End takes the brightness threshold slider to its top, 12: 0.5·2^(12/2) = 32, shown as
    // "32.00".
    QTest::keyClick(thresholdBr, Qt::Key_End);
    EXPECT_EQ(thresholdBr->value(), 12);
    EXPECT_EQ(editThresholdBr->text(), QStringLiteral("32.00"));
    EXPECT_FLOAT_EQ(dialog->brightnessThreshold(), 32.0f);
    // 1.0 = 0.5·2^(2/2), so position 2; the edit keeps the text as typed rather than "1.00".
    colour_type_into(editThresholdBr, QStringLiteral("1.0"));
    EXPECT_EQ(thresholdBr->value(), 2);
    EXPECT_EQ(editThresholdBr->text(), QStringLiteral("1.0"));
    // 100 is above the top threshold, 32: the slider ends at 12 and the input is refused.
    colour_type_into(editThresholdBr, QStringLiteral("100"));
    EXPECT_EQ(thresholdBr->value(), 12);
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Incorrect input"));
    // A valid value clears the message.
    colour_type_into(editThresholdBr, QStringLiteral("4"));
    EXPECT_FALSE(dialog->hasStatusMessage());
    // 2.9 for colour lands on position 1, whose threshold is 2·2^(1/2) ≈ 2.83.
    colour_type_into(editThresholdColor, QStringLiteral("2.9"));
    EXPECT_EQ(thresholdColor->value(), 1);
    colour_type_into(editRadiusColor, QStringLiteral("2.9"));
    EXPECT_EQ(radiusColor->value(), 3);
    radiusColor->setFocus();
    // One step right moves the radius slider to 4 and rewrites the edit from that position: 1 +
    // 4/2 = 3, "3.00".
    QTest::keyClick(radiusColor, Qt::Key_Right);
    EXPECT_EQ(editRadiusColor->text(), QStringLiteral("3.00"));
    // Typing into an empty edit moves nothing out of range.
    colour_type_into(editRadiusColor, QString());
    QTest::keyClick(editRadiusColor, Qt::Key_Backspace);
    // The emptied edit leaves the radius slider at 0, and the status reports incorrect input.
    EXPECT_EQ(radiusColor->value(), 0);
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Incorrect input"));

    // Slider positions against the three mappings: radius 1 + p/2, brightness threshold
    // 0.5·2^(p/2), colour threshold 2·2^(p/2). At p = 8: 5, 8 and 32.
    struct row {
        int position;
        double radius, brightness, color;
    };
    for (const row& r : {row{0, 1.0, 0.5, 2.0}, row{4, 3.0, 2.0, 8.0}, row{8, 5.0, 8.0, 32.0},
                         row{12, 7.0, 32.0, 128.0}}) {
        EXPECT_DOUBLE_EQ(noiseEliminationOperation::radiusOfPosition(r.position), r.radius);
        EXPECT_NEAR(noiseEliminationOperation::brightnessThresholdOfPosition(r.position),
                    r.brightness, 1e-12);
        EXPECT_NEAR(noiseEliminationOperation::colorThresholdOfPosition(r.position), r.color,
                    1e-12);
        // The inverse mappings return exactly the table's positions; the second argument is
        // returned for input they cannot read.
        EXPECT_EQ(noiseEliminationOperation::positionOfBrightnessThreshold(r.brightness, -1),
                  r.position);
        EXPECT_EQ(noiseEliminationOperation::positionOfColorThreshold(r.color, -1), r.position);
    }
    // NaN gives back the fallback 5; a colour threshold of 0 gives the lowest position, 0; a
    // radius of 9 gives 8.
    EXPECT_EQ(noiseEliminationOperation::positionOfRadius(std::nan(""), 5), 5);
    EXPECT_EQ(noiseEliminationOperation::positionOfColorThreshold(0.0, 5), 0);
    EXPECT_EQ(noiseEliminationOperation::positionOfRadius(9.0, 5), 8);
}

TEST_F(NoiseDialogTest, CaptionsStepsAndNeutrality) {
    auto* dialog = open<noiseEliminationDlg>();
    auto* brightness = colour_child<QCheckBox>(dialog, "checkBrightnessNoise");
    auto* color = colour_child<QCheckBox>(dialog, "checkColorNoise");
    _operation_ui op = dialog->makeOperation();
    // Defaults give only the colour step, radius in pixels and threshold, both with three
    // decimals.
    EXPECT_EQ(op.get_caption(), QStringLiteral("Noise Elimination Color(3.000pix, 32.000)"));
    ASSERT_EQ(op.get_operations().size(), 1);
    EXPECT_EQ(op.get_operations()[0].get_name(), "nr-chromatic");
    // The colour threshold goes into the step as "sigma" and the radius as "radius".
    EXPECT_FLOAT_EQ(op.get_operations()[0].get_params().get_float("nr-chromatic.sigma"), 32.0f);
    EXPECT_FLOAT_EQ(op.get_operations()[0].get_params().get_float("nr-chromatic.radius"), 3.0f);

    // With brightness ticked too, the brightness step comes first and the captions join with "/".
    colour_click_check(brightness);
    op = dialog->makeOperation();
    EXPECT_EQ(op.get_caption(), QStringLiteral("Noise Elimination Brightness(3.000pix, "
                                               "1.000)/Noise Elimination Color(3.000pix, 32.000)"));
    ASSERT_EQ(op.get_operations().size(), 2);
    EXPECT_EQ(op.get_operations()[0].get_name(), "nr-brightness");
    EXPECT_EQ(op.get_operations()[1].get_name(), "nr-chromatic");
    const captionRoundTrip replay =
        check_caption_round_trip(op, *host->store()->current_image(), host.get(), 1e-5);
    EXPECT_TRUE(replay.ok) << replay.message.toStdString();

    // Both off: neutral, OK off and the Preview box unticked.
    colour_click_check(brightness);
    colour_click_check(color);
    EXPECT_TRUE(dialog->isNeutral());
    EXPECT_FALSE(dialog->ok()->isEnabled());
    EXPECT_FALSE(dialog->previewBox()->isChecked());
    EXPECT_FALSE(dialog->hasStatusMessage());
    // With both kinds off there are no steps at all.
    EXPECT_TRUE(dialog->makeOperation().get_operations().isEmpty());
    save_screenshot(dialog->frame(), QStringLiteral("noise_dialog_neutral"));
    // Default brings the defaults back even from there.
    emit dialog->presets()->presetDefault();
    EXPECT_TRUE(color->isChecked());
    EXPECT_FALSE(brightness->isChecked());
    EXPECT_FALSE(dialog->isNeutral());
    // Applying the default sends a preview request, the last one with code 2.
    EXPECT_EQ(host->previewRequests.last(), 2);
}

TEST_F(NoiseDialogTest, PreviewRunsOnTheToolAreaAndOkAfreshOnTheWholeImage) {
    auto* dialog = open<noiseEliminationDlg>();
    toolNoise* tool = host->noiseTool();
    // The tool's area is 100 x 100 at (30, 10) in the 160 x 120 image.
    const cQuad area = tool->area();
    ASSERT_EQ(area.width(), 100);
    ASSERT_EQ(area.height(), 100);
    ASSERT_EQ(area.x(), 30);
    ASSERT_EQ(area.y(), 10);
    // A press and release on the area: the tool asks for a preview.
    tool->press(QPoint(60, 50));
    tool->release();
    ASSERT_EQ(host->previewRequests, QList<int>{2});
    EXPECT_EQ(dialog->previewStatus(), operationBaseDlg::previewShown);
    EXPECT_TRUE(tool->previewVisible());
    // The preview is shown by the tool; the host's shown image stays the store's current one.
    EXPECT_EQ(host->shown(), host->store()->current_image());
    // The preview crops to the area first, then runs the filter on the crop; the preview
    // operation's type is expected to be 9.
    const QList<_operation_lib> steps = host->lastNoisePreview().get_operations();
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[0].get_name(), "crop");
    EXPECT_EQ(host->lastNoisePreview().get_type(), 9);

    zel::_config_params chromatic;
    chromatic.set_float("nr-chromatic.sigma", 32.0f);
    chromatic.set_float("nr-chromatic.radius", 3.0f);
    // The whole-image result, computed from source() before OK.
    const auto whole = run_library_steps(source(), {{"nr-chromatic", chromatic}});
    EXPECT_GT(max_plane_difference(source(), *whole), 1e-3);
    // The preview result has the area's size, since it was computed on the crop.
    const zel::image::_internal_image* preview = host->task().resultImage()->get_image();
    ASSERT_EQ(preview->get_width(), 100);
    ASSERT_EQ(preview->get_height(), 100);
    // Away from the area's edges by the filter's reach the two agree.
    const int reach = int(std::ceil(2.0 * 3.0 + 0.5));
    EXPECT_LE(max_plane_difference(*preview, *whole, reach, reach, 100 - reach, 100 - reach,
                                   area.x(), area.y()),
              1e-6);
    EXPECT_EQ(tool->preview().width(), 100);
    EXPECT_EQ(tool->preview().height(), 100);

    // OK runs afresh on the whole image.
    const int runs = host->runs;
    pressOk(dialog);
    // The preview covered only the area, so OK makes one new run, on the whole 160-wide image, and
    // hides the tool's preview.
    EXPECT_EQ(host->runs, runs + 1);
    EXPECT_EQ(host->okCalls, 1);
    EXPECT_FALSE(tool->previewVisible());
    EXPECT_EQ(host->store()->current_image()->get_image()->get_width(), 160);
    checkResult(whole, QStringLiteral("Noise Elimination Color(3.000pix, 32.000)"), 1e-6);
}

TEST_F(NoiseDialogTest, BothKindsRunBrightnessFirst) {
    auto* dialog = open<noiseEliminationDlg>();
    colour_click_check(colour_child<QCheckBox>(dialog, "checkBrightnessNoise"));
    // Brightness threshold typed as 4; both radii stay at 3 and colour at 32.
    colour_type_into(colour_child<QLineEdit>(dialog, "editThresholdBrightness"), QStringLiteral("4"));
    zel::_config_params brightness;
    brightness.set_float("nr-brightness.sigma", 4.0f);
    brightness.set_float("nr-brightness.radius", 3.0f);
    zel::_config_params chromatic;
    chromatic.set_float("nr-chromatic.sigma", 32.0f);
    chromatic.set_float("nr-chromatic.radius", 3.0f);
    // The library runs brightness before chromatic, the order the dialog's steps must have.
    const auto expected =
        run_library_steps(source(), {{"nr-brightness", brightness}, {"nr-chromatic", chromatic}});
    pressOk(dialog);
    checkResult(expected,
                QStringLiteral("Noise Elimination Brightness(3.000pix, 4.000)/Noise Elimination "
                               "Color(3.000pix, 32.000)"),
                1e-6);
}

TEST_F(NoiseDialogTest, EachButtonFiresOnceAndCancelStopsPreviews) {
    // What a form's setupUi adds: connections by name. They change nothing.
    QPointer<noiseEliminationDlg> dialog = new noiseEliminationDlg(host.get());
    QMetaObject::connectSlotsByName(dialog.data());
    host->showOperationDialog(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
    auto* radius = colour_child<QSlider>(dialog, "sliderRadiusColor");
    auto* edit = colour_child<QLineEdit>(dialog, "editRadiusColor");
    // Counts text changes, to show a slider move updates the edit exactly once even with the extra
    // by-name connections.
    QSignalSpy textChanges(edit, &QLineEdit::textChanged);
    radius->setFocus();
    QTest::keyClick(radius, Qt::Key_Right);
    EXPECT_EQ(textChanges.count(), 1);
    // One step right from position 4 gives 1 + 5/2 = 3.5, "3.50", and one preview request.
    EXPECT_EQ(edit->text(), QStringLiteral("3.50"));
    EXPECT_EQ(host->previewRequests, QList<int>{2});
    // Preview box: one request per click.
    colour_click_check(dialog->previewBox());
    EXPECT_EQ(host->previewRequests, (QList<int>{2, 1}));
    colour_click_check(dialog->previewBox());
    EXPECT_EQ(host->previewRequests, (QList<int>{2, 1, 3}));
    // Only the first request made a run; the two box clicks did not add one.
    EXPECT_EQ(host->runs, 1);
    // The main window's redraw asks for a new preview.
    emit host->updateImages();
    EXPECT_EQ(host->previewRequests, (QList<int>{2, 1, 3, 2}));

    // A refused cancel keeps the dialog, and its previews.
    host->refuseCancel = true;
    // The host refuses the first cancel and redraws during it.
    host->redrawOnCancel = true;
    click(dialog->cancel(), QPoint(10, 10));
    EXPECT_EQ(host->cancelCalls, 1);
    ASSERT_FALSE(dialog.isNull());
    // The redraw during the refused cancel adds no request, but the dialog stays and a later
    // redraw previews again.
    EXPECT_EQ(host->previewRequests.size(), 4);
    emit host->updateImages();
    EXPECT_EQ(host->previewRequests.size(), 5);
    // Cancel: the redraw during it and after it previews nothing.
    host->refuseCancel = false;
    const int runs = host->runs;
    // This cancel is accepted: neither the redraw during it nor the one after requests a preview
    // or runs, and the dialog is deleted without any OK.
    click(dialog->cancel(), QPoint(10, 10));
    EXPECT_EQ(host->cancelCalls, 2);
    emit host->updateImages();
    EXPECT_EQ(host->previewRequests.size(), 5);
    EXPECT_EQ(host->runs, runs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));
    EXPECT_EQ(host->okCalls, 0);

    // Escape cancels as well, and previews nothing on the way.
    QPointer<noiseEliminationDlg> second = open<noiseEliminationDlg>();
    // Waits until the window is active, so Escape reaches the dialog.
    ASSERT_TRUE(QTest::qWaitForWindowActive(second->window()));
    host->previewRequests.clear();
    QTest::keyClick(second->window(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 5000));
    EXPECT_TRUE(host->previewRequests.isEmpty());
    // Escape counts as the third cancel of the test.
    EXPECT_EQ(host->cancelCalls, 3);

    // OK once.
    QPointer<noiseEliminationDlg> third = new noiseEliminationDlg(host.get());
    QMetaObject::connectSlotsByName(third.data());
    host->showOperationDialog(third);
    pressOk(third.data());
    EXPECT_EQ(host->okCalls, 1);
    // The undo entry has the operation's name only, not the caption with values.
    EXPECT_EQ(host->undoEntries, QStringList{QStringLiteral("Noise Elimination")});
}

TEST_F(NoiseDialogTest, PresetsAndScreenshots) {
    auto* dialog = open<noiseEliminationDlg>();
    save_screenshot(dialog->frame(), QStringLiteral("noise_dialog_system"));
    EXPECT_EQ(dialog->frame()->size().isEmpty(), false);
    // The dialog is expected to open at 319 x 400.
    EXPECT_EQ(dialog->size(), QSize(319, 400));
    _preset_item preset(noiseEliminationOperation::kType);
    zel::_config_params p;
    // The two kinds are switched by the words "enable" and "disable"; radii and thresholds have
    // their own keys per kind.
    p.set("nr-brightness", L"enable");
    p.set("nr-chromatic", L"disable");
    p.set_float("radius_br", 2.0f);
    p.set_float("radius_chr", 4.5f);
    p.set_float("sigma_br", 8.0f);
    p.set_float("sigma_chr", 64.0f);
    preset.set_parameters(p);
    host->previewRequests.clear();
    emit dialog->presets()->presetApply(preset);
    EXPECT_TRUE(colour_child<QCheckBox>(dialog, "checkBrightnessNoise")->isChecked());
    EXPECT_FALSE(colour_child<QCheckBox>(dialog, "checkColorNoise")->isChecked());
    EXPECT_TRUE(colour_child<QSlider>(dialog, "sliderRadiusBrightness")->isEnabled());
    EXPECT_FALSE(colour_child<QSlider>(dialog, "sliderRadiusColor")->isEnabled());
    // Positions from the preset: radius 2 → 2, radius 4.5 → 7, brightness threshold 8 → 8, colour
    // threshold 64 → 10.
    EXPECT_EQ(colour_child<QSlider>(dialog, "sliderRadiusBrightness")->value(), 2);
    EXPECT_EQ(colour_child<QSlider>(dialog, "sliderRadiusColor")->value(), 7);
    EXPECT_EQ(colour_child<QSlider>(dialog, "sliderThresholdBrightness")->value(), 8);
    EXPECT_EQ(colour_child<QSlider>(dialog, "sliderThresholdColor")->value(), 10);
    EXPECT_EQ(colour_child<QLineEdit>(dialog, "editThresholdColor")->text(), QStringLiteral("64.00"));
    // Applying sends one preview request.
    EXPECT_EQ(host->previewRequests, QList<int>{2});
    // The colour kind is off, so only the brightness step is captioned.
    EXPECT_EQ(dialog->makeOperation().get_caption(),
              QStringLiteral("Noise Elimination Brightness(2.000pix, 8.000)"));

    _preset_item created(noiseEliminationOperation::kType);
    emit dialog->presets()->presetCreate(created);
    // presetCreate writes the two flags back as words, and the disabled kind's values too.
    EXPECT_EQ(created.parameters().get("nr-brightness"), L"enable");
    EXPECT_EQ(created.parameters().get("nr-chromatic"), L"disable");
    EXPECT_FLOAT_EQ(created.parameters().get_float("sigma_chr"), 64.0f);

    // A flag that is neither word stops the reading there.
    _preset_item odd(noiseEliminationOperation::kType);
    zel::_config_params q;
    // "disable" is read for brightness, then "maybe" stops the reading: colour stays off as
    // before, and the radius of 5 is never applied, leaving 2.
    q.set("nr-brightness", L"disable");
    q.set("nr-chromatic", L"maybe");
    q.set_float("radius_br", 5.0f);
    odd.set_parameters(q);
    emit dialog->presets()->presetApply(odd);
    EXPECT_FALSE(colour_child<QCheckBox>(dialog, "checkBrightnessNoise")->isChecked());
    EXPECT_FALSE(colour_child<QCheckBox>(dialog, "checkColorNoise")->isChecked());
    EXPECT_EQ(colour_child<QSlider>(dialog, "sliderRadiusBrightness")->value(), 2);

    dialogSystemView = false;
    // The custom-style dialog after the 150 ms wait used in the other custom screenshots.
    auto* custom = open<noiseEliminationDlg>();
    QTest::qWait(150);
    save_screenshot(custom->frame(), QStringLiteral("noise_dialog_custom"));
}

}  // namespace
