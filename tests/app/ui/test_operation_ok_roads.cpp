// test-display: xvfb
// What OK stores, through the real main window and the real dialogs: after a
// preview was shown, a value is changed by each means a user has (typing,
// a slider drag, the mouse wheel, the keys, a pipette, a preset); OK (a
// click, or Return) then stores exactly the operation run afresh on the
// source with the dialog's final values, never a preview of earlier values
// nor the noise preview's area. Return and keypad Enter refuse what a
// disabled OK refuses. Values set by code (picks, presets) keep the ranges
// a typed value must keep, and a pick never yields a number that is not
// finite.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include <zel/image/internal_image.h>

#include "app/ui/chrome_test_support.h"
#include "app/ui/gui_test_support.h"
#include "core/historic_image.h"
#include "core/image_processor.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "core/preset_item.h"
#include "core/undo_redo_manager.h"
#include "task/image_tasks.h"
#include "task/progress_reporter.h"
#include "ui/main_window/main_window.h"
#include "ui/operations/operation_base_dlg.h"
#include "ui/presets/preset_menu.h"
#include "ui/view/gl_scene.h"
#include "ui/view/tool_noise.h"
#include "ui/widgets/color_samples_widget.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/slider_dblclk.h"
#include "app/ui/support/slider_handle.h"

using chrome_test::click;

namespace {

constexpr int kWidth = 160, kHeight = 120;
// A black square in the top left corner; colours elsewhere.
constexpr int kBlack = 12;
const QPoint kBlackPoint(4, 4);
const QPoint kColourPoint(110, 40);
const QPoint kOtherColourPoint(40, 95);

QString image_path() {
    const QString path = app_test_scratch(QStringLiteral("ok-roads"), QStringLiteral("scene.bmp"));
    if (QFile::exists(path)) return path;
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixelColor(x, y,
                                x < kBlack && y < kBlack
                                    ? QColor(0, 0, 0)
                                    : QColor((x * 3 + 40) % 256, (y * 4 + 60) % 256, (x + 2 * y) % 180 + 40));
    EXPECT_TRUE(image.save(path, "BMP"));
    return path;
}

// The largest difference between two image states: their working images'
// samples and reference brightness (an exposure may change only the latter),
// and their display bitmaps' bytes; infinity when their sizes differ.
float largest_difference(const _historic_image* a, const _historic_image* b) {
    const zel::image::_internal_image* x = _historic_image::get_image(a);
    const zel::image::_internal_image* y = _historic_image::get_image(b);
    if (!x || !y || x->get_width() != y->get_width() || x->get_height() != y->get_height())
        return std::numeric_limits<float>::infinity();
    float worst = std::abs(x->get_B0() - y->get_B0());
    const _bitmap_image_rgb32* p = a->get_bitmap();
    const _bitmap_image_rgb32* q = b->get_bitmap();
    if (!p || !q || p->get_width() != q->get_width() || p->get_height() != q->get_height())
        return std::numeric_limits<float>::infinity();
    const std::uint8_t* pb = _bitmap_image_rgb32::get_data(p);
    const std::uint8_t* qb = _bitmap_image_rgb32::get_data(q);
    for (std::size_t i = 0; i < std::size_t(p->get_width()) * p->get_height() * 4; ++i)
        worst = std::max(worst, float(std::abs(int(pb[i]) - int(qb[i]))));
    for (int row = 0; row < x->get_height(); ++row)
        for (int col = 0; col < x->get_width(); ++col) {
            worst = std::max(worst, std::abs(x->get_channel_B()[row][col] - y->get_channel_B()[row][col]));
            worst = std::max(worst, std::abs(x->get_channel_e()[row][col] - y->get_channel_e()[row][col]));
            worst = std::max(worst, std::abs(x->get_channel_f()[row][col] - y->get_channel_f()[row][col]));
        }
    return worst;
}

// Typing as a user does: the edit takes the focus, its text is selected and
// replaced key by key.
void type_into(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

QRect handle_of(QSlider* slider) { return slider_handle_rect(slider); }

// Presses the handle, moves it and lets it go further on.
void drag(QSlider* slider, int pixels) {
    const QPoint start = handle_of(slider).center();
    const QPoint end = start + (slider->orientation() == Qt::Horizontal ? QPoint(pixels, 0) : QPoint(0, -pixels));
    QTest::mousePress(slider, Qt::LeftButton, {}, start);
    QTest::mouseMove(slider, (start + end) / 2);
    QTest::mouseMove(slider, end);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, end);
}

// One notch of the mouse wheel over the slider.
void wheel(QSlider* slider, int notches = 1) {
    const QPointF at = QPointF(slider->rect().center());
    QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &event);
}

QAction* preset_action(operationBaseDlg* dialog, int which) {
    for (QAction* action : dialog->presets()->actions())
        if (action->data().toInt() == which) return action;
    ADD_FAILURE() << "no preset action " << which;
    return nullptr;
}

class OperationOkRoads : public ::testing::Test {
public:
    void SetUp() override {
        start_library_for_tests();
        _progress_reporter::get_instance()->reset();
        window = std::make_unique<MainWindow>();
        if (window->frame())
            window->frame()->show();
        else
            window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        window->loadImage(image_path(), 0);
        ASSERT_NE(window->undoStore()->current_image(), nullptr);
    }
    void TearDown() override {
        if (operationBaseDlg* d = window->operationDialog()) delete d;
        window->setModified(false, false);
        window.reset();
        _progress_reporter::get_instance()->reset();
    }

    operationBaseDlg* dialog() const { return window->operationDialog(); }

    // Opens a dialog through its command and notes the operation of every
    // preview it has computed and the operation its OK hands over.
    operationBaseDlg* open(void (MainWindow::*launch)()) {
        (window.get()->*launch)();
        operationBaseDlg* d = dialog();
        EXPECT_NE(d, nullptr);
        if (!d) return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d->window()));
        previewed.reset();
        handedOver.reset();
        QObject::connect(d, &operationBaseDlg::operationPreview, d,
                         [this](const _operation_ui& op, const operationBaseDlg::preview_status& status) {
                             if (status == operationBaseDlg::previewCompute) previewed = op;
                         });
        QObject::connect(d, &operationBaseDlg::operationOk, d,
                         [this](const _operation_ui& op, bool&) { handedOver = op; });
        return d;
    }

    QPushButton* ok() const { return named_child<QPushButton>(dialog(), "okButton"); }
    void clickPreview() {
        auto* box = named_child<QCheckBox>(dialog(), "previewButton");
        ASSERT_TRUE(QTest::qWaitFor([box] { return box->isEnabled(); }, 3000));
        click(box, QPoint(6, box->height() / 2));
    }
    void clickOk() {
        QPushButton* button = ok();
        ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 3000));
        click(button, QPoint(5, 5));
    }
    // Return where the keyboard is in the dialog: on the control it was
    // last used on, else on the dialog.
    void pressReturn(Qt::Key key = Qt::Key_Return, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = dialog()->focusWidget();
        QTest::keyClick(target ? target : dialog(), key, modifiers);
    }
    // Picks with the pipette the dialog has switched on.
    void pick(QPoint point) { window->clickLeftMouse(point); }
    void cancel() {
        click(named_child<QPushButton>(dialog(), "cancelButton"), QPoint(5, 5));
        ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() == nullptr; }, 5000));
    }

    // The rows of the table below whose dialogs are named: after a preview,
    // a change, then OK or Return; what is stored is checked.
    void okStoresTheFinalValues(std::initializer_list<const char*> dialogs);

    std::unique_ptr<MainWindow> window;
    std::optional<_operation_ui> previewed, handedOver;
};

struct okRoad {
    const char* name;
    void (MainWindow::*launch)();
    // Leaves a computed preview on screen.
    std::function<void(OperationOkRoads&, operationBaseDlg*)> show;
    // Changes a value the operation reads (or nothing, where the preview
    // itself is not what OK may store).
    std::function<void(OperationOkRoads&, operationBaseDlg*)> change;
    bool byReturn = false;
    bool changes = true;
};

void type_and_preview(OperationOkRoads& t, operationBaseDlg* d, const char* edit, const char* text) {
    type_into(named_child<QLineEdit>(d, edit), QString::fromLatin1(text));
    t.clickPreview();
}

QSlider* slider(operationBaseDlg* d, const char* name) { return named_child<QSlider>(d, name); }

colorSamplesWidget* samples_row(operationBaseDlg* d, int index = 0) {
    for (colorSamplesWidget* row : d->findChildren<colorSamplesWidget*>())
        if (row->index() == index) return row;
    ADD_FAILURE() << "no colour row " << index;
    return nullptr;
}

void pick_at(OperationOkRoads& t, QPoint point) { t.pick(point); }

// A press and release on the noise tool's area: the preview of the area.
void noise_area_preview(OperationOkRoads& t, operationBaseDlg*) {
    toolNoise* tool = t.window->scene()->noiseTool();
    const cQuad area = tool->area();
    ASSERT_LT(area.width(), kWidth);
    tool->press(QPoint(area.x() + area.width() / 2, area.y() + area.height() / 2));
    tool->release();
}

void click_tool(operationBaseDlg* d, const char* name) { click(named_child<QToolButton>(d, name), QPoint(5, 5)); }

// A colour tuning pair: the pick as source, a target close by typed, and
// the preview.
void tuning_pair(OperationOkRoads& t, operationBaseDlg* d) {
    pick_at(t, kColourPoint);
    colorSamplesWidget* row = samples_row(d);
    ASSERT_TRUE(QTest::qWaitFor([row] { return row->targetChromaEdit()->isEnabled(); }, 3000));
    const double c = row->sourceChromaEdit()->text().toDouble();
    type_into(row->targetChromaEdit(), QString::number(c + 2.0, 'f', 2));
    t.clickPreview();
}

const okRoad ok_roads[] = {
    // Brightness/Contrast: every means of a value slider and edit, the pipette.
    {"Brightness/Contrast, typing", &MainWindow::_brightness_contrast_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editBrightness", "1"); },
     [](auto&, auto* d) { type_into(named_child<QLineEdit>(d, "editBrightness"), QStringLiteral("0.5")); }},
    {"Brightness/Contrast, slider drag", &MainWindow::_brightness_contrast_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editBrightness", "1"); },
     [](auto&, auto* d) { drag(slider(d, "sliderBrightness"), 30); }},
    {"Brightness/Contrast, wheel", &MainWindow::_brightness_contrast_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editBrightness", "1"); },
     [](auto&, auto* d) { wheel(slider(d, "sliderBrightness")); }},
    {"Brightness/Contrast, wheel, Return", &MainWindow::_brightness_contrast_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editBrightness", "1"); },
     [](auto&, auto* d) { wheel(slider(d, "sliderLocalContrast"), -2); }, true},
    {"Brightness/Contrast, arrow key", &MainWindow::_brightness_contrast_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editBrightness", "1"); },
     [](auto&, auto* d) { QTest::keyClick(slider(d, "sliderBrightness"), Qt::Key_Right); }},
    {"Brightness/Contrast, Page Up, Return", &MainWindow::_brightness_contrast_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editBrightness", "1"); },
     [](auto&, auto* d) { QTest::keyClick(slider(d, "sliderContrast"), Qt::Key_PageUp); }, true},
    {"Brightness/Contrast, 18% grey pipette", &MainWindow::_brightness_contrast_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editBrightness", "1"); },
     [](auto& t, auto* d) {
         click_tool(d, "grayPipetteButton");
         pick_at(t, kColourPoint);
     }},
    // Shadow/Highlight.
    {"Shadow/Highlight, wheel", &MainWindow::_shadow_highlight_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editShadow", "1.5"); },
     [](auto&, auto* d) { wheel(slider(d, "sliderShadow")); }},
    {"Shadow/Highlight, midtone pipette, Return", &MainWindow::_shadow_highlight_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editShadow", "1.5"); },
     [](auto& t, auto* d) {
         click_tool(d, "midtonePipetteButton");
         pick_at(t, kColourPoint);
     },
     true},
    {"Shadow/Highlight, preset Default", &MainWindow::_shadow_highlight_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editShadow", "1.5"); },
     [](auto&, auto* d) { preset_action(d, QPresetMenu::kDefault)->trigger(); }},
    // Veiling Glare.
    {"Veiling Glare, wheel", &MainWindow::_veiling_glare_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editAmount", "20"); },
     [](auto&, auto* d) { wheel(slider(d, "sliderAmount"), 3); }},
    {"Veiling Glare, pipette", &MainWindow::_veiling_glare_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editAmount", "20"); },
     [](auto& t, auto* d) {
         click_tool(d, "pipetteButton");
         pick_at(t, kColourPoint);
     }},
    // Sharpness.
    {"Sharpness, wheel, Return", &MainWindow::_sharpness_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editGamma", "2"); },
     [](auto&, auto* d) { wheel(slider(d, "sliderRadius"), 2); }, true},
    // Saturation.
    {"Saturation, wheel on a hue sector", &MainWindow::_saturation_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editHue", "30"); },
     [](auto&, auto* d) { wheel(slider(d, "sliderGain0"), 2); }},
    {"Saturation, arrow key on the hue", &MainWindow::_saturation_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editHue", "30"); },
     [](auto&, auto* d) { QTest::keyClick(slider(d, "sliderHue"), Qt::Key_Right); }},
    // Tint: its preview is computed when it opens.
    {"Tint, wheel", &MainWindow::_tint_slot, [](auto& t, auto* d) { type_and_preview(t, d, "editHue", "40"); },
     [](auto&, auto* d) { wheel(slider(d, "sliderHue"), 4); }},
    {"Tint, preset Default, Return", &MainWindow::_tint_slot,
     [](auto& t, auto* d) { type_and_preview(t, d, "editHue", "90"); },
     [](auto&, auto* d) { preset_action(d, QPresetMenu::kDefault)->trigger(); }, true},
    // White Balance: its pipette is on when it opens; a pick previews.
    {"White Balance, typing the source", &MainWindow::_white_balance_slot,
     [](auto& t, auto*) { pick_at(t, kColourPoint); },
     [](auto&, auto* d) { type_into(samples_row(d)->sourceChromaEdit(), QStringLiteral("12")); }},
    {"White Balance, typing the target, Return", &MainWindow::_white_balance_slot,
     [](auto& t, auto*) { pick_at(t, kColourPoint); },
     [](auto&, auto* d) { type_into(samples_row(d)->targetChromaEdit(), QStringLiteral("4")); }, true},
    {"White Balance, wheel on the temperature", &MainWindow::_white_balance_slot,
     [](auto& t, auto* d) {
         pick_at(t, kColourPoint);
         click(named_child<QCheckBox>(d, "checkColorTemp"), QPoint(6, 6));
     },
     [](auto&, auto* d) { wheel(slider(d, "sliderColorTemp"), 5); }},
    {"White Balance, pipette", &MainWindow::_white_balance_slot,
     [](auto& t, auto*) { pick_at(t, kColourPoint); },
     [](auto& t, auto*) { pick_at(t, kOtherColourPoint); }},
    // Color Tuning: a pair, then a new pick for the row.
    {"Color Tuning, pipette", &MainWindow::_color_tuning_slot, tuning_pair,
     [](auto& t, auto*) { pick_at(t, kOtherColourPoint); }},
    {"Color Tuning, pipette, Return", &MainWindow::_color_tuning_slot, tuning_pair,
     [](auto& t, auto*) { pick_at(t, kOtherColourPoint); }, true},
    {"Color Tuning, typing the target", &MainWindow::_color_tuning_slot, tuning_pair,
     [](auto&, auto* d) {
         colorSamplesWidget* row = samples_row(d);
         const double c = row->targetChromaEdit()->text().toDouble();
         type_into(row->targetChromaEdit(), QString::number(c + 1.0, 'f', 2));
     }},
    // Noise Elimination: the preview covers the tool's area only.
    {"Noise Elimination, area preview, Return", &MainWindow::_noise_elimination_slot, noise_area_preview,
     [](auto&, auto*) {}, true, false},
    {"Noise Elimination, wheel, OK", &MainWindow::_noise_elimination_slot, noise_area_preview,
     [](auto&, auto* d) { wheel(slider(d, "sliderThresholdColor"), -2); }},
};

}  // namespace

// The table's rows of the dialogs whose names begin a row's name, one
// test per family of dialogs.
static bool in_group(const okRoad& road, std::initializer_list<const char*> dialogs) {
    for (const char* name : dialogs)
        if (QLatin1String(road.name).startsWith(QLatin1String(name))) return true;
    return false;
}

// Rows whose change is made on a value slider (its wheel, a drag, its
// keys): the slider ends the change itself, and with the preview on the
// dialog computes it again at once.
static bool changed_on_a_slider(const okRoad& road) {
    const QLatin1String name(road.name);
    for (const char* means : {", wheel", ", slider drag", ", arrow key", ", Page Up"})
        if (name.contains(QLatin1String(means))) return true;
    return false;
}

void OperationOkRoads::okStoresTheFinalValues(std::initializer_list<const char*> dialogs) {
    for (const okRoad& road : ok_roads) {
        if (!in_group(road, dialogs)) continue;
        SCOPED_TRACE(road.name);
        // Each row on the image as it was opened.
        if (window->undoStore()->undo_count() > 1) window->undo_to_position(window->undoStore()->undo_count() - 1);
        ASSERT_EQ(window->undoStore()->undo_count(), 1);
        const _historic_image* source = window->undoStore()->current_image();
        const int before = window->undoStore()->undo_count();

        operationBaseDlg* d = open(road.launch);
        ASSERT_NE(d, nullptr);
        road.show(*this, d);
        ASSERT_EQ(d->previewStatus(), operationBaseDlg::previewShown);
        ASSERT_TRUE(previewed.has_value());
        const _operation_ui shownOperation = *previewed;

        road.change(*this, d);
        QCoreApplication::processEvents();
        ASSERT_EQ(dialog(), d);
        if (changed_on_a_slider(road)) {
            ASSERT_TRUE(previewed.has_value());
            EXPECT_FALSE(same_steps(*previewed, shownOperation)) << "the slider's change did not end";
        }

        // What OK must store: the final values run afresh on the source.
        const _operation_ui finalOperation = d->makeOperation();
        if (road.changes) {
            EXPECT_FALSE(same_steps(finalOperation, shownOperation)) << "the change changed nothing";
        }
        _progress_reporter::get_instance()->reset();
        std::unique_ptr<_historic_image> fresh;
        _image_processor().process(source, fresh, finalOperation);
        ASSERT_NE(fresh, nullptr);

        if (road.byReturn) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return ok()->isEnabled(); }, 3000));
            pressReturn();
        } else {
            clickOk();
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() == nullptr; }, 5000));
        ASSERT_EQ(window->undoStore()->undo_count(), before + 1);
        ASSERT_TRUE(handedOver.has_value());
        EXPECT_TRUE(same_steps(*handedOver, finalOperation));
        EXPECT_EQ(largest_difference(window->undoStore()->current_image(), fresh.get()), 0.0f);
    }
}


TEST_F(OperationOkRoads, BrightnessContrastOkStoresTheFinalValues) { okStoresTheFinalValues({"Brightness/Contrast"}); }

TEST_F(OperationOkRoads, ToneDialogsOkStoreTheFinalValues) {
    okStoresTheFinalValues({"Shadow/Highlight", "Veiling Glare", "Sharpness"});
}

TEST_F(OperationOkRoads, SaturationAndTintOkStoreTheFinalValues) { okStoresTheFinalValues({"Saturation", "Tint"}); }

TEST_F(OperationOkRoads, WhiteBalanceOkStoresTheFinalValues) { okStoresTheFinalValues({"White Balance"}); }

TEST_F(OperationOkRoads, ColorTuningAndNoiseOkStoreTheFinalValues) {
    okStoresTheFinalValues({"Color Tuning", "Noise Elimination"});
}

// Return and keypad Enter refuse what the greyed OK refuses, and take OK's
// own road when it is enabled.
TEST_F(OperationOkRoads, ReturnPressesOnlyAnEnabledOk) {
    struct row {
        const char* name;
        void (MainWindow::*launch)();
        std::function<void(operationBaseDlg*)> refused;  // leaves OK greyed
        std::function<void(operationBaseDlg*)> allowed;  // lets OK be pressed
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const row rows[] = {
        {"Resize with its values unchanged", &MainWindow::_resize_slot, [](operationBaseDlg*) {},
         [](operationBaseDlg* d) { type_into(named_child<QLineEdit>(d, "editWidth"), QStringLiteral("80")); },
         Qt::Key_Return, Qt::NoModifier},
        {"Brightness/Contrast showing Incorrect input", &MainWindow::_brightness_contrast_slot,
         [](operationBaseDlg* d) { type_into(named_child<QLineEdit>(d, "editBrightness"), QStringLiteral("25")); },
         [](operationBaseDlg* d) { type_into(named_child<QLineEdit>(d, "editBrightness"), QStringLiteral("2")); },
         Qt::Key_Enter, Qt::KeypadModifier},
        {"Noise Elimination with both kinds off", &MainWindow::_noise_elimination_slot,
         [](operationBaseDlg* d) { click(named_child<QCheckBox>(d, "checkColorNoise"), QPoint(6, 6)); },
         [](operationBaseDlg* d) { click(named_child<QCheckBox>(d, "checkBrightnessNoise"), QPoint(6, 6)); },
         Qt::Key_Return, Qt::NoModifier},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const int before = window->undoStore()->undo_count();
        operationBaseDlg* d = open(r.launch);
        ASSERT_NE(d, nullptr);
        r.refused(d);
        QPushButton* button = ok();
        ASSERT_TRUE(QTest::qWaitFor([button] { return !button->isEnabled(); }, 3000));
        pressReturn(r.key, r.modifiers);
        QCoreApplication::processEvents();
        EXPECT_FALSE(handedOver.has_value());
        EXPECT_EQ(window->undoStore()->undo_count(), before);
        ASSERT_EQ(dialog(), d);

        // Return on another button of the dialog still means OK.
        r.allowed(d);
        ASSERT_TRUE(QTest::qWaitFor([button] { return button->isEnabled(); }, 3000));
        const _operation_ui finalOperation = d->makeOperation();
        QTest::keyClick(named_child<QPushButton>(d, "cancelButton"), r.key, r.modifiers);
        ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() == nullptr; }, 5000));
        ASSERT_TRUE(handedOver.has_value());
        EXPECT_TRUE(same_steps(*handedOver, finalOperation));
        EXPECT_EQ(window->undoStore()->undo_count(), before + 1);
    }
}

// A value set by code obeys the range a typed one must keep: limited to it,
// with the status line saying so; a pick that finds no brightness changes
// nothing and says so.
TEST_F(OperationOkRoads, PickedAndPresetValuesKeepTheEditRanges) {
    const QString limited = QStringLiteral("is outside the range");

    // The bright point on black: about +126 EV asked, +20 EV given.
    {
        operationBaseDlg* d = open(&MainWindow::_brightness_contrast_slot);
        ASSERT_NE(d, nullptr);
        click_tool(d, "brightPipetteButton");
        window->clickLeftMouse(kBlackPoint);
        auto* ev = named_child<editValidatorDouble>(d, "editBrightness");
        EXPECT_EQ(ev->text(), "20.00");
        EXPECT_TRUE(ev->isInputValid());
        EXPECT_TRUE(d->statusMessage().contains(limited)) << d->statusMessage().toStdString();
        EXPECT_TRUE(d->statusMessage().endsWith("-20.00 to 20.00: set to 20.00")) << d->statusMessage().toStdString();
        EXPECT_FALSE(d->hasStatusMessage());  // a notice, no validation message
        EXPECT_EQ(slider(d, "sliderBrightness")->value(), 60);
        save_screenshot(d->window(), QStringLiteral("brightness_pick_limited"));
        const _operation_ui op = d->makeOperation();
        EXPECT_FLOAT_EQ(op.get_operations().at(0).get_params().get_float("brightness.EV"), 20.0f);
        // The 18% grey point on black finds nothing: the value stays.
        click_tool(d, "grayPipetteButton");
        window->clickLeftMouse(kBlackPoint);
        EXPECT_EQ(ev->text(), "20.00");
        EXPECT_EQ(d->statusMessage(), "No brightness at the picked point: the value stays");
        // Typing takes the notice away.
        type_into(ev, QStringLiteral("1"));
        EXPECT_TRUE(d->statusMessage().isEmpty());
        clickOk();
        ASSERT_TRUE(QTest::qWaitFor([this] { return dialog() == nullptr; }, 5000));
    }

    // The veiling glare's base point on black: it stays, finite.
    {
        operationBaseDlg* d = open(&MainWindow::_veiling_glare_slot);
        ASSERT_NE(d, nullptr);
        auto* label = named_child<QLabel>(d, "baseLabel");
        const QString base = label->text();
        type_into(named_child<QLineEdit>(d, "editAmount"), QStringLiteral("30"));
        click_tool(d, "pipetteButton");
        window->clickLeftMouse(kBlackPoint);
        EXPECT_EQ(label->text(), base);
        EXPECT_EQ(d->statusMessage(), "No brightness at the picked point: the value stays");
        const _operation_ui op = d->makeOperation();
        EXPECT_TRUE(std::isfinite(op.get_operations().at(0).get_params().get_float("bleaching-absolute.white")));
        EXPECT_FALSE(op.get_caption().contains("inf"));
        cancel();
    }

    // Presets that hold values beyond the edits' ranges.
    struct presetRow {
        const char* name;
        void (MainWindow::*launch)();
        std::vector<std::pair<const char*, const wchar_t*>> keys;
        const char* edit;
        const char* shown;
    };
    const presetRow rows[] = {
        {"Brightness/Contrast EV", &MainWindow::_brightness_contrast_slot, {{"EV", L"60"}}, "editBrightness", "20.00"},
        {"Shadow/Highlight shadow power", &MainWindow::_shadow_highlight_slot,
         {{"operation_type", L"shadow-highlight"}, {"highlight", L"1"}, {"shadow", L"9"}}, "editShadow", "5.00"},
        {"Veiling Glare amount", &MainWindow::_veiling_glare_slot, {{"%", L"500"}}, "editAmount", "100"},
        {"Sharpness radius", &MainWindow::_sharpness_slot, {{"radius", L"0.01"}}, "editRadius", "0.10"},
        {"Resize width", &MainWindow::_resize_slot, {{"width", L"99999"}, {"height", L"60"}}, "editWidth", "480"},
        {"Saturation hue angle", &MainWindow::_saturation_slot, {{"angle", L"500"}}, "editHue", "180"},
        {"Tint saturation", &MainWindow::_tint_slot, {{"chroma", L"250.7"}, {"hue", L"20"}}, "editSaturation", "100"},
        {"Noise Elimination radius", &MainWindow::_noise_elimination_slot,
         {{"nr-brightness", L"enable"}, {"nr-chromatic", L"enable"}, {"radius_br", L"9"}}, "editRadiusBrightness",
         "5.00"},
        {"White Balance temperature", &MainWindow::_white_balance_slot,
         {{"srce", L"0.05"}, {"srcf", L"0.02"}, {"dste", L"0"}, {"dstf", L"0"}, {"type", L"wb-bradford"},
          {"colortempvalue", L"50000"}},
         "editColorTemp", "10000"},
    };
    for (const presetRow& r : rows) {
        SCOPED_TRACE(r.name);
        operationBaseDlg* d = open(r.launch);
        ASSERT_NE(d, nullptr);
        _preset_item preset(d->operationType());
        zel::_config_params params;
        for (const auto& [key, value] : r.keys) params.set(key, value);
        preset.set_parameters(params);
        d->presetApply(preset);
        auto* edit = named_child<editValidator>(d, r.edit);
        EXPECT_EQ(edit->text(), QString::fromLatin1(r.shown));
        EXPECT_TRUE(edit->isInputValid());
        EXPECT_TRUE(d->statusMessage().contains(limited)) << d->statusMessage().toStdString();
        cancel();
    }
}
