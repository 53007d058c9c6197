// test-display: xvfb
// The tone dialogs on the dialogs' test host (real processor, undo store and
// worker thread) under a private X server, on a 600 x 400 scene made here:
// Brightness/Contrast's steps from tables, OK equal to the library running
// the expected steps, the local-contrast link, the pipettes, harmless empty
// edits, presets, caption replays, undo and redo, screenshots in both styles;
// Shadow/Highlight (minimum midtone, snapping, pipette, quality presets),
// Veiling Glare (base point, signed amount, caption replay) and Sharpness
// (pixel radius stops); the four applied in turn, undone, redone, saved as
// Qor and opened again with their captions in the operations history.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <QDoubleValidator>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_history.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include "app/task_test_support.h"
#include "app/ui/chrome_test_support.h"
#include "app/ui/gui_test_support.h"
#include "app/ui/support/caption_round_trip.h"
#include "app/ui/support/operation_host.h"
#include "core/historic_image.h"
#include "core/preset_item.h"
#include "core/recipe_file.h"
#include "core/recipe_operations.h"
#include "core/recipe_translation.h"
#include "core/zelinstance.h"
#include "helpers/image/operations_history.h"
#include "helpers/image/power.h"
#include "task/image_tasks.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/operations/brightness_contrast_dlg.h"
#include "ui/operations/shadow_highlight_dlg.h"
#include "ui/operations/sharpness_dlg.h"
#include "ui/operations/veiling_glare_dlg.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/slider_dblclk.h"

namespace {

using chrome_test::click;

// 600 x 400: a brightness ramp with a fine texture (local contrast has
// something to work on), a black square at the top left and a bright square
// at the bottom right.
std::unique_ptr<_historic_image> tone_make_scene(int width = 600, int height = 400, float b0 = 0.2f) {
    // Builds the scene as a library image first, then turns it into the app's historic state. The
    // third argument of the meta is the B0 that the shadow/highlight tests vary.
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, b0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Worked value: at x = 300, y = 0 the ramp gives 0.05 + 0.6 * 0.5 = 0.35, and the
            // texture term (100 + 0) % 4 = 0 adds nothing, so B = 0.35. Elsewhere the texture adds
            // 0, 0.05, 0.1 or 0.15.
            float B = 0.05f + 0.6f * float(x) / float(width) + 0.05f * float((x / 3 + y / 5) % 4);
            // Later assignments override earlier ones. The areas are a black 20 x 20 square at the
            // top left, a square of 1000 over the last 60 columns and rows, and a patch of 2.0 at
            // x 100 to 159 in the bottom rows. The pipette tests click (5,5), (570,370) and
            // (130,370) to land in these three areas.
            if (x < 20 && y < 20) B = 0.0f;
            if (x >= width - 60 && y >= height - 60) B = 1000.0f;
            if (x >= 100 && x < 160 && y >= height - 60) B = 2.0f;
            image->get_channel_B()[y][x] = B;
            // Small signed patterns in e and f let the difference check see changes to those
            // planes too. In C++ (x - y) % 20 is negative when x < y, so e reaches down to -0.038.
            image->get_channel_e()[y][x] = 0.002f * float((x - y) % 20);
            image->get_channel_f()[y][x] = -0.001f * float((x + 2 * y) % 20);
        }
    zel::_task_controller_dummy none;
    return _historic_image::from_working_image(*image, none);
}

// The library's own run of the steps on a copy of the state's image.
std::unique_ptr<zel::image::_internal_image> tone_library_run(const _historic_image* state,
                                                         const std::vector<_operation_lib>& steps) {
    // Copies each plane into a fresh image of the same size and B0, so the steps never touch the
    // state's own image. With no steps the result is a plain copy, which the tests use as a
    // snapshot.
    const zel::image::_internal_image* source = state->get_image();
    auto image = std::make_unique<zel::image::_internal_image>(std::make_unique<zel::image::_internal_image_meta>(
        source->get_width(), source->get_height(), source->get_B0()));
    for (int y = 0; y < source->get_height(); ++y)
        for (int x = 0; x < source->get_width(); ++x) {
            image->get_channel_B()[y][x] = source->get_channel_B()[y][x];
            image->get_channel_e()[y][x] = source->get_channel_e()[y][x];
            image->get_channel_f()[y][x] = source->get_channel_f()[y][x];
        }
    zel::_task_controller_dummy none;
    // The steps run in order through the library's transform driver, by the same name and
    // parameters the dialogs put into their operations. A match therefore means the dialog built
    // the right steps, not merely that its own arithmetic agrees with itself.
    for (const _operation_lib& step : steps)
        _zelinstance::get_instance()->get_transform_driver()->run(step.get_name(), image.get(), step.get_params(),
                                                                  &none);
    return image;
}

// The largest difference of the three planes; -1 when the sizes differ.
double tone_max_difference(const zel::image::_internal_image* a, const zel::image::_internal_image* b) {
    // A size mismatch is reported as -1.
    if (a->get_width() != b->get_width() || a->get_height() != b->get_height()) return -1.0;
    double worst = 0.0;
    for (int y = 0; y < a->get_height(); ++y)
        for (int x = 0; x < a->get_width(); ++x) {
            // The result is the largest absolute difference found in any of the three planes at
            // any pixel.
            worst = std::max(worst, double(std::abs(a->get_channel_B()[y][x] - b->get_channel_B()[y][x])));
            worst = std::max(worst, double(std::abs(a->get_channel_e()[y][x] - b->get_channel_e()[y][x])));
            worst = std::max(worst, double(std::abs(a->get_channel_f()[y][x] - b->get_channel_f()[y][x])));
        }
    return worst;
}

// Builds float parameters from name/value pairs, so expected steps can be written inline.
zel::_config_params params(const std::vector<std::pair<std::string, float>>& values) {
    zel::_config_params p;
    for (const auto& [key, value] : values) p.set_float(key, value);
    return p;
}

// The three steps the dialog must build.
std::vector<_operation_lib> brightness_contrast_steps(float ev, float contrast, float local, float radius,
                                                      bool halo, float mask = 0, float grid = 0) {
    // Always builds three steps in this order: brightness, contrast, then one kind of local
    // contrast. With halo the step is named 3local-contrast and carries a mask threshold and a
    // grid radius; without it the plain step carries only gamma and radius, and mask and grid are
    // ignored.
    std::vector<_operation_lib> steps;
    steps.emplace_back("brightness", params({{"brightness.EV", ev}}));
    // The contrast step carries a fixed Binvariant beside its gamma, and it is compared like any
    // other parameter.
    steps.emplace_back("contrast", params({{"contrast.gamma", contrast}, {"contrast.Binvariant", 0.25494695f}}));
    if (halo)
        steps.emplace_back("3local-contrast", params({{"3local-contrast.gamma", local},
                                                      {"3local-contrast.radius", radius},
                                                      {"3local-contrast.maskthreshold", mask},
                                                      {"3local-contrast.gridradius", grid}}));
    else
        steps.emplace_back("local-contrast",
                           params({{"local-contrast.gamma", local}, {"local-contrast.radius", radius}}));
    return steps;
}

// Steps compared by name and parameters (floats to a relative 1e-6).
std::string steps_differ(const QList<_operation_lib>& got, const std::vector<_operation_lib>& want) {
    // Returns an empty string when the steps match, so gtest prints the reason whenever a test
    // compares the result with "". The checks run in order: step count, step names, parameter
    // count, then each expected key and value.
    if (size_t(got.size()) != want.size()) return "step count " + std::to_string(got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        if (got[int(i)].get_name() != want[i].get_name()) return "step " + got[int(i)].get_name();
        const zel::_config_params g = got[int(i)].get_params();
        const zel::_config_params w = want[i].get_params();
        if (g.size() != w.size()) return want[i].get_name() + ": parameter count";
        for (const auto& [key, value] : w) {
            if (!g.has_float(key)) return "missing " + key;
            const double a = g.get_float(key), b = w.get_float(key);
            // The tolerance is relative with a floor of 1. An expected 0.25 allows 1e-6, an
            // expected 19 allows 1.9e-5.
            if (std::abs(a - b) > 1e-6 * std::max(1.0, std::abs(b)))
                return key + " = " + std::to_string(a) + ", expected " + std::to_string(b);
        }
    }
    return {};
}

class ToneDialogTest : public ::testing::Test {
protected:
    // The library is started before the host is built. The host is named after the running test
    // and rooted in the test folder, and every test begins on the 600 x 400 scene.
    void SetUp() override {
        start_library_for_tests();
        dialogSystemView = true;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        host = std::make_unique<operationHost>(QString::fromLatin1(info->name()),
                                               QString::fromStdString(app_test_root()));
        host->openImage(tone_make_scene());
    }
    void TearDown() override {
        // The host is destroyed before the flag is reset, so its dialogs go down under the look
        // they were opened in.
        host.reset();
        dialogSystemView = true;
    }

    template <class Dialog>
    Dialog* open() {
        // The dialog is built on the host and shown through it, as the app shows operation
        // dialogs. Waiting until its window is exposed lets the first click land.
        auto* dialog = new Dialog(host.get());
        host->showOperationDialog(dialog);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
        return dialog;
    }

    // Replaces the edit's text as the user does.
    static void type(QLineEdit* edit, const QString& text) {
        // Focus and select-all come first, so the typed keys replace the whole text. For an empty
        // text, Delete clears the selection, because keyClicks with an empty string sends no key.
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }

    static QPoint groove_point(QSlider* slider, int position) {
        const int span = slider->maximum() - slider->minimum();
        // Maps a slider value to a point on the groove, 4 pixels in from each end, using integer
        // division. For example, width 208, range 0 to 100 and position 25 give x = 4 + 200 * 25 /
        // 100 = 54.
        const int x = 4 + (slider->width() - 8) * (position - slider->minimum()) / span;
        return QPoint(x, slider->height() / 2);
    }

    std::unique_ptr<operationHost> host;
};

// ---- Brightness/Contrast ---------------------------------------------------

struct bcControls {
    // The controls of the open dialog, looked up by object name after each open. They are valid
    // only while that dialog exists.
    QLineEdit *ev, *contrast, *local, *radius;
    sliderDblclk *evSlider, *contrastSlider, *localSlider, *radiusSlider, *quality;
    QCheckBox *keep, *halo;
    QToolButton *bright, *gray;
    QLabel* pipette;
};

class BrightnessContrastTest : public ToneDialogTest {
protected:
    brightnessContrastDlg* openBc() {
        brightnessContrastDlg* d = open<brightnessContrastDlg>();
        // Aggregate initialisation, so the order of the lookups must follow the order of the
        // struct's fields.
        c = {named_child<QLineEdit>(d, "editBrightness"),     named_child<QLineEdit>(d, "editContrast"),
             named_child<QLineEdit>(d, "editLocalContrast"),  named_child<QLineEdit>(d, "editRadius"),
             named_child<sliderDblclk>(d, "sliderBrightness"), named_child<sliderDblclk>(d, "sliderContrast"),
             named_child<sliderDblclk>(d, "sliderLocalContrast"), named_child<sliderDblclk>(d, "sliderRadius"),
             named_child<sliderDblclk>(d, "sliderQuality"),   named_child<QCheckBox>(d, "checkKeepLocalContrast"),
             named_child<QCheckBox>(d, "checkReduceHalo"),    named_child<QToolButton>(d, "brightPipetteButton"),
             named_child<QToolButton>(d, "grayPipetteButton"), named_child<QLabel>(d, "pipetteLabel")};
        return d;
    }
    QPushButton* okButton(brightnessContrastDlg* d) { return named_child<QPushButton>(d, "okButton"); }
    bcControls c{};
};

TEST_F(BrightnessContrastTest, DefaultsAndCaption) {
    brightnessContrastDlg* d = openBc();
    EXPECT_EQ(c.ev->text(), "0.00");
    EXPECT_EQ(c.contrast->text(), "1.00");
    EXPECT_EQ(c.local->text(), "1.00");
    EXPECT_EQ(c.radius->text(), "2.50");
    // At 0 EV the brightness slider sits at 30. The tests match six positions per EV, capped at
    // 60: 0.5 EV gives 33, and 10 EV gives the end, 60.
    EXPECT_EQ(c.evSlider->value(), 30);
    EXPECT_EQ(c.contrastSlider->value(), 60);
    EXPECT_EQ(c.radiusSlider->value(), 7);
    EXPECT_EQ(c.quality->value(), 1);
    EXPECT_TRUE(c.keep->isChecked());
    EXPECT_FALSE(c.halo->isChecked());
    EXPECT_EQ(c.pipette->text(), "0 EV");
    EXPECT_TRUE(d->isNeutral());
    const _operation_ui op = d->makeOperation();
    // The caption shows every value to three decimals, and the radius as a percentage followed by
    // the quality.
    EXPECT_EQ(op.get_caption(), "Brightness(0.000EV)/Contrast(1.000)/Local Contrast(1.000, 2.500%, 1)");
    EXPECT_EQ(op.get_type(), 6);
    // All three steps also when they change nothing; 2.5 % of 400 pixels.
    EXPECT_EQ(steps_differ(op.get_operations(), brightness_contrast_steps(0, 1, 1, 9, false)), "");
}

TEST_F(BrightnessContrastTest, StepsFromTables) {
    // A larger state replaces the scene, so the radius percentages resolve against 1000 x 800.
    host->openImage(make_test_state(1000, 800));
    brightnessContrastDlg* d = openBc();
    // The link is cut first, so the local gamma typed in each row stays as typed instead of
    // following the contrast.
    c.keep->setChecked(false);
    struct row {
        const char* label;
        QString radius, local;
        bool halo;
        int quality;
        std::vector<_operation_lib> steps;
        const char* caption;
    };
    const std::vector<row> rows = {
        {"0.5 % on 1000 x 800", "0.5", "1.5", false, 1, brightness_contrast_steps(0, 1, 1.5f, 3, false),
         "Brightness(0.000EV)/Contrast(1.000)/Local Contrast(1.500, 0.500%, 1)"},
        {"with halo reduction at least 10", "0.5", "1.5", true, 1,
         brightness_contrast_steps(0, 1, 1.5f, 10, true, 1, 5),
         "Brightness(0.000EV)/Contrast(1.000)/Local Contrast 2(1.500, 0.500%, 1)"},
        {"quality 2, L = 3", "2.5", "3", true, 2, brightness_contrast_steps(0, 1, 3, 19, true, 0.1f, 7), nullptr},
        {"quality 2, L = 1.5", "2.5", "1.5", true, 2, brightness_contrast_steps(0, 1, 1.5f, 19, true, 0.2f, 7),
         nullptr},
        {"quality 3, L = 2", "2.5", "2", true, 3,
         brightness_contrast_steps(0, 1, 2, 19, true, float(double(0.1f) / 2.75), 10), nullptr},
        {"quality 3, L = 1.5", "2.5", "1.5", true, 3, brightness_contrast_steps(0, 1, 1.5f, 19, true, 0.1f, 10),
         nullptr},
    };
    // The rows build on each other: what one row sets carries into the next. The halo box is
    // clicked only when its state must change, since each click toggles it.
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        type(c.radius, r.radius);
        type(c.local, r.local);
        if (c.halo->isChecked() != r.halo) click(c.halo, QPoint(6, c.halo->height() / 2));
        // The quality is set by clicking its groove. The ASSERT stops the test if the click landed
        // on another position, since every expectation of the row would then be off.
        click(c.quality, groove_point(c.quality, r.quality));
        ASSERT_EQ(c.quality->value(), r.quality);
        const _operation_ui op = d->makeOperation();
        EXPECT_EQ(steps_differ(op.get_operations(), r.steps), "");
        if (r.caption) {
            EXPECT_EQ(op.get_caption(), QString::fromLatin1(r.caption));
        }
    }
    // The last row leaves quality at 3, whose tooltip names the slow end.
    EXPECT_EQ(c.quality->toolTip(), "Quality (slow)");
}

TEST_F(BrightnessContrastTest, OkEqualsTheLibraryAndUndoRedo) {
    brightnessContrastDlg* d = openBc();
    const _historic_image* source = host->store()->current_image();
    // Keeps the first row of B, 600 values, to compare exactly after undo.
    const std::vector<float> before(source->get_image()->get_channel_B()[0],
                                    source->get_image()->get_channel_B()[0] + 600);
    type(c.ev, "0.5");
    EXPECT_EQ(c.evSlider->value(), 33);
    type(c.contrast, "1.5");
    EXPECT_EQ(c.local->text(), "0.67");  // kept: 1 / 1.5
    click(c.halo, QPoint(6, c.halo->height() / 2));
    click(c.quality, groove_point(c.quality, 2));
    // The expected image is computed before OK, from the same source state, with 0.67, the rounded
    // local value the edit shows. Halo at quality 2 with local 0.67 gives mask 0.2 and grid 7, the
    // same values as the table row quality 2, L = 1.5.
    const auto expected =
        tone_library_run(source, brightness_contrast_steps(0.5f, 1.5f, 0.67f, 10, true, 0.2f, 7));
    // OK is enabled by a check that runs later, so the test waits for it, up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return okButton(d)->isEnabled(); }, 5000));
    // The guard turns null once the dialog is deleted, which is how the test sees that OK closed
    // it.
    QPointer<brightnessContrastDlg> guard(d);
    click(okButton(d), QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    const QString caption = "Brightness(0.500EV)/Contrast(1.500)/Local Contrast 2(0.670, 2.500%, 2)";
    EXPECT_EQ(host->getCurrentHistory(), QStringList{caption});
    // The undo list names the dialog, while the history holds the full caption.
    EXPECT_EQ(host->undoEntries, QStringList{"Brightness/Contrast"});
    const _historic_image* result = host->store()->current_image();
    EXPECT_LE(tone_max_difference(result->get_image(), expected.get()), 1e-6);

    // Undo must give back the exact original values, not values merely close to them.
    host->undo();
    EXPECT_EQ(host->getCurrentHistory(), QStringList{});
    const zel::image::_internal_image* undone = host->store()->current_image()->get_image();
    EXPECT_EQ(std::vector<float>(undone->get_channel_B()[0], undone->get_channel_B()[0] + 600), before);
    host->redo();
    EXPECT_EQ(host->getCurrentHistory(), QStringList{caption});
    EXPECT_LE(tone_max_difference(host->store()->current_image()->get_image(), expected.get()), 1e-6);
}

TEST_F(BrightnessContrastTest, KeepLocalContrastLink) {
    brightnessContrastDlg* d = openBc();
    type(c.contrast, "2");
    // With the link on, local follows 1 / contrast: 1 / 2 = 0.50.
    EXPECT_EQ(c.local->text(), "0.50");
    EXPECT_DOUBLE_EQ(d->localContrast(), 0.5);
    EXPECT_EQ(c.contrastSlider->value(), 97);  // 60 log3(2) + 60
    // Pressing the local slider cuts the link.
    QTest::mousePress(c.localSlider, Qt::LeftButton, {}, groove_point(c.localSlider, 80));
    QTest::mouseRelease(c.localSlider, Qt::LeftButton, {}, groove_point(c.localSlider, 80));
    EXPECT_FALSE(c.keep->isChecked());
    EXPECT_FALSE(d->keepsLocalContrast());
    type(c.contrast, "3");
    // With the link cut, 3 no longer pulls local to 1 / 3.
    EXPECT_NE(c.local->text(), "0.33");
    // Ticking again links, typing into the local edit unticks.
    click(c.keep, QPoint(6, c.keep->height() / 2));
    // Ticking the box again recomputes local from the current contrast of 3, giving 0.33.
    EXPECT_EQ(c.local->text(), "0.33");
    type(c.local, "1.2");
    EXPECT_FALSE(c.keep->isChecked());
    EXPECT_DOUBLE_EQ(d->localContrast(), 1.2);
    // Typing 10 EV is valid and puts the slider at its end.
    type(c.ev, "10");
    EXPECT_EQ(c.evSlider->value(), 60);
    EXPECT_TRUE(d->isInputValid());
}

TEST_F(BrightnessContrastTest, EmptyAndZeroEditsAreHarmless) {
    brightnessContrastDlg* d = openBc();
    // An empty edit reads as 0; a power of 0 has no slider position, the
    // slider stays where it was.
    type(c.contrast, "2");
    type(c.local, "1.5");
    const int contrastAt = c.contrastSlider->value(), localAt = c.localSlider->value();
    for (QLineEdit* edit : {c.ev, c.contrast, c.local, c.radius})
        for (const char* text : {"", "0"}) {
            SCOPED_TRACE(edit->objectName().toStdString() + " \"" + text + "\"");
            type(edit, QString::fromLatin1(text));
            // A brightness of 0 EV is valid, so only the other three edits must turn the input
            // invalid.
            if (edit != c.ev) {
                EXPECT_FALSE(d->isInputValid());
            }
            EXPECT_EQ(c.contrastSlider->value(), contrastAt);
            EXPECT_EQ(c.localSlider->value(), localAt);
            if (edit == c.ev) {
                // An empty or zero EV edit puts the brightness slider at its 0 EV position, 30.
                EXPECT_EQ(c.evSlider->value(), 30);
            }
            if (edit == c.radius) {
                EXPECT_EQ(c.radiusSlider->value(), 0);
            }
            // A valid value is restored before the next text, so each case starts from valid
            // input.
            type(edit, edit == c.contrast ? "2" : edit == c.local ? "1.5" : "1");
            EXPECT_TRUE(d->isInputValid());
        }
    // Contrast 0 with the link on: the local edit is left empty, no crash.
    click(c.keep, QPoint(6, c.keep->height() / 2));
    // The loop's typing into the local edit may have unticked the box. This second click runs only
    // if the first left it unticked, so the link is on either way.
    if (!c.keep->isChecked()) click(c.keep, QPoint(6, c.keep->height() / 2));
    type(c.contrast, "0");
    EXPECT_EQ(c.local->text(), "");
    EXPECT_FALSE(d->isInputValid());
    // Zero contrast makes the input invalid, and the OK check then disables the button.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !okButton(d)->isEnabled(); }, 5000));
}

TEST_F(BrightnessContrastTest, Pipettes) {
    brightnessContrastDlg* d = openBc();
    // Records every emission of setCurrentPipetteTool in order, with the tool as an integer.
    QList<QPair<int, bool>> tools;
    QObject::connect(d, &operationBaseDlg::setCurrentPipetteTool,
                     [&](enumToolType tool, bool on) { tools.append({int(tool), on}); });
    click(c.gray, QPoint(5, 5));
    EXPECT_EQ(d->pipette(), 1);
    click(c.bright, QPoint(5, 5));
    EXPECT_EQ(d->pipette(), 2);
    EXPECT_FALSE(c.gray->isChecked());
    // Choosing the bright pipette unchecks the grey one without a separate off signal, so only two
    // emissions arrive.
    EXPECT_EQ(tools, (QList<QPair<int, bool>>{{4, true}, {3, true}}));

    // The bright point: the brightest pixel around the click becomes white.
    const float W = _zelinstance::get_instance()->display_white_brightness();
    const int radius = d->pixelRadius();
    _pipette_statistics s{};
    // Samples a window around (300,200) with the dialog's own pixel radius. The bright pipette
    // maps the maximum there to white: ev = log2(W / max).
    _zelinstance::sample_image_window(300, 200, radius, *host->store()->current_image()->get_image(), s);
    const float ev = std::log2(W / s.max_B);
    d->setPipettePoint(QPoint(300, 200));
    EXPECT_EQ(c.pipette->text(), QStringLiteral("%1 EV").arg(double(ev), 0, 'f', 2));
    // The dialog keeps the value rounded to two decimals, as the edit shows it.
    EXPECT_DOUBLE_EQ(d->brightnessEv(), QString::number(double(ev), 'f', 2).toDouble());
    EXPECT_EQ(c.ev->text(), QString::number(double(ev), 'f', 2));
    EXPECT_FALSE(d->isNeutral());

    // The grey point on black: no finite EV, nothing changes.
    click(c.gray, QPoint(5, 5));
    const double kept = d->brightnessEv();
    // At (5,5) the whole window is black, so log2 of the mean over white is not finite.
    d->setPipettePoint(QPoint(5, 5));
    EXPECT_EQ(c.pipette->text(), "N/A");
    EXPECT_DOUBLE_EQ(d->brightnessEv(), kept);
    // Back to neutral values: the shown pipette result still counts.
    type(c.ev, "0");
    EXPECT_FALSE(d->isNeutral());
    // presetDefault also clears the shown pipette result and the pipette mode.
    d->presetDefault();
    EXPECT_TRUE(d->isNeutral());
    EXPECT_FALSE(c.gray->isChecked());
    // Without a pipette mode a click does nothing.
    click(c.gray, QPoint(5, 5));
    // Two clicks switch the grey pipette on and then off again.
    click(c.gray, QPoint(5, 5));
    d->setPipettePoint(QPoint(300, 200));
    EXPECT_EQ(c.pipette->text(), "0 EV");
}

TEST_F(BrightnessContrastTest, PresetsRestoreTheControls) {
    brightnessContrastDlg* d = openBc();
    type(c.ev, "1.25");
    type(c.contrast, "1.4");
    type(c.local, "1.8");
    type(c.radius, "5");
    click(c.halo, QPoint(6, c.halo->height() / 2));
    click(c.quality, groove_point(c.quality, 3));
    _preset_item preset;
    // presetCreate writes the current controls into the preset's parameters.
    d->presetCreate(preset);
    const zel::_config_params p = preset.parameters();
    // Text values are stored as wide strings, so they are compared with L"".
    EXPECT_EQ(p.get("keep_local_contrast"), L"false");
    EXPECT_EQ(p.get("operation_type"), L"3local-contrast");
    EXPECT_EQ(p.get_int("reduce_halo_slider"), 3);

    d->presetDefault();
    EXPECT_EQ(c.ev->text(), "0.00");
    EXPECT_EQ(c.radius->text(), "2.50");
    EXPECT_EQ(c.quality->value(), 1);
    EXPECT_TRUE(c.keep->isChecked());
    EXPECT_FALSE(c.halo->isChecked());

    d->presetApply(preset);
    EXPECT_EQ(c.ev->text(), "1.25");
    EXPECT_EQ(c.contrast->text(), "1.40");
    EXPECT_EQ(c.local->text(), "1.80");
    EXPECT_EQ(c.radius->text(), "5.00");
    // A radius of 5 % sits at slider stop 12, against stop 7 for the default 2.5 %.
    EXPECT_EQ(c.radiusSlider->value(), 12);
    EXPECT_EQ(c.quality->value(), 3);
    EXPECT_FALSE(c.keep->isChecked());
    EXPECT_TRUE(c.halo->isChecked());
    EXPECT_DOUBLE_EQ(d->localContrast(), 1.8);

    // Without "keep_local_contrast" the reading stops there: the values
    // before it apply, the two switches stay.
    zel::_config_params partial;
    partial.set_float("EV", -1.0f);
    partial.set_float("power", 1.0f);
    partial.set_float("gamma", 1.3f);
    partial.set_float("radius_float", 1.0f);
    partial.set_int("reduce_halo_slider", 2);
    partial.set("operation_type", L"local-contrast");
    _preset_item partialPreset;
    partialPreset.set_parameters(partial);
    d->presetApply(partialPreset);
    EXPECT_EQ(c.ev->text(), "-1.00");
    // gamma fills the local edit, radius_float the radius, and reduce_halo_slider the quality.
    EXPECT_EQ(c.local->text(), "1.30");
    EXPECT_EQ(c.radius->text(), "1.00");
    EXPECT_EQ(c.quality->value(), 2);
    EXPECT_TRUE(c.halo->isChecked());
    EXPECT_FALSE(c.keep->isChecked());
}

TEST_F(BrightnessContrastTest, CaptionsReplay) {
    brightnessContrastDlg* d = openBc();
    type(c.ev, "0.4");
    type(c.contrast, "1.2");
    type(c.local, "1.6");
    // Covers all six pairs of halo and quality. Each operation must replay from its caption alone
    // to within 1e-4 of the operation itself.
    for (bool halo : {false, true})
        for (int quality : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "halo " << halo << ", quality " << quality);
            if (c.halo->isChecked() != halo) click(c.halo, QPoint(6, c.halo->height() / 2));
            click(c.quality, groove_point(c.quality, quality));
            const _operation_ui op = d->makeOperation();
            const captionRoundTrip replay =
                check_caption_round_trip(op, *host->store()->current_image(), host.get(), 1e-4);
            EXPECT_TRUE(replay.ok) << replay.message.toStdString();
        }
}

TEST_F(BrightnessContrastTest, Screenshots) {
    // The look is set before opening, so each dialog opens in that look.
    for (bool system : {true, false}) {
        dialogSystemView = system;
        brightnessContrastDlg* d = openBc();
        type(c.ev, "0.75");
        click(c.halo, QPoint(6, c.halo->height() / 2));
        QTest::qWait(150);  // the button check's first tick paints the enabled OK
        save_screenshot(d->frame(), system ? QStringLiteral("brightness_contrast_system")
                                           : QStringLiteral("brightness_contrast_custom"));
        EXPECT_EQ(d->windowTitle(), "Brightness/Contrast");
        // The edit and its slider must not overlap in either look.
        EXPECT_FALSE(c.ev->geometry().intersects(c.evSlider->geometry()));
        QPointer<brightnessContrastDlg> guard(d);
        // Cancel closes and deletes the dialog; the guard turning null confirms it.
        click(named_child<QPushButton>(d, "cancelButton"), QPoint(10, 10));
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    }
}

// ---- Shadow/Highlight ------------------------------------------------------

struct shControls {
    QLineEdit *midtone, *highlight, *shadow, *radius;
    sliderDblclk *midtoneSlider, *highlightSlider, *shadowSlider, *radiusSlider, *quality;
    QCheckBox* halo;
    QToolButton* pipette;
};

class ShadowHighlightTest : public ToneDialogTest {
protected:
    shadowHighlightDlg* openSh() {
        shadowHighlightDlg* d = open<shadowHighlightDlg>();
        c = {named_child<QLineEdit>(d, "editMidtone"),       named_child<QLineEdit>(d, "editHighlight"),
             named_child<QLineEdit>(d, "editShadow"),        named_child<QLineEdit>(d, "editRadius"),
             named_child<sliderDblclk>(d, "sliderMidtone"),  named_child<sliderDblclk>(d, "sliderHighlight"),
             named_child<sliderDblclk>(d, "sliderShadow"),   named_child<sliderDblclk>(d, "sliderRadius"),
             named_child<sliderDblclk>(d, "sliderQuality"),  named_child<QCheckBox>(d, "checkReduceHalo"),
             named_child<QToolButton>(d, "midtonePipetteButton")};
        return d;
    }
    // The white used below is the library's display white brightness.
    static float white() { return _zelinstance::get_instance()->display_white_brightness(); }
    shControls c{};
};

std::vector<_operation_lib> shadow_highlight_steps(const char* name, float shadow, float highlight, float radius,
                                                   float binvariant, float mask = -1, float grid = -1) {
    const std::string n = name;
    std::vector<std::pair<std::string, float>> values = {
        {n + ".shadow", shadow}, {n + ".highlight", highlight}, {n + ".radius", radius},
        {n + ".Binvariant", binvariant}};
    if (mask >= 0) values.push_back({n + ".maskthreshold", mask});
    if (grid >= 0) values.push_back({n + ".gridradius", grid});
    return {_operation_lib(name, params(values))};
}

TEST_F(ShadowHighlightTest, MinimumMidtoneFromB0) {
    struct row {
        const char* label;
        float b0;
        double minimum;
        double start;
    };
    // The minimum midtone follows log2(B0 / W) kept to two decimals, with -10 as the floor when B0
    // is 0. W / 2 gives -0.99, and the default start of -2 lies below that, so the dialog starts
    // at the minimum.
    const std::vector<row> rows = {
        // The document keeps B0 to fewer digits: a hair above the ratio.
        {"B0 = W / 8", white() / 8.0f * 1.0001f, -2.99, -2.0},
        {"B0 = 0", 0.0f, -10.0, -2.0},
        {"B0 = W / 2", white() / 2.0f * 1.0001f, -0.99, -0.99},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.label);
        // A small 60 x 40 scene is enough here, since only B0 matters.
        host->openImage(tone_make_scene(60, 40, r.b0));
        shadowHighlightDlg* d = openSh();
        EXPECT_NEAR(d->minimumMidtone(), r.minimum, 1e-9);
        EXPECT_NEAR(d->midtone(), r.start, 1e-9);
        QPointer<shadowHighlightDlg> guard(d);
        click(named_child<QPushButton>(d, "cancelButton"), QPoint(10, 10));
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    }
}

TEST_F(ShadowHighlightTest, MidtoneSnapsBackToTheMinimum) {
    host->openImage(tone_make_scene(600, 400, white() / 8.0f * 1.0001f));
    shadowHighlightDlg* d = openSh();
    // The slider is 60 + 6 * midtone: -2 gives 48, -1 gives 54, -2.5 gives 45 and 0 gives 60.
    EXPECT_EQ(c.midtoneSlider->value(), 48);
    type(c.midtone, "-5");
    EXPECT_FALSE(d->isInputValid());  // below m
    type(c.midtone, "-1");
    EXPECT_EQ(c.midtoneSlider->value(), 54);
    // Position 0 is below the minimum's own position, so the slider snaps back to -2.99 and the
    // edit shows it.
    click(c.midtoneSlider, groove_point(c.midtoneSlider, 0));
    EXPECT_DOUBLE_EQ(d->midtone(), d->minimumMidtone());
    EXPECT_EQ(c.midtoneSlider->value(), shadowHighlightDlg::midtonePosition(-2.99));
    EXPECT_EQ(c.midtone->text(), "-2.99");
    // The range check runs only when rangeValidator yields a QDoubleValidator.
    const auto* range = qobject_cast<const QDoubleValidator*>(
        static_cast<editValidatorDouble*>(c.midtone)->rangeValidator());
    if (range) {
        EXPECT_NEAR(range->bottom(), -2.99, 1e-9);
    }
    type(c.midtone, "-3.5");
    EXPECT_FALSE(d->isInputValid());
    // Empty or "0" edits are harmless.
    for (QLineEdit* edit : {c.midtone, c.highlight, c.shadow, c.radius})
        for (const char* text : {"", "0"}) {
            type(edit, QString::fromLatin1(text));
            // For the midtone only the empty text is invalid, since 0 is the top of its range.
            if (edit != c.midtone || !*text) {
                EXPECT_FALSE(d->isInputValid());
            }
            type(edit, "1");
        }
    type(c.midtone, "-1");
    EXPECT_TRUE(d->isInputValid());
}

TEST_F(ShadowHighlightTest, PipetteSetsTheMidtone) {
    shadowHighlightDlg* d = openSh();
    QList<QPair<int, bool>> tools;
    QObject::connect(d, &operationBaseDlg::setCurrentPipetteTool,
                     [&](enumToolType tool, bool on) { tools.append({int(tool), on}); });
    click(c.pipette, QPoint(5, 5));
    EXPECT_EQ(tools, (QList<QPair<int, bool>>{{5, true}}));
    // Brighter than white: midtone 0.
    d->setPipettePoint(QPoint(570, 370));
    EXPECT_DOUBLE_EQ(d->midtone(), 0.0);
    EXPECT_EQ(c.midtoneSlider->value(), 60);
    // Black: the minimum.
    d->setPipettePoint(QPoint(5, 5));
    EXPECT_NEAR(d->midtone(), d->minimumMidtone(), 1e-9);
    // A mid-grey area: the slider's step below log2(mean / W).
    _pipette_statistics s{};
    // (130,370) lies in the patch of 2.0. The two ASSERTs make sure its EV falls inside the range,
    // so the test checks snapping to a step and not clamping.
    _zelinstance::sample_image_window(130, 370, d->pixelRadius(), *host->store()->current_image()->get_image(), s);
    const float ev = std::log2(s.mean_B / white());
    ASSERT_GT(ev, d->minimumMidtone() + 0.2);
    ASSERT_LT(ev, 0.0f);
    d->setPipettePoint(QPoint(130, 370));
    // The expected midtone goes through the slider's step: midtonePosition(ev) converted back by
    // (position - 60) / 6.
    EXPECT_DOUBLE_EQ(d->midtone(), (shadowHighlightDlg::midtonePosition(ev) - 60) / 6.0);
    d->releasePipettes();
    EXPECT_FALSE(c.pipette->isChecked());
}

TEST_F(ShadowHighlightTest, StepsAndOkEqualTheLibrary) {
    shadowHighlightDlg* d = openSh();
    const float W = white();
    type(c.highlight, "0.25");
    type(c.shadow, "1");
    type(c.midtone, "-1");
    // Binvariant is W * 2^midtone, here W / 2. The radius is 2.5 % of this scene.
    const _operation_ui plain = d->makeOperation();
    EXPECT_EQ(plain.get_caption(), "Shadow Highlight(-1.000EV, 0.250, 1.000, 2.500%, 1)");
    EXPECT_EQ(steps_differ(plain.get_operations(),
                           shadow_highlight_steps("shadow-highlight", 1, 0.25f, 10, W * glinmere::pow2(-1.0f))),
              "");
    click(c.halo, QPoint(6, c.halo->height() / 2));
    click(c.quality, groove_point(c.quality, 2));
    const _operation_ui halo = d->makeOperation();
    // With halo at quality 2 the mask threshold is 0.2 / 3, about 0.0667, and the grid radius is
    // 7.
    EXPECT_EQ(halo.get_caption(), "Shadow Highlight 2(-1.000EV, 0.250, 1.000, 2.500%, 2)");
    const auto steps =
        shadow_highlight_steps("3shadow-highlight", 1, 0.25f, 10, W * glinmere::pow2(-1.0f), 0.2f / 3.0f, 7);
    EXPECT_EQ(steps_differ(halo.get_operations(), steps), "");
    EXPECT_NEAR(halo.get_operations()[0].get_params().get_float("3shadow-highlight.maskthreshold"), 0.0667, 1e-4);

    const _historic_image* source = host->store()->current_image();
    // The expected image is computed from the steps checked above, before OK replaces the state.
    const auto expected = tone_library_run(source, steps);
    ASSERT_TRUE(QTest::qWaitFor([&] { return named_child<QPushButton>(d, "okButton")->isEnabled(); }, 5000));
    QPointer<shadowHighlightDlg> guard(d);
    click(named_child<QPushButton>(d, "okButton"), QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    EXPECT_EQ(host->getCurrentHistory(), QStringList{halo.get_caption()});
    EXPECT_EQ(host->undoEntries, QStringList{"Shadow/Highlight"});
    EXPECT_LE(tone_max_difference(host->store()->current_image()->get_image(), expected.get()), 1e-6);
    host->undo();
    EXPECT_TRUE(host->getCurrentHistory().isEmpty());
    host->redo();
    EXPECT_LE(tone_max_difference(host->store()->current_image()->get_image(), expected.get()), 1e-6);
}

TEST_F(ShadowHighlightTest, PresetsStoreQualityMinusOne) {
    shadowHighlightDlg* d = openSh();
    type(c.highlight, "0.8");
    type(c.shadow, "1.6");
    type(c.radius, "5");
    // (Within this image's range: its minimum midtone is -2.82.)
    type(c.midtone, "-2.5");
    click(c.halo, QPoint(6, c.halo->height() / 2));
    click(c.quality, groove_point(c.quality, 3));
    _preset_item preset;
    // The preset starts with an unrelated key. This dialog's presetCreate leaves none of it,
    // unlike veiling glare's.
    zel::_config_params other;
    other.set("other", L"x");
    preset.set_parameters(other);
    d->presetCreate(preset);
    const zel::_config_params p = preset.parameters();
    EXPECT_FALSE(p.has("other"));
    // Quality 3 is stored here as 2, unlike brightness/contrast, which stores 3 as 3.
    EXPECT_EQ(p.get_int("reduce_halo_slider"), 2);
    EXPECT_EQ(p.get("operation_type"), L"3shadow-highlight");

    // presetDefault gives highlight 1, midtone -2, quality 1 and no halo.
    d->presetDefault();
    EXPECT_EQ(c.highlight->text(), "1.00");
    EXPECT_EQ(c.midtone->text(), "-2.00");
    EXPECT_EQ(c.quality->value(), 1);
    EXPECT_FALSE(c.halo->isChecked());

    d->presetApply(preset);
    EXPECT_EQ(c.highlight->text(), "0.80");
    EXPECT_EQ(c.shadow->text(), "1.60");
    EXPECT_EQ(c.radius->text(), "5.00");
    EXPECT_EQ(c.midtone->text(), "-2.50");
    EXPECT_DOUBLE_EQ(d->midtone(), -2.5);
    // -2.5 gives 60 + 6 * -2.5 = 45.
    EXPECT_EQ(c.midtoneSlider->value(), 45);
    EXPECT_EQ(c.quality->value(), 3);
    EXPECT_TRUE(c.halo->isChecked());
    EXPECT_TRUE(d->isInputValid());

    // A preset's midtone below this image's minimum is held at the minimum,
    // as the edit holds a typed one, and the status line says so.
    zel::_config_params low = preset.parameters();
    low.set_float("midtone", -3.0f);
    preset.set_parameters(low);
    d->presetApply(preset);
    EXPECT_EQ(c.midtone->text(), "-2.82");
    EXPECT_DOUBLE_EQ(d->midtone(), -2.82);
    EXPECT_TRUE(d->isInputValid());
    EXPECT_EQ(d->statusMessage(), "-3.00 is outside the range -2.82 to 0.00: set to -2.82");
}

TEST_F(ShadowHighlightTest, CaptionsReplay) {
    shadowHighlightDlg* d = openSh();
    type(c.highlight, "0.7");
    type(c.shadow, "1.4");
    type(c.midtone, "-2.5");
    // Each of the six operations must replay from its caption to within 1e-4.
    for (bool halo : {false, true})
        for (int quality : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "halo " << halo << ", quality " << quality);
            if (c.halo->isChecked() != halo) click(c.halo, QPoint(6, c.halo->height() / 2));
            click(c.quality, groove_point(c.quality, quality));
            const _operation_ui op = d->makeOperation();
            const captionRoundTrip replay =
                check_caption_round_trip(op, *host->store()->current_image(), host.get(), 1e-4);
            EXPECT_TRUE(replay.ok) << replay.message.toStdString();
        }
}

TEST_F(ShadowHighlightTest, Screenshots) {
    for (bool system : {true, false}) {
        dialogSystemView = system;
        shadowHighlightDlg* d = openSh();
        click(c.halo, QPoint(6, c.halo->height() / 2));
        // A short wait lets the first tick of the OK check paint the enabled button before the
        // shot.
        QTest::qWait(150);
        save_screenshot(d->frame(), system ? QStringLiteral("shadow_highlight_system")
                                           : QStringLiteral("shadow_highlight_custom"));
        EXPECT_EQ(d->windowTitle(), "Shadow/Highlight");
        QPointer<shadowHighlightDlg> guard(d);
        click(named_child<QPushButton>(d, "cancelButton"), QPoint(10, 10));
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    }
}

// ---- Veiling Glare ---------------------------------------------------------

class VeilingGlareTest : public ToneDialogTest {
protected:
    veilingGlareDlg* openVg() {
        veilingGlareDlg* d = open<veilingGlareDlg>();
        amount = named_child<QLineEdit>(d, "editAmount");
        slider = named_child<sliderDblclk>(d, "sliderAmount");
        base = named_child<QLabel>(d, "baseLabel");
        pipette = named_child<QToolButton>(d, "pipetteButton");
        return d;
    }
    static float white() { return _zelinstance::get_instance()->display_white_brightness(); }
    // A single step whose white carries the sign of the amount.
    static std::vector<_operation_lib> glare_steps(float white) {
        return {_operation_lib("bleaching-absolute", params({{"bleaching-absolute.white", white}}))};
    }
    QLineEdit* amount = nullptr;
    sliderDblclk* slider = nullptr;
    QLabel* base = nullptr;
    QToolButton* pipette = nullptr;
};

TEST_F(VeilingGlareTest, AmountOfTheBasePointWithItsSign) {
    veilingGlareDlg* d = openVg();
    EXPECT_EQ(d->windowTitle(), "Veiling Glare");
    // The default base point shows as -2.47 EV, log2(0.18) to two decimals.
    EXPECT_EQ(base->text(), "-2.47 EV");
    EXPECT_EQ(amount->text(), "0");
    EXPECT_EQ(slider->value(), 0);
    EXPECT_TRUE(d->isNeutral());
    const float W = white();
    struct row {
        QString typed;
        float white;
        const char* caption;
    };
    // The white is 0.18 * W times the amount over 100, so 50 gives 0.09 * W.
    const std::vector<row> rows = {
        {"50", 0.09f * W, "Veiling Glare(-2.47EV, 50%)"},
        // The sign is kept: a negative amount takes white off.
        {"-50", -0.09f * W, "Veiling Glare(-2.47EV, -50%)"},
        {"100", 0.18f * W, "Veiling Glare(-2.47EV, 100%)"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.typed.toStdString());
        type(amount, r.typed);
        // The slider follows the integer amount.
        EXPECT_EQ(slider->value(), r.typed.toInt());
        EXPECT_EQ(d->amountPercent(), r.typed.toInt());
        EXPECT_FALSE(d->isNeutral());
        const _operation_ui op = d->makeOperation();
        EXPECT_EQ(op.get_type(), 25);
        EXPECT_EQ(op.get_caption(), QString::fromLatin1(r.caption));
        EXPECT_EQ(steps_differ(op.get_operations(), glare_steps(r.white)), "");
    }
    // The slider writes the edit; out of range is refused.
    click(slider, groove_point(slider, -100));
    EXPECT_EQ(amount->text(), "-100");
    EXPECT_EQ(d->amountPercent(), -100);
    type(amount, "150");
    EXPECT_FALSE(d->isInputValid());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !named_child<QPushButton>(d, "okButton")->isEnabled(); }, 5000));
    // An empty edit, a lone minus and 0 all put the slider at 0. With the default base that leaves
    // the dialog neutral again.
    for (const char* text : {"", "-", "0"}) {
        type(amount, QString::fromLatin1(text));
        EXPECT_EQ(slider->value(), 0) << text;
    }
    EXPECT_TRUE(d->isNeutral());
}

TEST_F(VeilingGlareTest, PipettePicksTheBasePoint) {
    veilingGlareDlg* d = openVg();
    QList<QPair<int, bool>> tools;
    QObject::connect(d, &operationBaseDlg::setCurrentPipetteTool,
                     [&](enumToolType tool, bool on) { tools.append({int(tool), on}); });
    click(pipette, QPoint(5, 5));
    click(pipette, QPoint(5, 5));
    click(pipette, QPoint(5, 5));
    // Three clicks toggle the pipette on, off and on, and each toggle emits.
    EXPECT_EQ(tools, (QList<QPair<int, bool>>{{2, true}, {2, false}, {2, true}}));

    _pipette_statistics s{};
    // Unlike the bright pipette, this one uses the mean of the window.
    _zelinstance::sample_image_window(300, 200, d->pixelRadius(), *host->store()->current_image()->get_image(), s);
    const float ev = std::log2(s.mean_B / white());
    d->setPipettePoint(QPoint(300, 200));
    EXPECT_EQ(base->text(), QStringLiteral("%1 EV").arg(double(ev), 0, 'f', 2));
    EXPECT_FLOAT_EQ(d->basePointEv(), ev);
    // The base brightness is the sampled mean itself, and its EV is log2(mean / W).
    EXPECT_FLOAT_EQ(d->basePointBrightness(), s.mean_B);
    // Amount 0 with a picked base point is not neutral.
    EXPECT_EQ(amount->text(), "0");
    EXPECT_FALSE(d->isNeutral());
    type(amount, "-40");
    const _operation_ui op = d->makeOperation();
    EXPECT_EQ(op.get_caption(), QStringLiteral("Veiling Glare(%1EV, -40%)").arg(double(ev), 0, 'f', 2));
    // The white is the picked base times the signed amount: mean * -40 / 100.
    EXPECT_EQ(steps_differ(op.get_operations(), glare_steps(s.mean_B * -40.0f / 100.0f)), "");

    // A black area has no base point to give (its EV is not finite): the
    // pick changes nothing and says so, and the operation stays finite.
    d->setPipettePoint(QPoint(5, 5));
    EXPECT_EQ(base->text(), QStringLiteral("%1 EV").arg(double(ev), 0, 'f', 2));
    EXPECT_FLOAT_EQ(d->basePointEv(), ev);
    EXPECT_FLOAT_EQ(d->basePointBrightness(), s.mean_B);
    EXPECT_EQ(d->statusMessage(), "No brightness at the picked point: the value stays");
    EXPECT_EQ(steps_differ(d->makeOperation().get_operations(), glare_steps(s.mean_B * -40.0f / 100.0f)), "");
    EXPECT_FALSE(d->isNeutral());
    EXPECT_TRUE(QTest::qWaitFor([&] { return named_child<QPushButton>(d, "okButton")->isEnabled(); }, 5000));
    d->releasePipettes();
    EXPECT_FALSE(pipette->isChecked());
    // releasePipettes emits nothing, so the count stays at three.
    EXPECT_EQ(tools.size(), 3);  // released without a signal
    d->presetDefault();
    // presetDefault restores the default base as well as the amount.
    EXPECT_EQ(base->text(), "-2.47 EV");
    EXPECT_EQ(amount->text(), "0");
    EXPECT_TRUE(d->isNeutral());
}

// The white a caption replays as, through the recipe translation and
// conversion.
float replayed_white(const QString& caption, const zel::image::_internal_image& image) {
    // Replays the caption as a one-line recipe, converted at this image's size and B0. Anything
    // but a single bleaching-absolute step gives NaN, and NaN fails the comparisons that follow.
    _recipe_file recipe(QVector<QString>{caption});
    _recipe_operations converted;
    converted.add_entries(nullptr, translate_recipe(recipe), image.get_width(), image.get_height(),
                          recipe.version(), image.get_B0());
    const QVector<_operation_lib> steps = converted.operations();
    if (steps.size() != 1 || steps[0].get_name() != "bleaching-absolute") return NAN;
    return steps[0].get_params().get_float("bleaching-absolute.white");
}

TEST_F(VeilingGlareTest, CaptionsReplay) {
    veilingGlareDlg* d = openVg();
    const _historic_image* state = host->store()->current_image();
    // The default base point's caption holds log2(0.18) to 2 decimals: the
    // replayed white lies within that rounding, 2^0.005 - 1, of the
    // dialog's.
    for (const char* typed : {"50", "-50", "-100"}) {
        SCOPED_TRACE(typed);
        type(amount, QString::fromLatin1(typed));
        const _operation_ui op = d->makeOperation();
        const float own = op.get_operations()[0].get_params().get_float("bleaching-absolute.white");
        const float replay = replayed_white(op.get_caption(), *state->get_image());
        // The bound 2^0.005 - 1 is about 0.00347, the largest relative change that a base EV
        // rounded to two decimals can cause.
        EXPECT_LT(std::abs(double(replay) / double(own) - 1.0), std::exp2(0.005) - 1.0);
        EXPECT_GT(double(replay) * double(own), 0.0);  // the same sign
    }
    // A base point whose EV has 2 decimals replays exactly.
    zel::_config_params base;
    // An amount of 0 with EV -2 sets a base that the caption holds exactly, so the replay below
    // uses tolerance 0.
    base.set_float("%", 0.0f);
    base.set_float("EV", -2.0f);
    _preset_item preset;
    preset.set_parameters(base);
    d->presetApply(preset);
    for (const char* typed : {"50", "-50", "-100"}) {
        SCOPED_TRACE(typed);
        type(amount, QString::fromLatin1(typed));
        const _operation_ui op = d->makeOperation();
        EXPECT_EQ(op.get_caption(), QStringLiteral("Veiling Glare(-2.00EV, %1%)").arg(typed));
        const captionRoundTrip replay = check_caption_round_trip(op, *state, host.get(), 0.0);
        EXPECT_TRUE(replay.ok) << replay.message.toStdString();
    }
}

TEST_F(VeilingGlareTest, OkEqualsTheLibraryAndUndoRedo) {
    veilingGlareDlg* d = openVg();
    const float W = white();
    const _historic_image* source = host->store()->current_image();
    // No steps: a snapshot of the state before OK.
    const auto original = tone_library_run(source, {});
    // From the default base, -100 % gives white = -0.18 * W.
    const auto expected = tone_library_run(source, glare_steps(-0.18f * W));
    type(amount, "-100");
    ASSERT_TRUE(QTest::qWaitFor([&] { return named_child<QPushButton>(d, "okButton")->isEnabled(); }, 5000));
    QPointer<veilingGlareDlg> guard(d);
    click(named_child<QPushButton>(d, "okButton"), QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    EXPECT_EQ(host->getCurrentHistory(), QStringList{"Veiling Glare(-2.47EV, -100%)"});
    EXPECT_EQ(host->undoEntries, QStringList{"Veiling Glare"});
    EXPECT_LE(tone_max_difference(host->store()->current_image()->get_image(), expected.get()), 1e-6);
    // The step must change the image by more than 1e-3, so the match with the expected image is
    // not trivial.
    EXPECT_GT(tone_max_difference(expected.get(), original.get()), 1e-3);
    host->undo();
    EXPECT_TRUE(host->getCurrentHistory().isEmpty());
    // Undo must restore the exact values.
    EXPECT_EQ(tone_max_difference(host->store()->current_image()->get_image(), original.get()), 0.0);
    host->redo();
    EXPECT_LE(tone_max_difference(host->store()->current_image()->get_image(), expected.get()), 1e-6);
}

TEST_F(VeilingGlareTest, PresetsRestoreTheControls) {
    veilingGlareDlg* d = openVg();
    // A base point is picked first, so the preset also carries a non-default EV.
    d->setPipettePoint(QPoint(300, 200));
    const float ev = d->basePointEv();
    type(amount, "-35");
    _preset_item preset;
    zel::_config_params other;
    other.set("other", L"x");
    preset.set_parameters(other);
    d->presetCreate(preset);
    const zel::_config_params p = preset.parameters();
    // This dialog's presetCreate keeps keys already in the preset.
    EXPECT_EQ(p.get("other"), L"x");
    EXPECT_FLOAT_EQ(p.get_float("%"), -35.0f);
    EXPECT_FLOAT_EQ(p.get_float("EV"), ev);

    d->presetDefault();
    EXPECT_EQ(amount->text(), "0");
    EXPECT_EQ(slider->value(), 0);
    EXPECT_TRUE(d->isNeutral());

    d->presetApply(preset);
    EXPECT_EQ(amount->text(), "-35");
    EXPECT_EQ(slider->value(), -35);
    EXPECT_EQ(d->amountPercent(), -35);
    EXPECT_FLOAT_EQ(d->basePointEv(), ev);
    // The brightness is rebuilt from the stored EV as W * 2^EV.
    EXPECT_NEAR(d->basePointBrightness(), white() * glinmere::pow2(ev), 1e-6 * white());
    EXPECT_EQ(base->text(), QStringLiteral("%1 EV").arg(double(ev), 0, 'f', 2));
    // A preset without "EV" takes the amount only.
    zel::_config_params amountOnly;
    amountOnly.set_float("%", 20.7f);
    _preset_item partial;
    partial.set_parameters(amountOnly);
    d->presetApply(partial);
    // 20.7 shows as 20, only the integer part.
    EXPECT_EQ(amount->text(), "20");
    EXPECT_FLOAT_EQ(d->basePointEv(), ev);
}

TEST_F(VeilingGlareTest, Screenshots) {
    for (bool system : {true, false}) {
        dialogSystemView = system;
        veilingGlareDlg* d = openVg();
        type(amount, "-50");
        QTest::qWait(150);  // the button check's first tick paints the enabled OK
        save_screenshot(d->frame(), system ? QStringLiteral("veiling_glare_system")
                                           : QStringLiteral("veiling_glare_custom"));
        EXPECT_EQ(d->windowTitle(), "Veiling Glare");
        // Only the custom look gets the shot of invalid input.
        if (!system) {
            type(amount, "150");
            EXPECT_TRUE(QTest::qWaitFor([&] { return !named_child<QPushButton>(d, "okButton")->isEnabled(); }, 5000));
            save_screenshot(d->frame(), QStringLiteral("veiling_glare_incorrect_input"));
        }
        QPointer<veilingGlareDlg> guard(d);
        click(named_child<QPushButton>(d, "cancelButton"), QPoint(10, 10));
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    }
}

// ---- Sharpness -------------------------------------------------------------

TEST_F(ToneDialogTest, Sharpness) {
    sharpnessDlg* d = open<sharpnessDlg>();
    auto* gamma = named_child<QLineEdit>(d, "editGamma");
    auto* radius = named_child<QLineEdit>(d, "editRadius");
    auto* gammaSlider = named_child<sliderDblclk>(d, "sliderGamma");
    auto* radiusSlider = named_child<sliderDblclk>(d, "sliderRadius");
    // By default the caption shows gamma 1 and a radius of 0.3 pixel.
    EXPECT_EQ(d->makeOperation().get_caption(), "Sharpness 2(1.000, 0.300pix)");
    EXPECT_EQ(d->makeOperation().get_type(), 14);
    EXPECT_TRUE(d->isNeutral());

    // Typed radii go to the nearest stop; the record follows at the build.
    type(radius, "0.6");
    // Typed radii go to slider stops: 0.6 gives stop 4 and 0.65 gives stop 5.
    EXPECT_EQ(radiusSlider->value(), 4);
    type(radius, "0.65");
    EXPECT_EQ(radiusSlider->value(), 5);
    // radiusPixels still reads the default 0.3 after typing. The caption built below shows 0.65.
    EXPECT_FLOAT_EQ(d->radiusPixels(), 0.3f);
    EXPECT_TRUE(d->isNeutral());  // power 1 whatever the radius
    // A slider position whose power reads back a step lower stays.
    gammaSlider->setValue(45);  // as a drag moves it
    EXPECT_EQ(gammaSlider->value(), 45);
    EXPECT_EQ(gamma->text(), "1.73");
    type(gamma, "2");
    // A typed 2 places the slider at 48.
    EXPECT_EQ(gammaSlider->value(), 48);
    const _operation_ui op = d->makeOperation();
    EXPECT_EQ(op.get_caption(), "Sharpness 2(2.000, 0.650pix)");
    const std::vector<_operation_lib> steps = {
        _operation_lib("3local-contrast", params({{"3local-contrast.gamma", 2.0f}, {"3local-contrast.radius", 0.65f}}))};
    EXPECT_EQ(steps_differ(op.get_operations(), steps), "");
    const captionRoundTrip replay = check_caption_round_trip(op, *host->store()->current_image(), host.get(), 1e-4);
    EXPECT_TRUE(replay.ok) << replay.message.toStdString();

    _preset_item preset;
    // A round trip through the preset must restore both edits and stop 5.
    d->presetCreate(preset);
    d->presetDefault();
    EXPECT_EQ(gamma->text(), "1.00");
    EXPECT_EQ(radius->text(), "0.30");
    d->presetApply(preset);
    EXPECT_EQ(gamma->text(), "2.00");
    EXPECT_EQ(radius->text(), "0.65");
    EXPECT_EQ(radiusSlider->value(), 5);

    type(gamma, "");
    // An empty or zero gamma is invalid.
    EXPECT_FALSE(d->isInputValid());
    type(gamma, "0");
    EXPECT_FALSE(d->isInputValid());
    // The gamma is made valid again before OK.
    type(gamma, "2");

    const _historic_image* source = host->store()->current_image();
    const auto expected = tone_library_run(source, steps);
    ASSERT_TRUE(QTest::qWaitFor([&] { return named_child<QPushButton>(d, "okButton")->isEnabled(); }, 5000));
    QPointer<sharpnessDlg> guard(d);
    click(named_child<QPushButton>(d, "okButton"), QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    EXPECT_EQ(host->getCurrentHistory(), QStringList{"Sharpness 2(2.000, 0.650pix)"});
    EXPECT_LE(tone_max_difference(host->store()->current_image()->get_image(), expected.get()), 1e-6);
}

TEST_F(ToneDialogTest, SharpnessScreenshots) {
    for (bool system : {true, false}) {
        dialogSystemView = system;
        sharpnessDlg* d = open<sharpnessDlg>();
        type(named_child<QLineEdit>(d, "editGamma"), "1.5");
        type(named_child<QLineEdit>(d, "editRadius"), "0.75");
        QTest::qWait(150);  // the button check's first tick paints the enabled OK
        save_screenshot(d->frame(), system ? QStringLiteral("sharpness_system") : QStringLiteral("sharpness_custom"));
        EXPECT_EQ(d->windowTitle(), "Sharpness");
        QPointer<sharpnessDlg> guard(d);
        click(named_child<QPushButton>(d, "cancelButton"), QPoint(10, 10));
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    }
}

// ---- The four together -----------------------------------------------------

// The user's road: the four tone dialogs applied in turn through the host,
// stepped back and forth, the image saved as Qor with its operations history
// and opened again: the history holds the four captions.
TEST_F(ToneDialogTest, FourCaptionsSurviveUndoRedoAndAQorSave) {
    QStringList captions;
    auto apply = [&](operationBaseDlg* d) {
        // The caption is taken before OK, since OK deletes the dialog.
        captions << d->makeOperation().get_caption();
        auto* ok = named_child<QPushButton>(d, "okButton");
        ASSERT_TRUE(QTest::qWaitFor([&] { return ok->isEnabled(); }, 5000)) << captions.last().toStdString();
        QPointer<operationBaseDlg> guard(d);
        click(ok, QPoint(10, 10));
        EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
        ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
        // After each OK the history must equal all captions so far, in order.
        EXPECT_EQ(host->getCurrentHistory(), captions);
    };
    auto* bc = open<brightnessContrastDlg>();
    // Each dialog gets one change, so none is neutral when OK is pressed.
    type(named_child<QLineEdit>(bc, "editBrightness"), "0.5");
    apply(bc);
    auto* sh = open<shadowHighlightDlg>();
    type(named_child<QLineEdit>(sh, "editHighlight"), "0.8");
    apply(sh);
    auto* vg = open<veilingGlareDlg>();
    type(named_child<QLineEdit>(vg, "editAmount"), "-30");
    apply(vg);
    auto* sharp = open<sharpnessDlg>();
    type(named_child<QLineEdit>(sharp, "editGamma"), "1.5");
    apply(sharp);
    ASSERT_EQ(captions.size(), 4);
    EXPECT_EQ(captions[2], "Veiling Glare(-2.47EV, -30%)");
    // Sharpness keeps its default radius of 0.3 pixel.
    EXPECT_EQ(captions[3], "Sharpness 2(1.500, 0.300pix)");
    EXPECT_EQ(host->undoEntries,
              (QStringList{"Brightness/Contrast", "Shadow/Highlight", "Veiling Glare", "Sharpness"}));
    // A snapshot of the final image, to compare exactly after undo and redo.
    const auto last = tone_library_run(host->store()->current_image(), {});

    host->undo(2);
    EXPECT_EQ(host->getCurrentHistory(), captions.mid(0, 2));
    // The redo list puts the most recently undone entry first.
    EXPECT_EQ(host->redoEntries, (QStringList{"Sharpness", "Veiling Glare"}));
    host->redo();
    EXPECT_EQ(host->getCurrentHistory(), captions.mid(0, 3));
    host->redo();
    EXPECT_EQ(host->getCurrentHistory(), captions);
    // Redoing both steps must rebuild the final image exactly.
    EXPECT_EQ(tone_max_difference(host->store()->current_image()->get_image(), last.get()), 0.0);

    // Saved as the main window saves a Qor file, then opened again.
    QString entry;
    // Writes the current history into the image's metadata and returns in entry the key under
    // which it is stored.
    append_operations_history(*host->getCurrentImage()->get_image(), host->getCurrentHistory(), entry);
    const QString path = QString::fromStdString(app_test_root()) + "/tone_story.qor";
    zel::_config_params save;
    save.set("file", path.toStdWString());
    save.set("format", L"qor");
    imageSaveTask saving;
    saving.setImage(host->store()->current_image(), save);
    // The save and the load below run on this thread, so their results are ready when run returns.
    saving.run();
    ASSERT_FALSE(saving.has_error()) << saving.error_text().toStdString();
    _image_loader_task loading(path);
    loading.run();
    ASSERT_FALSE(loading.has_error()) << loading.error_text().toStdString();
    host->openImage(loading.take_result());
    // The reopened image starts with an empty current history; the saved captions live in its
    // metadata.
    EXPECT_TRUE(host->getCurrentHistory().isEmpty());
    const zel::image::_meta_collection history = host->getOperationsHistory();
    ASSERT_EQ(history.get_tag_map().size(), 1u);
    std::vector<std::wstring> lines;
    for (const QString& caption : captions) lines.push_back(caption.toStdWString());
    // The stored lines must be the four captions, in the order they were applied.
    EXPECT_EQ(zel::image::meta_tag_to_history(history.get_tag(entry.toStdString())).get_operations(), lines);
    // The Qor codec quantises the planes: only the size is compared.
    EXPECT_EQ(host->store()->current_image()->get_image()->get_width(), 600);
    EXPECT_EQ(host->store()->current_image()->get_image()->get_height(), 400);
}

}  // namespace
