// test-display: xvfb
// The tint, saturation and noise elimination dialogs on the dialogs' test
// host (real processor, undo store and worker thread) with a colourful float
// scene, driven with mouse and key events under a private X server: OK's
// result against the library running the expected steps directly, the
// sliders' colour ramps and the swatch against the display converter's own
// renders, presets, captions replayed as recipe lines, undo and redo, and the
// history read back after a Qor save.
#include <QChar>
#include <QCheckBox>
#include <QGridLayout>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <zel/image/internal_image.h>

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
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        host = std::make_unique<operationHost>(QString::fromLatin1(info->name()),
                                               QString::fromStdString(app_test_root()));
        host->openImage(make_colour_scene(48, 32));
    }
    void TearDown() override {
        host.reset();
        dialogSystemView = true;
    }

    template <class Dialog>
    Dialog* open() {
        auto* dialog = new Dialog(host.get());
        host->showOperationDialog(dialog);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
        return dialog;
    }

    const zel::image::_internal_image& source() const { return *host->store()->current_image()->get_image(); }

    // OK through the button; the dialog closes once the host stored it.
    template <class Dialog>
    void pressOk(Dialog* dialog) {
        QPointer<Dialog> guard(dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->ok()->isEnabled(); }, 5000));
        click(dialog->ok(), QPoint(10, 10));
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    }

    // The result of the last OK against the library's run of `steps` on the
    // state before it, then undo and redo through the host, the caption
    // replayed as a recipe line and the history read back from a Qor file.
    void checkResult(const std::unique_ptr<zel::image::_internal_image>& expected, const QString& caption,
                     double tolerance) {
        const _historic_image* result = host->store()->current_image();
        ASSERT_NE(result, nullptr);
        EXPECT_LE(max_plane_difference(*result->get_image(), *expected), tolerance);
        EXPECT_EQ(host->getCurrentHistory(), QStringList{caption});
        const auto after = copy_image(*result->get_image());
        host->undo();
        EXPECT_EQ(host->store()->undo_count(), 1);
        host->redo();
        EXPECT_EQ(max_plane_difference(*host->store()->current_image()->get_image(), *after), 0.0);
        EXPECT_EQ(host->shown(), host->store()->current_image());
        QString error;
        const QStringList read = history_after_qor_save(*after, host->getCurrentHistory(),
                                                        app_test_root() + "/history-" +
                                                            std::to_string(reinterpret_cast<quintptr>(this)) + ".qor",
                                                        &error);
        EXPECT_EQ(read, QStringList{caption}) << error.toStdString();
    }

    std::unique_ptr<operationHost> host;
};

// The pixels of a grabbed colour slider against the converter's ramp of
// the slider's size, in the rows (horizontal) or columns (vertical) beside
// the groove, away from the handle.
void expect_ramp_shown(sliderColor* slider, const QImage& ramp) {
    const QImage shot = slider->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), ramp.size());
    ASSERT_EQ(slider->pixmap().toImage().convertToFormat(QImage::Format_RGB32), ramp);
    const bool horizontal = slider->orientation() == Qt::Horizontal;
    const int length = horizontal ? ramp.width() : ramp.height();
    const int handle = horizontal ? QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(),
                                                                     slider->value(), length)
                                  : length - QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(),
                                                                             slider->value(), length);
    int compared = 0;
    for (int i = 0; i < length; ++i) {
        if (std::abs(i - handle) < 16) continue;
        const QPoint p = horizontal ? QPoint(i, 0) : QPoint(0, i);
        EXPECT_EQ(shot.pixel(p), ramp.pixel(p)) << i;
        ++compared;
    }
    EXPECT_GT(compared, length / 2);
}

QImage converter_ramp(bool chroma, const QSize& size, float value, bool vertical, bool reversed) {
    _image_converter* converter = _zelinstance::get_instance()->get_image_converter();
    const auto orientation = vertical ? zel::utils::VERTICAL : zel::utils::HORIZONTAL;
    const auto bitmap = chroma ? converter->render_chroma_gradient(size.width(), size.height(), value, orientation, reversed)
                               : converter->render_hue_gradient(size.width(), size.height(), value, orientation, reversed);
    return qimage_from_display_bitmap(*bitmap);
}

void type_into(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// ---- Tint ----

TEST_F(ColourDialogTest, TintOpensWithItsDefaultsRampsAndSwatchAndPreviewsAtOnce) {
    tintDlg* dialog = open<tintDlg>();
    EXPECT_EQ(dialog->saturationSlider()->value(), 12);
    EXPECT_EQ(dialog->hueSlider()->value(), 28);
    EXPECT_EQ(dialog->saturationEdit()->text(), QStringLiteral("12"));
    EXPECT_EQ(dialog->hueEdit()->text(), QStringLiteral("28"));
    EXPECT_EQ(host->previewRequests, QList<int>{2});
    EXPECT_EQ(dialog->previewStatus(), operationBaseDlg::previewShown);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Tint"));

    expect_ramp_shown(dialog->saturationSlider(),
                      converter_ramp(true, dialog->saturationSlider()->size(), float(28 * M_PI / 180.0), false, false));
    expect_ramp_shown(dialog->hueSlider(), converter_ramp(false, dialog->hueSlider()->size(), 0.12f, false, false));
    dialog->makeOperation();
    const QColor swatch = _zelinstance::get_instance()->get_image_converter()->ef_to_color(dialog->e(), dialog->f());
    const QImage shot = dialog->swatch()->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(50, 50));
    EXPECT_EQ(shot.pixelColor(0, 0), swatch);
    EXPECT_EQ(shot.pixelColor(49, 49), swatch);
    EXPECT_NE(swatch, QColor(125, 125, 125));
    save_screenshot(dialog->frame(), QStringLiteral("tint_dialog_system"));
}

TEST_F(ColourDialogTest, TintCustomStyleScreenshot) {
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
    QTest::keyClick(dialog->saturationSlider(), Qt::Key_Home);
    EXPECT_EQ(dialog->saturationSlider()->value(), 0);
    EXPECT_EQ(dialog->saturationEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(host->previewRequests, (QList<int>{2, 2}));
    const _operation_ui op = dialog->makeOperation();
    EXPECT_EQ(dialog->e(), 0.0f);
    EXPECT_EQ(dialog->f(), 0.0f);
    const QString caption = QStringLiteral("Tint(0%, 28") + kDegree + QStringLiteral(")");
    EXPECT_EQ(op.get_caption(), caption);
    ASSERT_EQ(op.get_operations().size(), 1);
    EXPECT_EQ(op.get_operations()[0].get_name(), "toning");
    const captionRoundTrip replay = check_caption_round_trip(op, *host->store()->current_image(), host.get(), 0.0);
    EXPECT_TRUE(replay.ok) << replay.message.toStdString();

    zel::_config_params params;
    params.set_float("toning.e", 0.0f);
    params.set_float("toning.f", 0.0f);
    const auto expected = run_library_steps(source(), {{"toning", params}});
    const int runsBefore = host->runs;
    pressOk(dialog);
    EXPECT_EQ(host->runs, runsBefore);  // the shown preview is stored
    const zel::image::_internal_image* image = host->store()->current_image()->get_image();
    for (int y = 0; y < image->get_height(); ++y)
        for (int x = 0; x < image->get_width(); ++x) {
            ASSERT_EQ(image->get_channel_e()[y][x], 0.0f);
            ASSERT_EQ(image->get_channel_f()[y][x], 0.0f);
        }
    checkResult(expected, caption, 0.0);
}

TEST_F(ColourDialogTest, TintTypedSaturationMovesTheSliderAndRedrawsTheHueRamp) {
    tintDlg* dialog = open<tintDlg>();
    QSignalSpy moved(dialog->saturationSlider(), &QSlider::valueChanged);
    type_into(dialog->saturationEdit(), QStringLiteral("50"));
    EXPECT_EQ(dialog->saturationSlider()->value(), 50);
    EXPECT_EQ(dialog->saturation(), 50);
    EXPECT_EQ(dialog->saturationEdit()->text(), QStringLiteral("50"));
    // Typing hides the shown preview and asks for nothing new.
    EXPECT_EQ(host->previewRequests, (QList<int>{2, 1}));
    EXPECT_FALSE(dialog->previewBox()->isChecked());
    expect_ramp_shown(dialog->hueSlider(), converter_ramp(false, dialog->hueSlider()->size(), 0.5f, false, false));
    dialog->makeOperation();
    EXPECT_EQ(dialog->swatch()->color(),
              _zelinstance::get_instance()->get_image_converter()->ef_to_color(dialog->e(), dialog->f()));
    EXPECT_EQ(dialog->swatch()->grab().toImage().pixelColor(25, 25), dialog->swatch()->color());

    // The hue: typed, then OK computes afresh (the preview is stale).
    type_into(dialog->hueEdit(), QStringLiteral("200"));
    EXPECT_EQ(dialog->hueSlider()->value(), 200);
    expect_ramp_shown(dialog->saturationSlider(), converter_ramp(true, dialog->saturationSlider()->size(),
                                                                 float(200 * M_PI / 180.0), false, false));
    const _operation_ui op = dialog->makeOperation();
    zel::_config_params params;
    params.set_float("toning.e", dialog->e());
    params.set_float("toning.f", dialog->f());
    EXPECT_GT(std::hypot(dialog->e(), dialog->f()), 0.0f);
    const auto expected = run_library_steps(source(), {{"toning", params}});
    const int runsBefore = host->runs;
    pressOk(dialog);
    EXPECT_EQ(host->runs, runsBefore + 1);
    checkResult(expected, QStringLiteral("Tint(50%, 200") + kDegree + QStringLiteral(")"), 0.0);
}

TEST_F(ColourDialogTest, TintPresets) {
    tintDlg* dialog = open<tintDlg>();
    type_into(dialog->hueEdit(), QStringLiteral("100"));
    // Only "chroma": the hue stays; a preview follows whether or not the box
    // is ticked.
    _preset_item onlyChroma(tintOperation::kType);
    zel::_config_params p;
    p.set_int("chroma", 40);
    onlyChroma.set_parameters(p);
    host->previewRequests.clear();
    emit dialog->presets()->presetApply(onlyChroma);
    EXPECT_EQ(dialog->saturation(), 40);
    EXPECT_EQ(dialog->hue(), 100);
    EXPECT_EQ(dialog->saturationSlider()->value(), 40);
    EXPECT_EQ(dialog->saturationEdit()->text(), QStringLiteral("40"));
    EXPECT_EQ(dialog->hueSlider()->value(), 100);
    EXPECT_EQ(host->previewRequests, QList<int>{2});
    expect_ramp_shown(dialog->hueSlider(), converter_ramp(false, dialog->hueSlider()->size(), 0.4f, false, false));

    // A broken "chroma" stops the reading before "hue"; values out of range
    // are held to the sliders' ranges.
    _preset_item broken(tintOperation::kType);
    zel::_config_params q;
    q.set("chroma", L"nan");
    q.set_int("hue", 10);
    broken.set_parameters(q);
    emit dialog->presets()->presetApply(broken);
    EXPECT_EQ(dialog->saturation(), 40);
    EXPECT_EQ(dialog->hue(), 100);
    _preset_item wide(tintOperation::kType);
    zel::_config_params r;
    r.set_float("chroma", 250.7f);
    r.set_float("hue", 33.9f);
    wide.set_parameters(r);
    emit dialog->presets()->presetApply(wide);
    EXPECT_EQ(dialog->saturation(), 100);
    EXPECT_EQ(dialog->hue(), 33);
    EXPECT_TRUE(dialog->saturationEdit()->isInputValid());

    _preset_item created(tintOperation::kType);
    emit dialog->presets()->presetCreate(created);
    EXPECT_EQ(created.parameters().get_int("chroma"), 100);
    EXPECT_EQ(created.parameters().get_int("hue"), 33);

    emit dialog->presets()->presetDefault();
    EXPECT_EQ(dialog->saturationSlider()->value(), 12);
    EXPECT_EQ(dialog->hueSlider()->value(), 28);
    EXPECT_EQ(dialog->hueEdit()->text(), QStringLiteral("28"));
}


// ---- Saturation ----

// The six gain sliders' positions, red to magenta.
std::vector<int> gain_positions(saturationDlg* dialog) {
    std::vector<int> out;
    for (int i = 0; i < saturationOperation::kSectors; ++i) out.push_back(dialog->gainSlider(i)->sliderPosition());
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
    EXPECT_EQ(gain_positions(dialog), std::vector<int>(6, 100));
    EXPECT_TRUE(host->previewRequests.isEmpty());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Saturation"));
    // Red to 80 with the keyboard (two page steps of 10).
    dialog->gainSlider(0)->setFocus();
    QTest::keyClick(dialog->gainSlider(0), Qt::Key_PageDown);
    QTest::keyClick(dialog->gainSlider(0), Qt::Key_PageDown);
    ASSERT_EQ(dialog->gainSlider(0)->sliderPosition(), 80);
    EXPECT_EQ(dialog->gainLabel(0)->text(), QString::number(std::pow(5.0, -0.2), 'f', 2));

    dialog->saturationSlider()->setFocus();
    setSliderValueUntracked(dialog->saturationSlider(), 150);
    EXPECT_EQ(gain_positions(dialog), (std::vector<int>{130, 150, 150, 150, 150, 150}));
    EXPECT_EQ(dialog->saturationEdit()->text(), QStringLiteral("2.24"));
    EXPECT_EQ(dialog->saturationSlider()->value(), 150);
    setSliderValueUntracked(dialog->saturationSlider(), 200);
    EXPECT_EQ(gain_positions(dialog), (std::vector<int>{180, 200, 200, 200, 200, 200}));
    EXPECT_EQ(dialog->saturationEdit()->text(), QStringLiteral("5.00"));
    EXPECT_EQ(dialog->gainLabel(1)->text(), QStringLiteral("5.00"));
    // Back down: the offset that the end took is gone.
    setSliderValueUntracked(dialog->saturationSlider(), 100);
    EXPECT_EQ(gain_positions(dialog), (std::vector<int>{80, 100, 100, 100, 100, 100}));

    // Typed 2: the global slider at 143, the six moved by the difference.
    type_into(dialog->saturationEdit(), QStringLiteral("2"));
    EXPECT_EQ(dialog->saturationSlider()->value(), 143);
    EXPECT_EQ(gain_positions(dialog), (std::vector<int>{123, 143, 143, 143, 143, 143}));
    // An empty edit and "0" have no logarithm: nothing moves, the input is
    // refused.
    for (const QString& text : {QString(), QStringLiteral("0")}) {
        type_into(dialog->saturationEdit(), text);
        if (text.isEmpty()) QTest::keyClick(dialog->saturationEdit(), Qt::Key_Backspace);
        EXPECT_EQ(dialog->saturationSlider()->value(), 143) << text.toStdString();
        EXPECT_EQ(gain_positions(dialog), (std::vector<int>{123, 143, 143, 143, 143, 143}));
        EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Incorrect input"));
    }
    type_into(dialog->saturationEdit(), QStringLiteral("1"));
    EXPECT_EQ(gain_positions(dialog), (std::vector<int>{80, 100, 100, 100, 100, 100}));
    EXPECT_FALSE(dialog->hasStatusMessage());

    // A double click on the global handle puts everything back to 1.
    setSliderValueUntracked(dialog->saturationSlider(), 120);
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
    EXPECT_EQ(dialog->saturationSlider()->value(), 100);
    EXPECT_EQ(dialog->saturationEdit()->text(), QStringLiteral("1.00"));
    EXPECT_EQ(gain_positions(dialog), std::vector<int>(6, 100));
    EXPECT_EQ(dialog->gainLabel(0)->text(), QStringLiteral("1.00"));
}

TEST_F(ColourDialogTest, SaturationNeutralityCaptionAndResult) {
    saturationDlg* dialog = open<saturationDlg>();
    const QString defaults = QStringLiteral("Saturation(1.000, 1.000, 1.000, 1.000, 1.000, 1.000)/Hue(0") + kDegree +
                             QStringLiteral(")");
    EXPECT_EQ(dialog->makeOperation().get_caption(), defaults);
    EXPECT_TRUE(dialog->isNeutral());
    EXPECT_FALSE(dialog->ok()->isEnabled());
    // The global slider alone: all six move, so the dialog is not neutral;
    // back at 100 with only the global edit changed it is.
    setSliderValueUntracked(dialog->saturationSlider(), 130);
    EXPECT_FALSE(dialog->isNeutral());
    for (int i = 0; i < saturationOperation::kSectors; ++i) setSliderValueUntracked(dialog->gainSlider(i), 100);
    EXPECT_NE(dialog->saturationSlider()->value(), 100);
    EXPECT_TRUE(dialog->isNeutral());

    // Blue up and the hue turned: the release previews, OK stores it.
    dialog->gainSlider(4)->setFocus();
    QTest::keyClick(dialog->gainSlider(4), Qt::Key_PageUp);
    EXPECT_EQ(host->previewRequests, QList<int>{2});
    type_into(dialog->hueEdit(), QStringLiteral("-45"));
    EXPECT_EQ(dialog->hueSlider()->value(), -45);
    const _operation_ui op = dialog->makeOperation();
    ASSERT_EQ(op.get_operations().size(), 2);
    EXPECT_EQ(op.get_operations()[0].get_name(), "color-equalizer");
    EXPECT_EQ(op.get_operations()[1].get_name(), "hue");
    const float blue = float(std::pow(5.0, 0.1));
    const QString caption = QStringLiteral("Saturation(1.000, 1.000, 1.000, 1.000, %1, 1.000)/Hue(-45").arg(blue, 0, 'f', 3) +
                            kDegree + QStringLiteral(")");
    EXPECT_EQ(op.get_caption(), caption);
    const captionRoundTrip replay = check_caption_round_trip(op, *host->store()->current_image(), host.get(), 2e-3);
    EXPECT_TRUE(replay.ok) << replay.message.toStdString();

    zel::_config_params gains;
    for (int i = 0; i < 6; ++i) gains.set_float("color-equalizer.gain" + std::to_string(i), i == 4 ? blue : 1.0f);
    zel::_config_params hue;
    hue.set_int("hue.angle", -45);
    const auto expected = run_library_steps(source(), {{"color-equalizer", gains}, {"hue", hue}});
    EXPECT_GT(max_plane_difference(source(), *expected), 0.01);
    pressOk(dialog);
    checkResult(expected, caption, 0.0);
}

TEST_F(ColourDialogTest, SaturationRampsPresetsAndScreenshots) {
    saturationDlg* dialog = open<saturationDlg>();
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
    EXPECT_EQ(gain_positions(dialog), (std::vector<int>{143, 57, 100, 168, 0, 200}));
    EXPECT_EQ(dialog->hueEdit()->text(), QStringLiteral("30"));
    EXPECT_EQ(dialog->hueSlider()->value(), 30);
    EXPECT_EQ(dialog->gainLabel(0)->text(), QString::number(std::pow(5.0, 0.43), 'f', 2));
    // Moving the global slider afterwards shifts from its own last place.
    setSliderValueUntracked(dialog->saturationSlider(), 130);
    EXPECT_EQ(gain_positions(dialog), (std::vector<int>{153, 67, 110, 178, 10, 200}));

    _preset_item created(saturationOperation::kType);
    emit dialog->presets()->presetCreate(created);
    EXPECT_FLOAT_EQ(created.parameters().get_float("gain0"), float(std::pow(5.0, 0.53)));
    EXPECT_FLOAT_EQ(created.parameters().get_float("angle"), 30.0f);

    emit dialog->presets()->presetDefault();
    EXPECT_EQ(gain_positions(dialog), std::vector<int>(6, 100));
    EXPECT_EQ(dialog->saturationSlider()->value(), 100);
    EXPECT_EQ(dialog->hueSlider()->value(), 0);
    EXPECT_TRUE(dialog->isNeutral());

    dialogSystemView = false;
    saturationDlg* custom = open<saturationDlg>();
    setSliderValueUntracked(custom->saturationSlider(), 140);
    QTest::qWait(150);
    save_screenshot(custom->frame(), QStringLiteral("saturation_dialog_custom"));
}

}  // namespace
