// test-display: xvfb
// The dialogs that change the picture's geometry, on the dialogs' test host
// (real processor, undo store and worker thread) and driven with mouse and
// key events under a private X server: Resize (constrained sizes, percent
// mode, ranges, neutral values, the recent preset of percent mode); Free
// Rotate with the rotation line drawn on the real image view (modes, angle,
// caption, a tilted horizon straightened); Crop with the rectangle dragged
// on the real image view (edits, modes, ratios, presets, double click,
// closing). Each run
// is compared with the library's own transformation run directly on the
// same pixels; undo and redo restore size and pixels, captions replay as
// recipe lines and survive a Qor save in the image's history.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <zel/config_params.h>
#include <zel/image/history.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta_tag_history.h>
#include <zel/io/io_driver.h>
#include <zel/task_controller.h>
#include <zel/transformation/transform_driver.h>

#include "app/task_test_support.h"
#include "app/ui/chrome_test_support.h"
#include "app/ui/gui_test_support.h"
#include "app/ui/support/caption_round_trip.h"
#include "app/ui/support/operation_host.h"
#include "core/image_processor.h"
#include "core/preset_manager.h"
#include "core/zelinstance.h"
#include "helpers/image/operations_history.h"
#include "ui/chrome/dialog_frame.h"
#include "ui/operations/color_tuning_dlg.h"
#include "ui/operations/crop_dlg.h"
#include "ui/operations/free_rotate_dlg.h"
#include "ui/operations/resize_dlg.h"
#include "ui/operations/whitebalance_dlg.h"
#include "ui/view/gl_scene.h"
#include "ui/view/scene_widget.h"
#include "ui/widgets/color_samples_widget.h"
#include "ui/widgets/edit_validator.h"

namespace {

using chrome_test::click;

// A stand-in for the main window that answers only the image size: the
// dialogs' numbers for a large image without building its pixels.
class sizeOnlyWindow : public QWidget {
    Q_OBJECT
public:
    // Keeps the two numbers given here; no image and no pixels exist behind this window, so the
    // dialog's numbers for a 3000 x 2000 picture cost nothing to build.
    sizeOnlyWindow(int width, int height) : width_(width), height_(height) {}
public slots:
    // Answers with a map keyed "width" and "height". The Resize test builds its dialog on this
    // window, and its opening edits (3000, 2000) and maxima (9000, 6000, three times each side)
    // follow from these two values alone.
    QVariantMap getImageWidthHeight() {
        return {{QStringLiteral("width"), width_}, {QStringLiteral("height"), height_}};
    }

private:
    int width_, height_;
};

// Gives each test a fresh operationHost, named after the running test and rooted in the test root,
// so undo entries, history and presets of one test never reach the next.
class GeometryDialogTest : public ::testing::Test {
protected:
    // Starts the library first, because the host and every dialog built on it run library
    // transformations.
    void SetUp() override {
        start_library_for_tests();
        // Tests that screenshot the custom look set this flag to false before they open a dialog;
        // setting it here and again in TearDown makes every other test start with the system look.
        dialogSystemView = true;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        host = std::make_unique<operationHost>(QString::fromLatin1(info->name()),
                                               QString::fromStdString(app_test_root()));
    }
    void TearDown() override {
        // The host goes first, so the dialogs it owns are destroyed while the flag still holds the
        // value they were built with; only then is the flag reset.
        host.reset();
        dialogSystemView = true;
    }

    template <class Dialog>
    Dialog* open() {
        // The host is the dialog's parent and owner, so the test never deletes it. Closing or
        // cancelling destroys it, which the QPointer checks below rely on.
        auto* dialog = new Dialog(host.get());
        host->showOperationDialog(dialog);
        // EXPECT rather than ASSERT: a window that is never exposed is reported, yet the dialog is
        // still returned to the test.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
        return dialog;
    }

    std::unique_ptr<operationHost> host;
};

template <class T>
T* geometry_child(QWidget* dialog, const char* name) {
    // On a miss this records a failure carrying the object name and hands back null, so a renamed
    // child shows up by its name.
    T* found = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QPushButton* ok_button(QWidget* dialog) { return geometry_child<QPushButton>(dialog, "okButton"); }

// Types `text` over the edit's content, as a user does.
void type_over(QLineEdit* edit, const QString& text) {
    // Focus and selectAll come first so that the typed keys replace the whole content. Each key
    // arrives on its own, so typing "1500" makes the edit see "1", "15", "150" and then "1500", as
    // it would for a user.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// OK is enabled (or not) by the next tick of the dialog's button check.
bool ok_enabled_soon(QWidget* dialog, bool enabled) {
    // Polls for up to five seconds and returns false on timeout, so a caller's EXPECT reports a
    // button that never reached the wanted state.
    return QTest::qWaitFor([&] { return ok_button(dialog)->isEnabled() == enabled; }, 5000);
}

std::unique_ptr<zel::image::_internal_image> geometry_copy_of(const zel::image::_internal_image& source) {
    // A new image with the source's width, height and get_B0() value; its three channels are then
    // copied sample by sample, so the copy does not change when the store later replaces or edits
    // the state.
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

// The library's own run of a transformation on a copy of the state's image.
std::unique_ptr<zel::image::_internal_image> geometry_library_run(const _historic_image* state, const std::string& name,
                                                         const zel::_config_params& params) {
    // The transformation runs on a copy, so the state in the store, which the dialog is about to
    // change, stays as it was.
    auto image = geometry_copy_of(*state->get_image());
    // A dummy controller, since the run is on the test thread and nothing watches its progress or
    // cancels it.
    zel::_task_controller_dummy none;
    _zelinstance::get_instance()->get_transform_driver()->run(name, image.get(), params, &none);
    return image;
}

// Empty when the two images have the same size and the same samples.
std::string differs(const zel::image::_internal_image& a, const zel::image::_internal_image& b) {
    // Sizes are compared first, because the pixel loop indexes both images with the first one's
    // bounds. For example, 75 x 50 against 76 x 50 gives "size 75x50 against 76x50".
    if (a.get_width() != b.get_width() || a.get_height() != b.get_height())
        return "size " + std::to_string(a.get_width()) + "x" + std::to_string(a.get_height()) + " against " +
               std::to_string(b.get_width()) + "x" + std::to_string(b.get_height());
    // Stops at the first sample that differs in any channel, scanning row by row, and names that
    // pixel. An exact float comparison is used, as the dialog and the library are expected to give
    // identical results.
    for (int y = 0; y < a.get_height(); ++y)
        for (int x = 0; x < a.get_width(); ++x)
            if (a.get_channel_B()[y][x] != b.get_channel_B()[y][x] ||
                a.get_channel_e()[y][x] != b.get_channel_e()[y][x] ||
                a.get_channel_f()[y][x] != b.get_channel_f()[y][x])
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    // The empty string is the "same" answer, so EXPECT_EQ(differs(...), "") prints the difference
    // itself on failure.
    return {};
}

// The document saved as Qor with its history, as the main window saves it,
// and the history lines read back from the file.
std::vector<std::wstring> geometry_history_after_qor_save(operationHost& host, const QString& name) {
    _historic_image* state = host.getOriginalImage();
    QString key;
    // Writes the host's current history lines into the original image and fills `key` with the tag
    // they are stored under; the same key picks the tag out of the file read back below.
    append_operations_history(*state->get_image(), host.getCurrentHistory(), key);
    const QString path = QDir(QString::fromStdString(app_test_root())).filePath(name + ".qor");
    zel::_config_params params;
    params.set("file", path.toStdWString());
    params.set("format", L"qor");
    // Saved with format "qor" at a path in the test root that is named after the caller's `name`.
    _image_processor().save(state, params);
    zel::_config_params in;
    in.set("file", path.toStdWString());
    zel::_task_controller_dummy controller;
    // The file is loaded back through the input driver, so the lines checked are the ones that
    // went through writing and reading, not the ones held in memory.
    const auto back = zel::io::input_driver_load_file(controller, 0, in);
    // The file is removed before any check, so no test leaves it behind whatever the outcome.
    QFile::remove(path);
    // An empty vector on a failed load, or on anything but exactly one history tag, can never
    // equal the caller's expected lines, so the test fails there.
    if (!back) return {};
    const zel::image::_meta_collection read = read_operations_history(back.get());
    if (read.get_tag_map().size() != 1) return {};
    return zel::image::meta_tag_to_history(read.get_tag(key.toStdString())).get_operations();
}

// Converts each line to std::wstring, the element type the history read back from the file uses,
// so the two lists compare directly.
std::vector<std::wstring> wide(const QStringList& lines) {
    std::vector<std::wstring> out;
    for (const QString& line : lines) out.push_back(line.toStdWString());
    return out;
}

// ---------------------------------------------------------------- Resize

struct resize_controls {
    // Finds the dialog's controls by object name; a renamed control fails here with its name.
    explicit resize_controls(QWidget* dialog)
        : width(geometry_child<editValidatorInt>(dialog, "editWidth")),
          height(geometry_child<editValidatorInt>(dialog, "editHeight")),
          unit(geometry_child<QComboBox>(dialog, "comboUnit")),
          constrain(geometry_child<QCheckBox>(dialog, "checkConstrain")),
          label(geometry_child<QLabel>(dialog, "labelSize")) {}
    // The unit chosen with the keyboard, as activated(int) reports it.
    void choose(int index) {
        // One key press moves by one entry only, so this reaches `index` just when it is next to
        // the current one, as with the two units used here, index 0 and index 1.
        unit->setFocus();
        QTest::keyClick(unit, index > unit->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    }
    editValidatorInt* width;
    editValidatorInt* height;
    QComboBox* unit;
    QCheckBox* constrain;
    QLabel* label;
};

TEST_F(GeometryDialogTest, ResizeNumbersOnA3000x2000Image) {
    // The dialog is built on the size-only window and not on the host: only its numbers are
    // checked here, and nothing is run.
    sizeOnlyWindow window(3000, 2000);
    auto* dialog = new resizeDlg(&window);
    dialog->showDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog->window()));
    resize_controls c(dialog);

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Resize"));
    EXPECT_EQ(c.width->text(), QStringLiteral("3000"));
    EXPECT_EQ(c.height->text(), QStringLiteral("2000"));
    EXPECT_EQ(c.unit->currentIndex(), 0);
    EXPECT_TRUE(c.constrain->isChecked());
    EXPECT_FALSE(geometry_child<QCheckBox>(dialog, "previewButton")->isVisible());
    EXPECT_TRUE(c.label->text().isEmpty());
    // Maximum is three times the image's side: 3 x 3000 = 9000 and 3 x 2000 = 6000; the minimum is
    // 1.
    EXPECT_EQ(c.width->maximum(), 9000);
    EXPECT_EQ(c.height->maximum(), 6000);
    EXPECT_EQ(c.width->minimum(), 1);
    EXPECT_TRUE(ok_enabled_soon(dialog, false));  // the image's own size

    // Constrained: the height follows, rounded half up.
    const struct {
        const char* typed;
        const char* height;
    } widths[] = {{"1500", "1000"}, {"1501", "1001"}, {"1499", "999"}, {"9000", "6000"}};
    for (const auto& w : widths) {
        type_over(c.width, QString::fromLatin1(w.typed));
        EXPECT_EQ(c.height->text(), QString::fromLatin1(w.height)) << w.typed;
    }
    // The other way the ratio is 3000 / 2000: 1001 x 1.5 = 1501.5.
    type_over(c.height, QStringLiteral("1001"));
    EXPECT_EQ(c.width->text(), QStringLiteral("1502"));  // 1501.5 rounded up
    EXPECT_TRUE(ok_enabled_soon(dialog, true));
    save_screenshot(dialog->frame(), QStringLiteral("resize_dialog_pixels"));

    // Beyond three times the image: refused with the message.
    type_over(c.width, QStringLiteral("9001"));
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Incorrect input"));
    EXPECT_TRUE(ok_enabled_soon(dialog, false));

    // Percent: 100 x 100, the label shows pixels, ranges 1..300.
    c.choose(1);
    // ASSERT, because every percent check below depends on the key press having moved the box to
    // index 1.
    ASSERT_EQ(c.unit->currentIndex(), 1);
    EXPECT_EQ(c.width->text(), QStringLiteral("100"));
    EXPECT_EQ(c.height->text(), QStringLiteral("100"));
    EXPECT_EQ(c.width->maximum(), 300);
    EXPECT_EQ(c.height->maximum(), 300);
    // In percent mode the label turns the percentages into pixels: 100 % of 3000 x 2000.
    EXPECT_EQ(c.label->text(), QStringLiteral("3000 x 2000 px"));
    EXPECT_FALSE(dialog->hasStatusMessage());
    EXPECT_TRUE(ok_enabled_soon(dialog, false));
    // With the proportions kept, the height follows the width in percent too; 50 % of 3000 x 2000
    // gives 1500 x 1000.
    type_over(c.width, QStringLiteral("50"));
    EXPECT_EQ(c.height->text(), QStringLiteral("50"));
    EXPECT_EQ(c.label->text(), QStringLiteral("1500 x 1000 px"));
    EXPECT_TRUE(ok_enabled_soon(dialog, true));
    save_screenshot(dialog->frame(), QStringLiteral("resize_dialog_percent"));
    // The caption holds the percentages, as a recipe reads them; the step
    // holds pixels.
    const _operation_ui op = dialog->makeOperation();
    EXPECT_EQ(op.get_caption(), QStringLiteral("Resize(50, 50, %)"));
    ASSERT_EQ(op.get_operations().size(), 1);
    EXPECT_EQ(op.get_operations()[0].get_name(), "resize");
    EXPECT_EQ(op.get_operations()[0].get_params().get("resize.width"), L"1500");
    EXPECT_EQ(op.get_operations()[0].get_params().get("resize.height"), L"1000");
    // The same number picks the recent presets further down, in presetsOf(4, ...).
    EXPECT_EQ(op.get_type(), 4);
    // 301 is one past the 300 percent maximum.
    type_over(c.width, QStringLiteral("301"));
    EXPECT_EQ(dialog->statusMessage(), QStringLiteral("Incorrect input"));

    // Back to pixels: the image's own size again, neutral.
    c.choose(0);
    // Going back to pixels resets both edits to the image's size, not to the pixel value of the
    // typed 50 %.
    EXPECT_EQ(c.width->text(), QStringLiteral("3000"));
    EXPECT_EQ(c.height->text(), QStringLiteral("2000"));
    EXPECT_EQ(c.width->maximum(), 9000);
    EXPECT_TRUE(c.label->text().isEmpty());
    EXPECT_FALSE(dialog->hasStatusMessage());
    EXPECT_TRUE(ok_enabled_soon(dialog, false));

    // Free proportions, then constrained again: the edits and what OK would
    // run return to the image's size together.
    click(c.constrain, QPoint(6, c.constrain->height() / 2));
    ASSERT_FALSE(c.constrain->isChecked());
    type_over(c.width, QStringLiteral("1000"));
    // Without the constraint the height keeps its value when the width changes.
    EXPECT_EQ(c.height->text(), QStringLiteral("2000"));
    EXPECT_TRUE(ok_enabled_soon(dialog, true));
    click(c.constrain, QPoint(6, c.constrain->height() / 2));
    ASSERT_TRUE(c.constrain->isChecked());
    // Ticking the constraint again brings both edits back to the image's size rather than fitting
    // the height to the typed 1000.
    EXPECT_EQ(c.width->text(), QStringLiteral("3000"));
    EXPECT_EQ(c.height->text(), QStringLiteral("2000"));
    EXPECT_TRUE(ok_enabled_soon(dialog, false));

    // Cancel: the window answers nothing, the dialog closes.
    QPointer<resizeDlg> guard(dialog);
    click(geometry_child<QPushButton>(dialog, "cancelButton"), QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 2000));
}

TEST_F(GeometryDialogTest, ResizeRunsAsTheLibraryAndUndoes) {
    // The host holds a real 300 x 200 state, so OK really runs through the processor and the undo
    // store.
    host->openImage(make_test_state(300, 200));
    const _historic_image* source = host->store()->current_image();
    // A snapshot taken before any change, for comparing after undo.
    const auto before = geometry_copy_of(*source->get_image());

    auto* dialog = open<resizeDlg>();
    resize_controls c(dialog);
    type_over(c.width, QStringLiteral("151"));
    // 151 x 200 / 300 = 100.67, rounded to 101.
    EXPECT_EQ(c.height->text(), QStringLiteral("101"));  // 100.67
    const _operation_ui op = dialog->makeOperation();
    // The caption must replay as the same operation on the same source; the check runs before OK,
    // while the source is still the current state.
    const captionRoundTrip replay = check_caption_round_trip(op, *source, host.get(), 0.0);
    EXPECT_TRUE(replay.ok) << replay.message.toStdString();
    zel::_config_params params;
    params.set_int("resize.width", 151);
    params.set_int("resize.height", 101);
    // The library is given the numbers the dialog shows, 151 x 101, so an equal result means the
    // dialog ran exactly these.
    const auto library = geometry_library_run(source, "resize", params);

    ASSERT_TRUE(ok_enabled_soon(dialog, true));
    click(ok_button(dialog), QPoint(10, 10));
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    // The host counts its OK calls: one click, one run.
    EXPECT_EQ(host->okCalls, 1);
    const auto after = geometry_copy_of(*host->store()->current_image()->get_image());
    EXPECT_EQ(differs(*after, *library), "");
    // The history line holds pixels after a pixel-mode run; the undo entry holds only the dialog's
    // name.
    EXPECT_EQ(host->getCurrentHistory(), QStringList{QStringLiteral("Resize(151, 101, px)")});
    EXPECT_EQ(host->undoEntries, QStringList{QStringLiteral("Resize")});

    host->undo();
    // Undo must restore the pixels and the 300 x 200 size, and redo the resized result, pixel for
    // pixel.
    EXPECT_EQ(differs(*host->store()->current_image()->get_image(), *before), "");
    host->redo();
    EXPECT_EQ(differs(*host->store()->current_image()->get_image(), *after), "");

    // In percent: the operation is in pixels, the recent preset in percent.
    auto* percent = open<resizeDlg>();
    // This dialog starts from the 151 x 101 result of the first run.
    resize_controls p(percent);
    p.choose(1);
    type_over(p.width, QStringLiteral("50"));
    // 50 % of 151 x 101 is 75.5 x 50.5, which the label shows as 75 x 50, the size the run gives
    // below.
    EXPECT_EQ(p.label->text(), QStringLiteral("75 x 50 px"));  // of 151 x 101
    // Its caption replays as the same pixels.
    const captionRoundTrip percentReplay =
        check_caption_round_trip(percent->makeOperation(), *host->store()->current_image(), host.get(), 0.0);
    EXPECT_TRUE(percentReplay.ok) << percentReplay.message.toStdString();
    ASSERT_TRUE(ok_enabled_soon(percent, true));
    click(ok_button(percent), QPoint(10, 10));
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    EXPECT_EQ(host->store()->current_image()->get_image()->get_width(), 75);
    EXPECT_EQ(host->store()->current_image()->get_image()->get_height(), 50);
    EXPECT_EQ(host->getCurrentHistory().last(), QStringLiteral("Resize(50, 50, %)"));

    // A fresh manager reads the stored presets, so the recent entry must have been written out by
    // the OK of the percent run.
    QPresetManager store;
    ASSERT_TRUE(store.load());
    // Exactly one recent entry: the percent run, stored in percent with unit "pc", not the pixels
    // the operation carried.
    const QList<_preset_item> recent = store.presetsOf(4, _preset_item::KIND_RECENT);
    ASSERT_EQ(recent.size(), 1);
    const zel::_config_params stored = recent.first().parameters();
    EXPECT_EQ(stored.get("width"), L"50");
    EXPECT_EQ(stored.get("height"), L"50");
    EXPECT_EQ(stored.get("unit"), L"pc");
    EXPECT_EQ(stored.get("constrain"), L"true");

    // The recent preset applies back to 50 % (accepted by the 1..300 edits).
    auto* again = open<resizeDlg>();
    resize_controls a(again);
    QAction* recentAction = nullptr;
    // The recent preset is reached by the menu action's text "Recent"; if no action bears it, the
    // ASSERT below stops the test.
    for (QAction* action : again->presets()->actions())
        if (action->text() == QStringLiteral("Recent")) recentAction = action;
    ASSERT_NE(recentAction, nullptr);
    recentAction->trigger();
    EXPECT_EQ(a.unit->currentIndex(), 1);
    EXPECT_EQ(a.width->text(), QStringLiteral("50"));
    EXPECT_EQ(a.height->text(), QStringLiteral("50"));
    EXPECT_TRUE(a.width->isInputValid());
    EXPECT_FALSE(again->hasStatusMessage());
    // Applied to the current 75 x 50 image, 50 % is 37.5 x 25, shown as 37 x 25.
    EXPECT_EQ(a.label->text(), QStringLiteral("37 x 25 px"));
    // Default: pixels, the image's size, constrained.
    click(a.constrain, QPoint(6, a.constrain->height() / 2));
    // The default goes back to pixels and to the current image's size, 75 x 50, which leaves OK
    // disabled.
    again->presetDefault();
    EXPECT_EQ(a.unit->currentIndex(), 0);
    EXPECT_EQ(a.width->text(), QStringLiteral("75"));
    EXPECT_EQ(a.height->text(), QStringLiteral("50"));
    EXPECT_TRUE(a.constrain->isChecked());
    EXPECT_TRUE(ok_enabled_soon(again, false));
    again->close();

    // Both runs, in order, must survive the save and the reading back, each in the unit it was
    // made in.
    EXPECT_EQ(geometry_history_after_qor_save(*host, QStringLiteral("resize")),
              wide({QStringLiteral("Resize(151, 101, px)"), QStringLiteral("Resize(50, 50, %)")}));
}

TEST_F(GeometryDialogTest, ResizeCustomStyleScreenshot) {
    // Set before the image opens and the dialog is built, so the dialog takes the custom look;
    // TearDown sets it back.
    dialogSystemView = false;
    host->openImage(make_test_state(300, 200));
    auto* dialog = open<resizeDlg>();
    resize_controls c(dialog);
    c.choose(1);
    type_over(c.width, QStringLiteral("50"));
    ASSERT_TRUE(ok_enabled_soon(dialog, true));
    save_screenshot(dialog->frame(), QStringLiteral("resize_dialog_custom"));
}

// Pixels of `rect` in the picture that differ from `colour` by more than a
// little in any channel.
int pixels_unlike(const QImage& picture, const QRect& rect, QRgb colour) {
    // Loops over top..bottom and left..right inclusive, as QRect's bottom() and right() are the
    // last row and column. A pixel counts when any channel differs from `colour` by more than 40
    // out of 255.
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) > 40 || std::abs(qGreen(p) - qGreen(colour)) > 40 ||
                std::abs(qBlue(p) - qBlue(colour)) > 40)
                ++n;
        }
    return n;
}

// In both themes the small "+" and "-" zoom buttons of White Balance and
// Colour Tuning have room for their glyphs, Resize's unit box draws its
// drop-down arrow and a ticked box shows its tick.
TEST_F(GeometryDialogTest, ThemesShowZoomGlyphsComboArrowsAndTicks) {
    host->openImage(make_test_state(300, 200));
    // The custom look, so the theme style sheets below decide how the controls are drawn.
    dialogSystemView = false;
    auto* dialog = open<resizeDlg>();
    resize_controls c(dialog);
    // Built on the stack and never shown; only their child buttons are measured.
    whitebalanceDlg balance(host.get());
    colorTuningDlg tuning(host.get());
    for (const char* theme : {"LightGrey", "DarkGrey"}) {
        SCOPED_TRACE(theme);
        // Each theme's style sheet is read from the resources and set on the whole application.
        QFile sheet(QStringLiteral(":/themes/%1.qss").arg(QString::fromLatin1(theme)));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        // Lets the new style sheet reach the widgets before they are measured.
        QCoreApplication::processEvents();

        for (QWidget* owner : {static_cast<QWidget*>(&balance), static_cast<QWidget*>(&tuning)}) {
            int glyphs = 0;
            // Only the buttons whose text is exactly "+" or "-" are counted, and the check below
            // asks for two in each dialog.
            for (QPushButton* button : owner->findChildren<QPushButton*>()) {
                if (button->text() != QStringLiteral("+") && button->text() != QStringLiteral("-")) continue;
                ++glyphs;
                // Polishing applies the style sheet to this button, so its size and font are the
                // themed ones.
                button->ensurePolished();
                QStyleOptionButton option;
                option.initFrom(button);
                option.rect = QRect(QPoint(0, 0), button->size());
                option.text = button->text();
                // The style's contents rect is the button's size less the frame and padding the
                // theme gives it; the glyph's advance and the font's height must both fit inside.
                const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
                EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), contents.width())
                    << owner->metaObject()->className() << " " << button->text().toStdString();
                EXPECT_LE(button->fontMetrics().height(), contents.height());
            }
            EXPECT_EQ(glyphs, 2) << owner->metaObject()->className();
        }

        // The colour rows' numbers keep their widest text whole.
        colorSamplesWidget row(nullptr, 0);
        row.ensurePolished();
        // Activating the layout gives the edits their final sizes before they are measured.
        row.layout()->activate();
        const QList<QLineEdit*> edits = row.findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 4);
        for (QLineEdit* edit : edits) {
            edit->ensurePolished();
            QStyleOptionFrame frame;
            frame.initFrom(edit);
            frame.rect = QRect(QPoint(0, 0), edit->size());
            // The frame width is put into the option, so the contents rect leaves out the edit's
            // frame as the style draws it.
            frame.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit);
            const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &frame, edit);
            // The edit keeps a margin of 2 pixels on each side of its text.
            EXPECT_LE(edit->fontMetrics().horizontalAdvance(QStringLiteral("360.00")), contents.width() - 4)
                << edit->width();
        }

        // The unit box: the arrow's part holds more than the box's own colour.
        QStyleOptionComboBox box;
        box.initFrom(c.unit);
        box.editable = false;
        // Non-editable with every sub-control, so the style gives the arrow's rect as it draws it
        // for this box.
        box.subControls = QStyle::SC_All;
        const QRect arrow =
            c.unit->style()->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxArrow, c.unit);
        ASSERT_FALSE(arrow.isEmpty());
        const QImage unit = c.unit->grab().toImage();
        // The reference colour is taken three pixels left of the arrow's part at mid height,
        // inside the field.
        const QRgb field = unit.pixel(arrow.left() - 3, unit.height() / 2);
        // More than six pixels of the arrow's part must differ from the field's colour, or no
        // arrow was drawn.
        EXPECT_GT(pixels_unlike(unit, arrow, field), 6);

        // The ticked box: its indicator holds a mark over the ticked fill.
        c.constrain->setChecked(true);
        QStyleOptionButton check;
        check.initFrom(c.constrain);
        const QRect indicator =
            c.constrain->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &check, c.constrain);
        const QImage ticked = c.constrain->grab().toImage();
        // Inset by two pixels on each side to leave out the indicator's border; the fill is taken
        // at the inset's top-left corner, where a centred mark does not reach.
        const QRect inside = indicator.adjusted(2, 2, -2, -2);
        const QRgb fill = ticked.pixel(inside.topLeft());
        EXPECT_GT(pixels_unlike(ticked, inside, fill), 6);
        save_screenshot(dialog->frame(), QStringLiteral("resize_dialog_%1").arg(QString::fromLatin1(theme)));
    }
    // An empty sheet puts the application back on the default look for later tests.
    qApp->setStyleSheet(QString());
}

// ------------------------------------------------------- the image view

// The image view of the main window, showing a state's display bitmap at
// scale 1, with its tools driven by mouse events.
struct image_view {
    // The outer window that holds the scene widget.
    QWidget frame;
    cSceneWidget* holder;
    glScene* scene;
    // Builds the view's widgets, shows the window and waits for it to be exposed, and only then
    // sets the bitmap and scale 1, so one image pixel takes about one view pixel.
    explicit image_view(const _bitmap_image_rgb32* bitmap) {
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        holder = new cSceneWidget;
        layout->addWidget(holder);
        scene = new glScene(holder);
        holder->setScene(scene);
        // 20 + 460 ends at x = 480, so the dialogs moved to x = 500 do not cover the view.
        frame.setGeometry(20, 40, 460, 360);
        frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
        scene->setImage(bitmap);
        scene->setScale(1.0f);
    }
    // A view pixel showing image pixel p (not on an edge between two).
    QPoint viewOf(QPoint p) const {
        // Scans every view pixel and returns the first one that maps to `p` with neither edge flag
        // set, so a press lands inside the image pixel and not on its border.
        for (int y = 0; y < scene->height(); ++y)
            for (int x = 0; x < scene->width(); ++x) {
                bool xe = false, ye = false;
                if (scene->mapToImage(QPoint(x, y), &xe, &ye) == p && !xe && !ye) return QPoint(x, y);
            }
        ADD_FAILURE() << "image pixel not shown";
        return QPoint(-1, -1);
    }
    // A left-button drag between image pixels, through intermediate moves.
    void drag(QPoint from, QPoint to) {
        // Four moves at quarter steps. From view (10, 20) to (110, 60) the moves go through (35,
        // 30), (60, 40), (85, 50) and (110, 60), and the release is at the end point.
        const QPoint a = viewOf(from), b = viewOf(to);
        QTest::mousePress(scene, Qt::LeftButton, {}, a);
        for (int k = 1; k <= 4; ++k) QTest::mouseMove(scene, a + (b - a) * k / 4);
        QTest::mouseRelease(scene, Qt::LeftButton, {}, b);
    }
};

// A combo box set with the keyboard, as activated(int) reports it.
void choose(QComboBox* combo, int index) {
    // Unlike resize_controls::choose, steps one entry at a time until the index is reached, so any
    // index works.
    combo->setFocus();
    while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > index) QTest::keyClick(combo, Qt::Key_Up);
}

// --------------------------------------------------------- Free Rotate

// A dark image with a bright line, 2 pixels thick, falling from (20, 40) to
// (180, 54): a horizon tilted by 5 degrees.
std::unique_ptr<_historic_image> make_horizon_state() {
    // 200 x 120, with 0.2f as the third value; the two colour channels stay at 0, so only channel
    // B carries the line.
    auto image = std::make_unique<zel::image::_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(200, 120, 0.2f));
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            // The line's centre row at column x: 40 at x = 20 and 40 + 160 x 14 / 160 = 54 at x =
            // 180. Rows nearer than 1.0 to it get 1.0, the rest 0.05.
            const double line = 40.0 + (x - 20) * 14.0 / 160.0;
            image->get_channel_B()[y][x] = std::abs(y - line) < 1.0 ? 1.0f : 0.05f;
            image->get_channel_e()[y][x] = 0.0f;
            image->get_channel_f()[y][x] = 0.0f;
        }
    zel::_task_controller_dummy none;
    // The library image is turned into a history state, which is what openImage takes.
    return _historic_image::from_working_image(*image, none);
}

// The row of the brightest pixel of a column (the centre of gravity of the
// bright samples).
double line_row(const zel::image::_internal_image& image, int column) {
    // Only samples above 0.3 count, which leaves out the 0.05 background; the row is the mean of
    // their rows weighted by brightness.
    double sum = 0.0, weight = 0.0;
    for (int y = 0; y < image.get_height(); ++y) {
        const double b = image.get_channel_B()[y][column];
        if (b > 0.3) {
            sum += y * b;
            weight += b;
        }
    }
    // -1 when the column has no bright sample; the tests ASSERT against that before comparing
    // rows.
    return weight > 0.0 ? sum / weight : -1.0;
}

TEST_F(GeometryDialogTest, FreeRotateModesAngleAndCaption) {
    host->openImage(make_test_state(60, 40));
    auto* dialog = open<freeRotateDlg>();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Free Rotate"));
    // The dialog's size is exactly 220 x 220.
    EXPECT_EQ(dialog->size(), QSize(220, 220));
    EXPECT_FALSE(geometry_child<QCheckBox>(dialog, "previewButton")->isVisible());
    EXPECT_FALSE(geometry_child<QPushButton>(dialog, "toolButtonPresets")->isVisible());
    EXPECT_TRUE(dialog->radioAutomatic->isChecked());
    EXPECT_EQ(dialog->mode(), freeRotateAutomatic);
    EXPECT_EQ(dialog->groupBox->title(), QStringLiteral("Align image to the line"));
    EXPECT_TRUE(ok_enabled_soon(dialog, true));  // never neutral
    save_screenshot(dialog->frame(), QStringLiteral("free_rotate_dialog_system"));

    // Records each mode the dialog sends, with the mode as the first argument.
    QSignalSpy modes(dialog, &freeRotateDlg::changedRotateMode);
    click(dialog->radioVertical, QPoint(6, dialog->radioVertical->height() / 2));
    ASSERT_EQ(modes.count(), 1);  // the unchecked Automatic sends nothing
    EXPECT_EQ(modes.at(0).at(0).value<enumFreeRotateMode>(), freeRotateVertical);
    click(dialog->radioHorizontal, QPoint(6, dialog->radioHorizontal->height() / 2));
    ASSERT_EQ(modes.count(), 2);
    EXPECT_EQ(modes.at(1).at(0).value<enumFreeRotateMode>(), freeRotateHorizontal);
    // Clicking the radio button that is already checked changes nothing, so the count stays at 2.
    click(dialog->radioHorizontal, QPoint(6, dialog->radioHorizontal->height() / 2));
    EXPECT_EQ(modes.count(), 2);

    // Called as the tool would call it when a line is drawn, without any view.
    dialog->changingRotateAngle(-2.5f);
    const _operation_ui op = dialog->makeOperation();
    // The angle is written with three decimals and a degree sign.
    EXPECT_EQ(op.get_caption(), QStringLiteral("Free Rotate(-2.500") + QChar(0x00B0) + QStringLiteral(")"));
    ASSERT_EQ(op.get_operations().size(), 1);
    EXPECT_EQ(op.get_operations()[0].get_name(), "rotate");
    EXPECT_EQ(op.get_operations()[0].get_params().get("rotate.angle"), L"-2.5");
    EXPECT_EQ(op.get_type(), 22);
    // Round trip on the current state, since no run has changed it.
    const captionRoundTrip replay = check_caption_round_trip(op, *host->store()->current_image(), host.get(), 0.0);
    EXPECT_TRUE(replay.ok) << replay.message.toStdString();
}

TEST_F(GeometryDialogTest, FreeRotateEachButtonRunsOnce) {
    host->openImage(make_test_state(60, 40));
    // OK without a line: a rotation by 0, run once even when refused.
    QPointer<freeRotateDlg> dialog = open<freeRotateDlg>();
    // The host refuses the run, and the dialog must stay open with its OK still working.
    host->cancelRuns = true;
    click(ok_button(dialog), QPoint(10, 10));
    EXPECT_EQ(host->okCalls, 1);
    // Lets posted events run, so a close caused by the refused OK would have happened before the
    // checks.
    QTest::qWait(0);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    host->cancelRuns = false;
    // With runs accepted, the second OK runs once more and closes the dialog.
    click(ok_button(dialog), QPoint(10, 10));
    EXPECT_EQ(host->okCalls, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 2000));
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    EXPECT_EQ(host->getCurrentHistory(),
              QStringList{QStringLiteral("Free Rotate(0.000") + QChar(0x00B0) + QStringLiteral(")")});
    // A rotation by 0 leaves the 60-pixel width as it was.
    EXPECT_EQ(host->store()->current_image()->get_image()->get_width(), 60);

    QPointer<freeRotateDlg> cancelled = open<freeRotateDlg>();
    click(geometry_child<QPushButton>(cancelled, "cancelButton"), QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cancelled.isNull(); }, 2000));
    EXPECT_EQ(host->cancelCalls, 1);
    EXPECT_EQ(host->okCalls, 2);
}

TEST_F(GeometryDialogTest, FreeRotateStraightensAHorizonDrawnWithTheTool) {
    host->openImage(make_horizon_state());
    const _historic_image* source = host->store()->current_image();
    const auto before = geometry_copy_of(*source->get_image());
    // Confirms the line falls 14 rows between columns 20 and 180 before the tool measures it.
    ASSERT_NEAR(line_row(*before, 180) - line_row(*before, 20), 14.0, 0.5);
    // The view shows the very state the dialog will change.
    image_view view(source->get_bitmap());

    auto* dialog = new freeRotateDlg(host.get());
    // As the main window connects them.
    toolFreeRotate* tool = view.scene->rotateTool();
    QObject::connect(tool, SIGNAL(changingRotateAngle(float)), dialog, SLOT(changingRotateAngle(float)));
    QObject::connect(dialog, SIGNAL(changedRotateMode(enumFreeRotateMode)), tool,
                     SLOT(changedRotateMode(enumFreeRotateMode)));
    host->showOperationDialog(dialog);
    // Placed right of the view (which ends at x = 480), so the drag lands on the image and not on
    // the dialog.
    dialog->move(QPoint(500, 40));
    // The rotation tool must be active before the drag, or the view's mouse events draw nothing.
    view.scene->setToolMode(toolFreeRotation);
    click(dialog->radioHorizontal, QPoint(6, dialog->radioHorizontal->height() / 2));
    EXPECT_EQ(tool->mode(), freeRotateHorizontal);

    // Dragged from end to end of the drawn line, so the measured angle is the line's own.
    view.drag(QPoint(20, 40), QPoint(180, 54));
    // atan(14 / 160) = atan(0.0875), about 5.0 degrees.
    const float expected = float(std::atan(14.0 / 160.0) * 180.0 / 3.141592653589793);
    EXPECT_NEAR(dialog->angle(), expected, 1e-4);
    save_screenshot(&view.frame, QStringLiteral("free_rotate_line_on_view"));
    const _operation_ui op = dialog->makeOperation();
    zel::_config_params params;
    // The library is given the dialog's own angle, so any difference comes from how the dialog
    // runs the rotation.
    params.set_float("rotate.angle", dialog->angle());
    const auto library = geometry_library_run(source, "rotate", params);

    click(ok_button(dialog), QPoint(10, 10));
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    const auto after = geometry_copy_of(*host->store()->current_image()->get_image());
    EXPECT_EQ(differs(*after, *library), "");
    // Level: the line's two ends lie in one row (the canvas grew around it).
    const int middle = after->get_width() / 2;
    const double left = line_row(*after, middle - 70), right = line_row(*after, middle + 70);
    ASSERT_GE(left, 0.0);
    ASSERT_GE(right, 0.0);
    EXPECT_NEAR(left, right, 0.75);
    // The rotation enlarges the canvas instead of cutting corners off, so it is wider than 200.
    EXPECT_GT(after->get_width(), 200);
    EXPECT_EQ(host->getCurrentHistory(), QStringList{op.get_caption()});

    host->undo();
    EXPECT_EQ(differs(*host->store()->current_image()->get_image(), *before), "");
    host->redo();
    EXPECT_EQ(differs(*host->store()->current_image()->get_image(), *after), "");
    // The caption, with its degree sign, must survive the save and the reading back.
    EXPECT_EQ(geometry_history_after_qor_save(*host, QStringLiteral("rotate")), wide({op.get_caption()}));
}

TEST_F(GeometryDialogTest, FreeRotateCustomStyleScreenshot) {
    dialogSystemView = false;
    host->openImage(make_test_state(60, 40));
    auto* dialog = open<freeRotateDlg>();
    click(dialog->radioVertical, QPoint(6, dialog->radioVertical->height() / 2));
    // Waits so the screenshot shows the button state after the check has run.
    QTest::qWait(150);  // the button check's first tick
    save_screenshot(dialog->frame(), QStringLiteral("free_rotate_dialog_custom"));
}

// ---------------------------------------------------------------- Crop

struct crop_fixture {
    // Order matters: the dialog gets the view's crop tool and its area signal before it is shown,
    // and the crop tool mode is set after showing, as the main window does.
    crop_fixture(operationHost& host, int width, int height) : host(host) {
        host.openImage(make_test_state(width, height));
        view = std::make_unique<image_view>(host.store()->current_image()->get_bitmap());
        // As the main window opens the dialog.
        dialog = new cropDlg(&host);
        dialog->setToolCrop(tool());
        QObject::connect(tool(), SIGNAL(changingQuadArea(cQuad*)), dialog.data(), SLOT(changingQuadArea(cQuad*)));
        host.showOperationDialog(dialog);
        dialog->move(QPoint(500, 40));
        view->scene->setToolMode(toolCropArea);
        width_edit = geometry_child<editValidatorInt>(dialog, "editWidth");
        height_edit = geometry_child<editValidatorInt>(dialog, "editHeight");
        mode = geometry_child<QComboBox>(dialog, "comboMode");
        aspect = geometry_child<QComboBox>(dialog, "comboAspect");
    }
    toolCrop* tool() const { return view->scene->cropTool(); }
    // The tool's quad turned into a QRect, so areas compare with QRect values.
    QRect area() const {
        const cQuad* q = tool()->area();
        return QRect(q->x(), q->y(), q->width(), q->height());
    }

    operationHost& host;
    std::unique_ptr<image_view> view;
    // A QPointer, so the tests can see the dialog deleted after OK, Cancel or a double click.
    QPointer<cropDlg> dialog;
    editValidatorInt* width_edit;
    editValidatorInt* height_edit;
    QComboBox* mode;
    QComboBox* aspect;
};

TEST_F(GeometryDialogTest, CropRectangleDraggedOnTheView) {
    crop_fixture f(*host, 400, 300);
    const _historic_image* source = host->store()->current_image();
    const auto before = geometry_copy_of(*source->get_image());
    EXPECT_EQ(f.dialog->windowTitle(), QStringLiteral("Crop"));
    EXPECT_EQ(f.dialog->width(), 300);
    EXPECT_TRUE(f.tool()->handlesVisible());
    EXPECT_TRUE(f.tool()->thirdsGridVisible());
    EXPECT_FALSE(geometry_child<QCheckBox>(f.dialog, "previewButton")->isVisible());
    // No rectangle: neutral, and the edits' "0" shows no message.
    EXPECT_EQ(f.width_edit->text(), QStringLiteral("0"));
    EXPECT_FALSE(f.aspect->isEnabled());
    EXPECT_TRUE(ok_enabled_soon(f.dialog, false));
    EXPECT_FALSE(f.dialog->hasStatusMessage());
    save_screenshot(f.dialog->frame(), QStringLiteral("crop_dialog_empty"));

    // From image pixel (10, 20) to (110, 70): a rectangle of 100 x 50.
    f.view->drag(QPoint(10, 20), QPoint(110, 70));
    EXPECT_EQ(f.area(), QRect(10, 20, 100, 50));
    EXPECT_EQ(f.width_edit->text(), QStringLiteral("100"));
    EXPECT_EQ(f.height_edit->text(), QStringLiteral("50"));
    // The maxima are the room right of and below the rectangle's corner: 400 - 10 = 390 and 300 -
    // 20 = 280.
    EXPECT_EQ(f.width_edit->maximum(), 390);
    EXPECT_EQ(f.height_edit->maximum(), 280);
    EXPECT_TRUE(ok_enabled_soon(f.dialog, true));
    EXPECT_FALSE(f.dialog->hasStatusMessage());
    const _operation_ui op = f.dialog->makeOperation();
    // The caption holds left, top, right, bottom, then the image's width and height; right = 10 +
    // 100 = 110 and bottom = 20 + 50 = 70.
    EXPECT_EQ(op.get_caption(), QStringLiteral("Crop(10, 20, 110, 70, 400, 300)"));
    ASSERT_EQ(op.get_operations().size(), 1);
    const zel::_config_params params = op.get_operations()[0].get_params();
    EXPECT_EQ(op.get_operations()[0].get_name(), "crop");
    // Only the four sides are passed to the library; the image size appears only in the caption.
    EXPECT_EQ(params.size(), 4u);
    EXPECT_EQ(params.get("crop.left"), L"10");
    EXPECT_EQ(params.get("crop.top"), L"20");
    EXPECT_EQ(params.get("crop.right"), L"110");
    EXPECT_EQ(params.get("crop.bottom"), L"70");
    EXPECT_EQ(op.get_type(), 1);
    const captionRoundTrip replay = check_caption_round_trip(op, *source, host.get(), 0.0);
    EXPECT_TRUE(replay.ok) << replay.message.toStdString();
    save_screenshot(&f.view->frame, QStringLiteral("crop_rectangle_on_view"));
    save_screenshot(f.dialog->frame(), QStringLiteral("crop_dialog_system"));

    // Typed sizes move the rectangle's sides.
    type_over(f.width_edit, QStringLiteral("120"));
    type_over(f.height_edit, QStringLiteral("90"));
    EXPECT_EQ(f.area(), QRect(10, 20, 120, 90));
    // The typed 120 x 90 move the right and bottom sides: 10 + 120 = 130 and 20 + 90 = 110.
    EXPECT_EQ(f.dialog->makeOperation().get_caption(), QStringLiteral("Crop(10, 20, 130, 110, 400, 300)"));
    // Too wide for the image right of x: refused, the tool keeps it inside.
    type_over(f.width_edit, QStringLiteral("391"));
    EXPECT_EQ(f.dialog->statusMessage(), QStringLiteral("Incorrect input"));
    EXPECT_TRUE(ok_enabled_soon(f.dialog, false));
    // The refused width leaves the rectangle's right side on the image's last column, 399, plus
    // one.
    EXPECT_EQ(f.area().right() + 1, 400);
    type_over(f.width_edit, QStringLiteral("120"));
    EXPECT_FALSE(f.dialog->hasStatusMessage());

    // Aspect Ratio: the edits are off, the rectangle takes the ratio.
    choose(f.mode, 2);
    EXPECT_FALSE(f.width_edit->isEnabled());
    EXPECT_FALSE(f.height_edit->isEnabled());
    EXPECT_TRUE(f.aspect->isEnabled());
    EXPECT_TRUE(f.tool()->keepAspectRatio());
    // Ratio 3:2 keeps the 120 width and gives a height of 120 x 2 / 3 = 80.
    EXPECT_EQ(f.area(), QRect(10, 20, 120, 80));  // 3:2
    EXPECT_EQ(f.height_edit->text(), QStringLiteral("80"));
    choose(f.aspect, 1);  // 2:3 turns it
    // 2:3 swaps the sides from the same corner: 80 x 120.
    EXPECT_EQ(f.area(), QRect(10, 20, 80, 120));
    save_screenshot(f.dialog->frame(), QStringLiteral("crop_dialog_aspect"));

    // Fixed Size: a drag from outside gives a rectangle of the typed size.
    choose(f.mode, 0);
    EXPECT_TRUE(f.width_edit->isEnabled());
    EXPECT_FALSE(f.aspect->isEnabled());
    EXPECT_FALSE(f.tool()->keepAspectRatio());
    type_over(f.width_edit, QStringLiteral("64"));
    type_over(f.height_edit, QStringLiteral("48"));
    // Fixed Size takes the typed 64 x 48 into the tool.
    choose(f.mode, 1);
    EXPECT_TRUE(f.tool()->fixedSizeMode());
    EXPECT_EQ(f.tool()->fixedSize(), QSize(64, 48));
    // The drag ends at (300, 260), yet the rectangle starts at the press and keeps the fixed 64 x
    // 48.
    f.view->drag(QPoint(200, 150), QPoint(300, 260));
    EXPECT_EQ(f.area(), QRect(200, 150, 64, 48));
    EXPECT_EQ(f.width_edit->text(), QStringLiteral("64"));

    // Free again, the rectangle drawn anew; a double click inside is OK.
    choose(f.mode, 0);
    EXPECT_FALSE(f.tool()->fixedSizeMode());
    f.view->drag(QPoint(10, 20), QPoint(110, 70));
    ASSERT_EQ(f.area(), QRect(10, 20, 100, 50));
    zel::_config_params crop;
    crop.set_int("crop.left", 10);
    crop.set_int("crop.top", 20);
    crop.set_int("crop.right", 110);
    crop.set_int("crop.bottom", 70);
    const auto library = geometry_library_run(source, "crop", crop);
    // A double click at (60, 45), the centre of the 100 x 50 rectangle, acts as OK.
    chrome_test::double_click(f.view->scene, f.view->viewOf(QPoint(60, 45)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.dialog.isNull(); }, 2000));
    EXPECT_EQ(host->okCalls, 1);
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    const auto after = geometry_copy_of(*host->store()->current_image()->get_image());
    EXPECT_EQ(differs(*after, *library), "");
    EXPECT_EQ(host->getCurrentHistory(), QStringList{QStringLiteral("Crop(10, 20, 110, 70, 400, 300)")});
    // Closing let go of the rectangle and the constraints.
    EXPECT_TRUE(f.tool()->area()->isEmpty());
    EXPECT_FALSE(f.tool()->keepAspectRatio());
    EXPECT_FALSE(f.tool()->fixedSizeMode());

    host->undo();
    EXPECT_EQ(differs(*host->store()->current_image()->get_image(), *before), "");
    host->redo();
    EXPECT_EQ(differs(*host->store()->current_image()->get_image(), *after), "");
    EXPECT_EQ(geometry_history_after_qor_save(*host, QStringLiteral("crop")),
              wide({QStringLiteral("Crop(10, 20, 110, 70, 400, 300)")}));
}

TEST_F(GeometryDialogTest, CropPresetsAndClosing) {
    crop_fixture f(*host, 400, 300);
    const _historic_image* source = host->store()->current_image();
    // The preset keys left, top, right, bottom, mode and aspect_ratio, as presetApply reads them.
    const auto preset = [](int left, int top, int right, int bottom, int mode, int aspect) {
        _preset_item item(1);
        zel::_config_params p;
        p.set_int("left", left);
        p.set_int("top", top);
        p.set_int("right", right);
        p.set_int("bottom", bottom);
        p.set_int("mode", mode);
        p.set_int("aspect_ratio", aspect);
        item.set_parameters(p);
        return item;
    };
    // An aspect index past the list takes its last ratio.
    f.dialog->presetApply(preset(10, 20, 110, 90, 2, 20));
    EXPECT_EQ(f.aspect->currentText(), QStringLiteral("7:5"));
    EXPECT_EQ(f.mode->currentIndex(), 2);
    EXPECT_EQ(f.tool()->aspectRatio(), QSize(7, 5));
    // Width 100 kept; 100 x 5 / 7 = 71.4, giving 71.
    EXPECT_EQ(f.area(), QRect(10, 20, 100, 71));  // 100 x 5 / 7
    EXPECT_FALSE(f.width_edit->isEnabled());

    // A rectangle reaching past the image (made on a larger one) is kept
    // inside by the tool: the crop runs, no "Invalid crop area".
    f.dialog->presetApply(preset(300, 200, 600, 500, 0, 0));
    // The sides 600 and 500 are cut to the image's 400 and 300, leaving 100 x 100 at (300, 200).
    EXPECT_EQ(f.area(), QRect(300, 200, 100, 100));
    EXPECT_EQ(f.width_edit->text(), QStringLiteral("100"));
    EXPECT_EQ(f.height_edit->text(), QStringLiteral("100"));
    EXPECT_FALSE(f.dialog->hasStatusMessage());
    EXPECT_EQ(f.dialog->makeOperation().get_caption(), QStringLiteral("Crop(300, 200, 400, 300, 400, 300)"));

    // The preset the dialog writes reads back the same.
    _preset_item written(1);
    f.dialog->presetCreate(written);
    // The written preset holds the clamped right side, 400, not the 600 that was applied.
    EXPECT_EQ(written.parameters().get("right"), L"400");
    EXPECT_EQ(written.parameters().get("mode"), L"0");

    // Default: no rectangle, neutral, no message.
    f.dialog->presetDefault();
    // The default clears the rectangle, so the edits go back to 0 and OK is disabled.
    EXPECT_TRUE(f.tool()->area()->isEmpty());
    EXPECT_EQ(f.width_edit->text(), QStringLiteral("0"));
    EXPECT_TRUE(ok_enabled_soon(f.dialog, false));
    EXPECT_FALSE(f.dialog->hasStatusMessage());

    f.dialog->presetApply(preset(300, 200, 600, 500, 0, 0));
    ASSERT_TRUE(ok_enabled_soon(f.dialog, true));
    zel::_config_params crop;
    crop.set_int("crop.left", 300);
    crop.set_int("crop.top", 200);
    crop.set_int("crop.right", 400);
    crop.set_int("crop.bottom", 300);
    const auto library = geometry_library_run(source, "crop", crop);
    click(ok_button(f.dialog), QPoint(10, 10));
    ASSERT_TRUE(host->errors.isEmpty()) << host->errors.join("; ").toStdString();
    // The preset's clamped rectangle runs as the library's crop of (300, 200) to (400, 300).
    EXPECT_EQ(differs(*host->store()->current_image()->get_image(), *library), "");

    // Cancel in aspect mode: the rectangle and the constraints go.
    f.view.reset();
    // A second fixture opens a new 400 x 300 state and a new dialog on the same host.
    crop_fixture g(*host, 400, 300);
    g.view->drag(QPoint(50, 50), QPoint(150, 120));
    choose(g.mode, 2);
    ASSERT_TRUE(g.tool()->keepAspectRatio());
    ASSERT_FALSE(g.tool()->area()->isEmpty());
    // Cancel in aspect mode, with a rectangle drawn.
    click(geometry_child<QPushButton>(g.dialog, "cancelButton"), QPoint(10, 10));
    EXPECT_TRUE(QTest::qWaitFor([&] { return g.dialog.isNull(); }, 2000));
    // The only cancel on this host, so the count is 1.
    EXPECT_EQ(host->cancelCalls, 1);
    // Cancel clears the rectangle and both constraints, as OK did.
    EXPECT_TRUE(g.tool()->area()->isEmpty());
    EXPECT_FALSE(g.tool()->keepAspectRatio());
    EXPECT_FALSE(g.tool()->fixedSizeMode());
}

TEST_F(GeometryDialogTest, CropCustomStyleScreenshot) {
    dialogSystemView = false;
    crop_fixture f(*host, 400, 300);
    // The drag and the mode change come before the screenshot, so it shows aspect mode with a
    // rectangle.
    f.view->drag(QPoint(40, 30), QPoint(300, 200));
    choose(f.mode, 2);
    QTest::qWait(150);  // the button check's first tick
    save_screenshot(f.dialog->frame(), QStringLiteral("crop_dialog_custom"));
    // The custom look keeps the dialog's 300 width.
    EXPECT_EQ(f.dialog->width(), 300);
}

}  // namespace

#include "test_geometry_dialogs.moc"
