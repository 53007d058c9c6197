// The status bar (display-brightness stops, one report per finished change,
// zoom and fit, image size, colour profiles and rendering intents, its icon
// strips and key handling), the gamut picker (zoom, marker, frame, right
// drag) and the colour rows (hue wrapping, target following the source,
// titles of row 0 only).
#include <gtest/gtest.h>
#include <zel/cmss/converter.h>
#include <zel/color/color.h>
#include <zel/color/colorspace.h>
#include <zel/image/internal_image.h>
#include <zel/task_controller.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBitmap>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantMap>
#include <cmath>
#include <numbers>

#include "app/ui/gui_test_support.h"
#include "app/ui/support/slider_handle.h"
#include "core/zelinstance.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "helpers/image/display_bitmap.h"
#include "helpers/image/display_profile.h"
#include "ui/chrome/custom_message_box.h"
#include "ui/statusbar/push_button_status_bar.h"
#include "ui/statusbar/ustatus_bar.h"
#include "ui/widgets/color_rect.h"
#include "ui/widgets/color_samples_widget.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/gamut_widget.h"
#include "ui/widgets/recent_files_icc.h"
#include "ui/widgets/slider_dblclk.h"
#include "ui/widgets/slider_zoom.h"

namespace {

// Folder of the free ICC profiles; the profile tests skip when the file they read from it is
// missing.
const QString status_icc_dir = QStringLiteral("/usr/share/color/icc/");

// The main window as the status bar sees it: answers "getImageWidthHeight"
// and announces loaded images.
class FakeMainWindow : public QWidget {
    Q_OBJECT
public:
    // Size returned by getImageWidthHeight; load() sets both values before announcing an image.
    int width_answer = 0;
    int height_answer = 0;
public slots:
    // Returns the map with keys "width" and "height" that the size label is built from; 4000 and
    // 3000 become "4000 x 3000 (12.0 Mpx)".
    QVariantMap getImageWidthHeight() {
        return {{QStringLiteral("width"), width_answer}, {QStringLiteral("height"), height_answer}};
    }
signals:
    // Emitted by the fixture to enable or disable the bar's image controls.
    void isImageLoaded(bool loaded);
};

// Brings pixmaps to one pixel format, so the QImage equality checks below compare pixels and alpha
// in the same layout.
QImage argb(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

class StatusBar : public ::testing::Test {
protected:
    // Started once for the whole suite. The converter reached through _zelinstance in TearDown and
    // in the intent test is shared by all tests.
    static void SetUpTestSuite() { start_library_for_tests(); }
    void SetUp() override {
        QApplication::setStyle(QStringLiteral("Fusion"));
        // Cleared settings give each test the bar's defaults, such as the 0 EV stop and 100 %
        // zoom.
        QSettings().clear();
        install_monitor_profile_provider({});
        // 1500 pixels gives every widget of the bar room in one row, which the order check relies
        // on.
        window_.resize(1500, 40);
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        bar_ = new UStatusBar(&window_);
        layout->addWidget(bar_);
        window_.show();
    }
    // Puts the shared display converter back to intent 0 and rebuilds it, so the intent and
    // settings one test chose do not carry over to the next.
    void TearDown() override {
        QSettings().clear();
        _image_converter* converter = _zelinstance::get_instance()->get_image_converter();
        converter->set_rendering_intent(0);
        converter->rebuild();
    }
    // The size answers are set before the signal because the bar picks up the size when it reacts
    // to isImageLoaded.
    void load(int w, int h) {
        window_.width_answer = w;
        window_.height_answer = h;
        emit window_.isImageLoaded(true);
    }

    FakeMainWindow window_;
    UStatusBar* bar_ = nullptr;
};

TEST_F(StatusBar, WidgetsInOrderDisabledUntilAnImageIsLoaded) {
    // Expected left-to-right order of the bar's widgets.
    const QList<QWidget*> order{
        bar_->colorProfileButton(),    bar_->brightnessLabel(),      bar_->brightPointButton(),
        bar_->resetBrightnessButton(), bar_->brightnessDownButton(), bar_->brightnessSlider(),
        bar_->brightnessUpButton(),    bar_->messageLabel(),         bar_->imageSizeLabel(),
        bar_->actualPixelsButton(),    bar_->zoomOutButton(),        bar_->zoomSlider(),
        bar_->zoomInButton(),          bar_->zoomToFitButton(),      bar_->zoomLabel()};
    // Each widget must start to the right of the one before it.
    for (int i = 1; i < order.size(); ++i) EXPECT_GT(order[i]->x(), order[i - 1]->x()) << i;
    EXPECT_EQ(bar_->styleSheet(), QStringLiteral("QStatusBar::item {border-style:none;}"));
    EXPECT_EQ(bar_->brightnessLabel()->text(), QStringLiteral("EV: 0"));
    // Index 29 of the stop table is 0 EV.
    EXPECT_EQ(bar_->brightnessSlider()->value(), 29);
    EXPECT_EQ(bar_->zoomLabel()->text(), QStringLiteral("100.00%"));
    EXPECT_TRUE(bar_->colorProfileButton()->isEnabled());
    // Before an image is loaded, the colour profile button is the only one of these that works.
    EXPECT_FALSE(bar_->zoomInButton()->isEnabled());
    EXPECT_FALSE(bar_->brightnessSlider()->isEnabled());
    EXPECT_EQ(bar_->zoomInButton()->size(), QSize(26, 26));
    EXPECT_TRUE(bar_->zoomInButton()->isFlat());
    EXPECT_EQ(bar_->zoomInButton()->toolTip(), QStringLiteral("Zoom In"));
    load(4000, 3000);
    EXPECT_TRUE(bar_->zoomInButton()->isEnabled());
    EXPECT_TRUE(bar_->brightnessSlider()->isEnabled());
    EXPECT_TRUE(bar_->colorProfileButton()->isEnabled());
    // 4000 x 3000 = 12 000 000 pixels, shown as 12.0 Mpx.
    EXPECT_EQ(bar_->imageSizeLabel()->text(), QStringLiteral("4000 x 3000 (12.0 Mpx)"));
    // The label's minimum width keeps the whole size text visible.
    EXPECT_GE(
        bar_->imageSizeLabel()->minimumWidth(),
        bar_->imageSizeLabel()->fontMetrics().horizontalAdvance(bar_->imageSizeLabel()->text()));
    bar_->showMessage(QStringLiteral("Ready"));
    EXPECT_EQ(bar_->messageLabel()->text(), QStringLiteral("Ready"));
    const QString shot = save_screenshot(&window_, QStringLiteral("status_bar_with_image"));
    EXPECT_TRUE(QFile::exists(shot));
    {
        // The dark theme is applied only for a screenshot and removed right away, so no later
        // check runs under it.
        QFile sheet(QStringLiteral(":/themes/DarkGrey.qss"));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
        save_screenshot(&window_, QStringLiteral("status_bar_with_image_dark"));
        qApp->setStyleSheet(QString());
    }

    // Zero on both sides clears the label, but a zero height alone still gives text with 0.0 Mpx.
    load(0, 0);
    EXPECT_TRUE(bar_->imageSizeLabel()->text().isEmpty());
    load(640, 0);
    EXPECT_EQ(bar_->imageSizeLabel()->text(), QStringLiteral("640 x 0 (0.0 Mpx)"));
    // Closing the image clears the size label as well.
    bar_->resetForClosedImage();
    EXPECT_TRUE(bar_->imageSizeLabel()->text().isEmpty());
}

TEST_F(StatusBar, StopTableAndStopSearch) {
    // The stop table in EV: 59 ascending entries from -20 to 20 with 0 at index 29; the entries
    // checked here are symmetric around it.
    const float* s = UStatusBar::displayBrightnessStops;
    EXPECT_EQ(s[0], -20.0f);
    EXPECT_EQ(s[14], -6.0f);
    EXPECT_EQ(s[15], -5.5f);
    EXPECT_EQ(s[21], -2.67f);
    EXPECT_EQ(s[29], 0.0f);
    EXPECT_EQ(s[37], 2.67f);
    EXPECT_EQ(s[43], 5.5f);
    EXPECT_EQ(s[58], 20.0f);
    // Strictly ascending, which the nearest-stop search below needs.
    for (int i = 1; i < UStatusBar::stopCount; ++i) EXPECT_LT(s[i - 1], s[i]) << i;

    // Setting the brightness by code must never emit displayBrightnessChanged; the spy is checked
    // at the end.
    QSignalSpy changed(bar_, &UStatusBar::displayBrightnessChanged);
    const struct {
        float ev;
        int index;
        const char* label;
    } cases[] = {
        {-0.2f, 28, "EV: -0.33"}, {-5.75f, 15, "EV: -5.5"}, {100.0f, 58, "EV: 20"},
        {-100.0f, 0, "EV: -20"},  {0.1f, 29, "EV: 0"},      {-2.67f, 21, "EV: -2.67"},
    };
    // Each value snaps to the nearest stop. -0.2 is 0.13 from -0.33 and 0.2 from 0, so it takes
    // index 28. -5.75 is equally far from -6 and -5.5 and takes -5.5. Values beyond ±20 clamp to
    // the ends.
    for (const auto& c : cases) {
        bar_->changeDisplayBrightness(c.ev);
        EXPECT_EQ(bar_->brightnessSlider()->value(), c.index) << c.ev;
        EXPECT_EQ(bar_->brightnessLabel()->text(), QString::fromLatin1(c.label)) << c.ev;
        // displayBrightness returns the chosen stop, not the value passed in.
        EXPECT_EQ(bar_->displayBrightness(), s[c.index]) << c.ev;
    }
    // Every stop maps back to its own index.
    for (int i = 0; i < UStatusBar::stopCount; ++i) {
        bar_->changeDisplayBrightness(s[i]);
        EXPECT_EQ(bar_->brightnessSlider()->value(), i);
    }
    // A value that is not a number leaves everything as it was.
    bar_->changeDisplayBrightness(std::nanf(""));
    // 58 is where the previous loop left the slider.
    EXPECT_EQ(bar_->brightnessSlider()->value(), 58);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(StatusBar, OneBrightnessReportPerFinishedChange) {
    load(400, 300);
    QSignalSpy changed(bar_, &UStatusBar::displayBrightnessChanged);
    // One step up from index 29 gives the next stop, 0.33 EV.
    QTest::mouseClick(bar_->brightnessUpButton(), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FLOAT_EQ(changed.takeFirst().at(0).toFloat(), 0.33f);
    QTest::mouseClick(bar_->brightnessDownButton(), Qt::LeftButton);
    QTest::mouseClick(bar_->brightnessDownButton(), Qt::LeftButton);
    // Each click is its own finished change: two reports, ending one stop below zero at -0.33.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_FLOAT_EQ(changed.at(1).at(0).toFloat(), -0.33f);
    changed.clear();

    // At the right end Up changes nothing and reports 20 again.
    bar_->changeDisplayBrightness(20.0f);
    // Moving to 20 EV by code reports nothing.
    EXPECT_EQ(changed.count(), 0);
    // Up at the last stop leaves the value unchanged but still counts as a finished change, so 20
    // is reported once.
    QTest::mouseClick(bar_->brightnessUpButton(), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toFloat(), 20.0f);

    // Reset goes back to index 29 and reports 0 EV.
    QTest::mouseClick(bar_->resetBrightnessButton(), Qt::LeftButton);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toFloat(), 0.0f);
    EXPECT_EQ(bar_->brightnessSlider()->value(), 29);

    // A drag across many stops reports once, at the release.
    sliderDblclk* slider = bar_->brightnessSlider();
    // The drag starts on the handle, so it moves the handle instead of jumping along the groove.
    const QPoint from = slider_handle_rect(slider).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    // Eight moves of 5 pixels each; nothing is reported while the button is held.
    for (int dx = 5; dx <= 40; dx += 5) QTest::mouseMove(slider, from + QPoint(dx, 0));
    EXPECT_EQ(changed.count(), 0);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, from + QPoint(40, 0));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_GT(slider->value(), 29);
    // The single report carries the stop the slider ended on.
    EXPECT_EQ(changed.takeFirst().at(0).toFloat(), bar_->displayBrightness());

    // A double click on the handle goes back to 0 EV and reports once.
    const QPoint handle = slider_handle_rect(slider).center();
    // Press and release first, then the double-click press and release, the order in which a real
    // double click arrives.
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle);
    QTest::mouseDClick(slider, Qt::LeftButton, {}, handle);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle);
    // The double click restores index 29, whatever stop the drag left.
    EXPECT_EQ(slider->value(), 29);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.takeFirst().at(0).toFloat(), 0.0f);
    EXPECT_EQ(bar_->brightnessLabel()->text(), QStringLiteral("EV: 0"));
}

TEST_F(StatusBar, ResetZoomFitsLargeImagesAndTogglesFit) {
    // Each zoom change is reported through set_scale with the new scale factor.
    load(4000, 3000);
    QSignalSpy scale(bar_, &UStatusBar::set_scale);
    QAbstractButton* fit = bar_->zoomToFitButton();

    // Fit scale below 1 and "Zoom To Fit" off: it turns on and fits.
    bar_->sceneChangeGeometry(0.25f);
    // sceneChangeGeometry(0.25) tells the bar the view's fit scale; it does not check the fit
    // button by itself.
    EXPECT_FALSE(fit->isChecked());
    // With a fit scale below 1 and the fit unchecked, the reset checks the fit and zooms to 0.25.
    bar_->_reset_zoom_slot();
    EXPECT_TRUE(fit->isChecked());
    EXPECT_EQ(bar_->zoomLabel()->text(), QStringLiteral("25.00%"));
    ASSERT_FALSE(scale.isEmpty());
    EXPECT_EQ(scale.last().at(0).toFloat(), 0.25f);
    // The zoom slider is placed at the position of that scale.
    EXPECT_EQ(bar_->zoomSlider()->value(), bar_->zoomSlider()->scaleToPosition(0.25));

    // A checked fit follows the view's new fit scale.
    bar_->sceneChangeGeometry(0.5f);
    // While the fit is checked, a new fit scale of 0.5 is applied at once.
    EXPECT_EQ(bar_->zoomLabel()->text(), QStringLiteral("50.00%"));
    EXPECT_EQ(scale.last().at(0).toFloat(), 0.5f);

    // Already on: it turns off and leaves the zoom.
    scale.clear();
    // A second reset only unchecks the fit; the zoom stays at 50 %.
    bar_->_reset_zoom_slot();
    EXPECT_FALSE(fit->isChecked());
    EXPECT_EQ(bar_->zoomLabel()->text(), QStringLiteral("50.00%"));

    // Fit scale 1 or more: 100 %.
    bar_->sceneChangeGeometry(1.5f);
    scale.clear();
    // A fit scale of 1.5 is 1 or more, so the reset goes to 100 % and leaves the fit unchecked.
    bar_->_reset_zoom_slot();
    EXPECT_FALSE(fit->isChecked());
    EXPECT_EQ(bar_->zoomLabel()->text(), QStringLiteral("100.00%"));
    ASSERT_FALSE(scale.isEmpty());
    EXPECT_EQ(scale.last().at(0).toFloat(), 1.0f);

    // Zoom In steps to the next stop and unchecks the fit.
    fit->setChecked(true);
    scale.clear();
    // Zoom In from 100 % goes to the next stop, 200 %. A manual zoom unchecks the fit.
    QTest::mouseClick(bar_->zoomInButton(), Qt::LeftButton);
    ASSERT_FALSE(scale.isEmpty());
    EXPECT_EQ(scale.last().at(0).toFloat(), 2.0f);
    EXPECT_EQ(bar_->zoomLabel()->text(), QStringLiteral("200.00%"));
    EXPECT_FALSE(fit->isChecked());
    // Actual Pixels gives scale 1.0, which is slider position 0.
    QTest::mouseClick(bar_->actualPixelsButton(), Qt::LeftButton);
    EXPECT_EQ(scale.last().at(0).toFloat(), 1.0f);
    EXPECT_EQ(bar_->zoomSlider()->sliderPosition(), 0);
}

TEST_F(StatusBar, WheelTowardTheUserZoomsIn) {
    load(400, 300);
    QSignalSpy scale(bar_, &UStatusBar::set_scale);
    const QPointF at(10, 10);
    // An angle delta of -120 is one notch turned toward the user; the bar zooms in one stop, from
    // 1 to 2.
    QWheelEvent toward(at, at, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
    bar_->imageMouseWheel(&toward);
    ASSERT_EQ(scale.count(), 1);
    EXPECT_EQ(scale.takeFirst().at(0).toFloat(), 2.0f);
    // +120 turns away from the user and zooms back out to 1.
    QWheelEvent away(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    bar_->imageMouseWheel(&away);
    ASSERT_EQ(scale.count(), 1);
    EXPECT_EQ(scale.takeFirst().at(0).toFloat(), 1.0f);
    // Through the zoom slider's own wheel.
    QApplication::sendEvent(bar_->zoomSlider(), &toward);
    // The same notch sent to the zoom slider gives the same single step, from 1 to 2.
    ASSERT_EQ(scale.count(), 1);
    EXPECT_EQ(scale.takeFirst().at(0).toFloat(), 2.0f);
    // Without an image the wheel does nothing.
    emit window_.isImageLoaded(false);
    bar_->imageMouseWheel(&toward);
    // After isImageLoaded(false) the wheel emits nothing.
    EXPECT_EQ(scale.count(), 0);
}

TEST_F(StatusBar, PointProbeAnnouncesToolOne) {
    load(400, 300);
    QSignalSpy tool(bar_, &UStatusBar::setCurrentPipetteTool);
    // The probe button announces tool toolPointProbe with true, meaning activated.
    QTest::mouseClick(bar_->brightPointButton(), Qt::LeftButton);
    ASSERT_EQ(tool.count(), 1);
    EXPECT_EQ(tool.at(0).at(0).value<enumToolType>(), toolPointProbe);
    EXPECT_TRUE(tool.at(0).at(1).toBool());
    // A zoom change releases the probe.
    bar_->setScale(2.0f);
    // setScale(2.0f) releases an active probe: a second signal with false, and the button
    // unchecks.
    ASSERT_EQ(tool.count(), 2);
    EXPECT_FALSE(tool.at(1).at(1).toBool());
    EXPECT_FALSE(bar_->brightPointButton()->isChecked());
    bar_->releaseBrightPointPipette();
    // Releasing a probe that is already released emits nothing.
    EXPECT_EQ(tool.count(), 2);
    bar_->toggleBrightPointPipette();
    EXPECT_TRUE(bar_->brightPointButton()->isChecked());
    // Toggling checks the button and emits once more.
    EXPECT_EQ(tool.count(), 3);
}

// A truncated profile is refused with the message and leaves the list; a
// usable one enters it first and announces the change.
TEST_F(StatusBar, ColorProfilesAreTestedBeforeTheyEnterTheList) {
    const QString source = status_icc_dir + "compatibleWithAdobeRGB1998.icc";
    QFile file(source);
    // The profile comes from the system; without it the test skips instead of failing.
    if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "icc-profiles-free is not installed";
    const QByteArray bytes = file.readAll();
    const QString folder = QString::fromStdString(app_test_root()) + "/profiles";
    QDir().mkpath(folder);
    const QString truncated = folder + "/truncated.icc";
    const QString whole = folder + "/whole.icc";
    {
        QFile out(truncated);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Only the first half of the profile bytes, which the bar must refuse.
        out.write(bytes.left(bytes.size() / 2));
        QFile copy(whole);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(bytes);
    }
    // The stored list before any attempt, to show that the refused profile never enters it.
    const QStringList before = stored_icc_profiles();
    QSignalSpy changed(bar_, &UStatusBar::colorspaceChanged);
    QString shown;
    // Answers the next modal window. If it is a CustomMessageBox, or has one as a child, its text
    // is recorded and OK is clicked; any other modal is closed so the test cannot hang.
    when_modal([&](QWidget* modal) {
        auto* box = qobject_cast<CustomMessageBox*>(modal);
        if (!box) box = modal->findChild<CustomMessageBox*>();
        if (!box) {
            modal->close();
            return;
        }
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // The truncated profile brings up the message, leaves the stored list unchanged and sends no
    // colorspaceChanged.
    bar_->applyColorProfile(truncated);
    EXPECT_EQ(shown, QStringLiteral("Can't use this ICC profile"));
    EXPECT_EQ(stored_icc_profiles(), before);
    EXPECT_EQ(changed.count(), 0);

    // The whole profile is accepted: one change, first place in the stored list, and it becomes
    // the display profile.
    bar_->applyColorProfile(whole);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_FALSE(stored_icc_profiles().isEmpty());
    EXPECT_EQ(stored_icc_profiles().first(), whole);
    EXPECT_EQ(display_profile_path(), whole);
    // The menu shows it, checked.
    bool checked = false;
    // Only visible menu actions count; the entry whose data is the path must be checked.
    for (QAction* action : bar_->recentProfiles()->actions())
        if (action->isVisible() && action->data().toString() == whole)
            checked = action->isChecked();
    EXPECT_TRUE(checked);

    // The built-in sRGB entry (no monitor profile) is chosen without a test.
    changed.clear();
    // The visible entry with empty data is the built-in sRGB one.
    for (QAction* action : bar_->recentProfiles()->actions())
        if (action->isVisible() && action->data().toString().isEmpty()) action->trigger();
    EXPECT_EQ(changed.count(), 1);
    // Choosing it sends one change and leaves the display profile path empty.
    EXPECT_TRUE(display_profile_path().isEmpty());
}

// Each intent of the submenu reaches the display converter, which then
// gives the bytes of a converter built directly with that intent.
TEST_F(StatusBar, RenderingIntentsRebuildTheDisplayConverter) {
    const QString profile_path = status_icc_dir + "compatibleWithAdobeRGB1998.icc";
    QFile file(profile_path);
    if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "icc-profiles-free is not installed";
    const std::string profile = file.readAll().toStdString();
    // The display profile setting points at the same file whose bytes build the direct converter
    // below.
    QSettings().setValue("Settings/ICC Profile", profile_path);
    _image_converter* converter = _zelinstance::get_instance()->get_image_converter();
    // Rebuilt after the setting is stored and before the first render.
    converter->rebuild();

    QList<QAction*> actions = bar_->renderingIntentMenu()->actions();
    // Four intents in menu order; Perceptual, intent 0, is checked by default.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Perceptual"));
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_EQ(converter->rendering_intent(), 0);

    std::unique_ptr<zel::image::_internal_image> image;
    // One solid colour rendered into an image, the common input for both converters below.
    converter->render_solid_color(zel::color::_color(zel::color::CCS_bch, 0.8f, 0.6f, 2.0f), 1.0f,
                                  8, &image);
    ASSERT_TRUE(image);
    QSignalSpy changed(bar_, &UStatusBar::colorspaceChanged);
    const QStringList names{"Perceptual", "Saturation", "Relative Colorimetric",
                            "Absolute Colorimetric"};
    // Maps menu position to ICC intent number: Perceptual 0, Saturation 2, Relative Colorimetric
    // 1, Absolute Colorimetric 3. Menu item 1 therefore sets intent 2.
    const int icc_intent[] = {0, 2, 1, 3};
    static zel::_task_controller_dummy none;
    // The order 1, 2, 3, 0 makes every trigger change the intent and ends back on Perceptual, so
    // the four changes give the four colorspaceChanged signals counted at the end.
    for (int i : {1, 2, 3, 0}) {
        EXPECT_EQ(actions[i]->text(), names[i]);
        actions[i]->trigger();
        EXPECT_TRUE(actions[i]->isChecked());
        EXPECT_EQ(converter->rendering_intent(), icc_intent[i]);
        auto space = zel::color::make_colorspace_ICC(profile);
        // A profile of unknown state is treated as a device space, and its highlight takes the
        // converter's display brightness, so both converters use the same settings.
        if (space->get_state() == zel::color::_colorspace::STATE_UNKNOWN)
            space->set_state(zel::color::_colorspace::STATE_DEVICE);
        space->set_highlight(converter->display_brightness());
        // Converter built directly from the Qor space to the profile with this intent.
        const zel::cmss::_converter direct(*zel::color::make_colorspace_Qor(), *space,
                                           icc_intent[i], true);
        auto want = make_display_bitmap(*image, 1, &none, direct, converter->display_brightness());
        // The display converter's output must equal the direct build's, pixel by pixel and channel
        // by channel.
        auto got = converter->render(*image);
        ASSERT_EQ(got->get_width(), want->get_width());
        for (int y = 0; y < got->get_height(); ++y)
            for (int x = 0; x < got->get_width(); ++x) {
                unsigned char p[3], q[3];
                got->get_pixel(x, y, p[0], p[1], p[2]);
                want->get_pixel(x, y, q[0], q[1], q[2]);
                for (int c = 0; c < 3; ++c) EXPECT_EQ(p[c], q[c]) << names[i].toStdString();
            }
    }
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(StatusBar, IconFramesAndTheTransparentKey) {
    for (const QString& path : {QStringLiteral(":/images/res/statusbar.bmp"),
                                QStringLiteral(":/images/res/pipette.bmp")}) {
        const QPixmap strip(path);
        ASSERT_FALSE(strip.isNull()) << path.toStdString();
        // Frames are square: the strip width is a whole number of heights.
        EXPECT_EQ(strip.width() % strip.height(), 0);
    }
    const QPixmap strip(QStringLiteral(":/images/res/statusbar.bmp"));
    // The status bar strip holds at least 16 frames.
    EXPECT_GE(strip.width() / strip.height(), 16);
    const QImage raw = strip.toImage();
    const int side = strip.height();
    for (int k = 0; k < strip.width() / side; ++k) {
        const QImage frame = argb(status_bar_frame(strip, k));
        ASSERT_EQ(frame.size(), QSize(side, side)) << k;
        int transparent = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Pixels of colour (255, 0, 220) are the transparent key.
                const bool key = raw.pixelColor(k * side + x, y) == QColor(255, 0, 220);
                // Key pixels, and only key pixels, become fully transparent; all others keep their
                // colour.
                EXPECT_EQ(qAlpha(frame.pixel(x, y)) == 0, key) << k << " " << x << "," << y;
                if (!key)
                    EXPECT_EQ(QColor(frame.pixel(x, y)).rgb(),
                              raw.pixelColor(k * side + x, y).rgb());
                transparent += key;
            }
        // Every frame has at least one key pixel.
        EXPECT_GT(transparent, 0) << k;
    }
    // Asking for the frame one past the last gives a null pixmap.
    EXPECT_TRUE(status_bar_frame(strip, strip.width() / side).isNull());

    // Zoom To Fit: n 0, d 8, a 1.
    const QIcon icon = bar_->zoomToFitButton()->icon();
    const QSize size(side, side);
    // Zoom To Fit uses frame 0 when off, frame 8 when disabled, and frame 1 when on, active or
    // selected.
    EXPECT_EQ(argb(icon.pixmap(size, QIcon::Normal, QIcon::Off)), argb(status_bar_frame(strip, 0)));
    EXPECT_EQ(argb(icon.pixmap(size, QIcon::Disabled, QIcon::Off)),
              argb(status_bar_frame(strip, 8)));
    EXPECT_EQ(argb(icon.pixmap(size, QIcon::Normal, QIcon::On)), argb(status_bar_frame(strip, 1)));
    EXPECT_EQ(argb(icon.pixmap(size, QIcon::Active, QIcon::On)), argb(status_bar_frame(strip, 1)));
    EXPECT_EQ(argb(icon.pixmap(size, QIcon::Selected, QIcon::Off)),
              argb(status_bar_frame(strip, 1)));
    // The point probe comes from the pipette strip: n 5, d 1, a 3.
    const QPixmap pipette(QStringLiteral(":/images/res/pipette.bmp"));
    const QIcon probe = bar_->brightPointButton()->icon();
    // The point probe uses the pipette strip: frame 5 normal, frame 1 disabled, frame 3 checked.
    EXPECT_EQ(argb(probe.pixmap(size, QIcon::Normal, QIcon::Off)),
              argb(status_bar_frame(pipette, 5)));
    EXPECT_EQ(argb(probe.pixmap(size, QIcon::Disabled, QIcon::Off)),
              argb(status_bar_frame(pipette, 1)));
    EXPECT_EQ(argb(probe.pixmap(size, QIcon::Normal, QIcon::On)),
              argb(status_bar_frame(pipette, 3)));
}

// Space goes on to the parent; every other key stops at the button.
TEST(StatusBarButton, SwallowsKeysButSpace) {
    class KeyLog : public QWidget {
    public:
        // Keys that reach the parent, in order.
        QList<int> keys;

    protected:
        void keyPressEvent(QKeyEvent* event) override { keys.append(event->key()); }
    } parent;
    auto* button = new QPushButtonStatusBar(&parent);
    parent.show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    // Press and release of Space, A, Return and Left.
    for (int key : {int(Qt::Key_Space), int(Qt::Key_A), int(Qt::Key_Return), int(Qt::Key_Left)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(button, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(button, &release);
    }
    // Only Space is passed on to the parent; the other keys stop at the button.
    EXPECT_EQ(parent.keys, QList<int>{Qt::Key_Space});
    // Not even Space or Return clicks the button.
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(button->size(), QSize(26, 26));
    // The button is not an auto-default button.
    EXPECT_FALSE(button->autoDefault());
}

// Gamut widget

class GamutWidget : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setStyle(QStringLiteral("Fusion"));
        gamut_ = new _gamut_widget();
        // The scroll area holds the widget, and QScrollArea owns its widget, so deleting the area
        // through the unique_ptr deletes both at teardown.
        area_.reset(gamut_->scrollArea());
        const int frame = area_->frameWidth();
        // Adding the frame on both sides leaves a 200 x 200 viewport, which the offsets and scroll
        // values below are based on.
        area_->resize(200 + 2 * frame, 200 + 2 * frame);
        area_->show();
    }
    static QPixmap picture(int w, int h, QColor color) {
        QPixmap pixmap(w, h);
        pixmap.fill(color);
        return pixmap;
    }
    QScrollBar* hbar() const { return area_->horizontalScrollBar(); }
    QScrollBar* vbar() const { return area_->verticalScrollBar(); }

    _gamut_widget* gamut_ = nullptr;
    std::unique_ptr<QScrollArea> area_;
};

TEST_F(GamutWidget, ScrollAreaToolTipAndNothingWithoutAPicture) {
    EXPECT_EQ(area_->widget(), gamut_);
    EXPECT_TRUE(area_->widgetResizable());
    EXPECT_EQ(area_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area_->alignment(), Qt::AlignCenter);
    EXPECT_EQ(gamut_->toolTip(), QStringLiteral("Select target color with the left mouse button,\n"
                                                "move gamut holding right mouse button"));
    QSignalSpy zoom(gamut_, &_gamut_widget::zoomFactorChanged);
    // Without a picture, zoom calls do nothing and the factor stays 1.
    gamut_->setZoomFactor(0.5f);
    gamut_->zoomOut();
    EXPECT_EQ(zoom.count(), 0);
    EXPECT_EQ(gamut_->zoomFactor(), 1.0f);
    gamut_->setPixmap(picture(100, 100, Qt::red));
    zoom.clear();
    // A zero factor is refused without a signal.
    gamut_->setZoomFactor(0.0f);
    EXPECT_EQ(zoom.count(), 0);
    EXPECT_EQ(gamut_->zoomFactor(), 1.0f);
    gamut_->grab();  // paints without a fault
}

TEST_F(GamutWidget, ClickMarksThePicturePixelWhenThePictureFillsTheView) {
    // 400 x 400 at 0.5 is 200 x 200, exactly the viewport, so the picture starts at (0, 0).
    gamut_->setPixmap(picture(400, 400, Qt::darkCyan));
    gamut_->setZoomFactor(0.5f);
    EXPECT_EQ(gamut_->pictureOffset(), QPoint(0, 0));
    QSignalSpy changing(gamut_, &_gamut_widget::markerChanging);
    QSignalSpy changed(gamut_, &_gamut_widget::markerChanged);
    // A click at (13, 7) divided by the 0.5 zoom marks picture pixel (26, 14); each signal reports
    // it once.
    QTest::mouseClick(gamut_, Qt::LeftButton, {}, QPoint(13, 7));
    EXPECT_EQ(gamut_->marker(), QPoint(26, 14));
    ASSERT_EQ(changing.count(), 1);
    EXPECT_EQ(changing.at(0).at(0).toPoint(), QPoint(26, 14));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toPoint(), QPoint(26, 14));
}

TEST_F(GamutWidget, SmallPictureIsCentredFramedAndClicksMarkItsPixels) {
    gamut_->setPixmap(picture(40, 30, Qt::red));
    gamut_->setMarker(QPoint(35, 25));
    gamut_->setCrossMark(QPoint(35, 25));
    const QPoint o = gamut_->pictureOffset();
    // A 40 x 30 picture in the 200 x 200 viewport is centred at ((200 - 40) / 2, (200 - 30) / 2) =
    // (80, 85).
    EXPECT_EQ(o, QPoint(80, 85));
    const QImage shot = gamut_->grab().toImage();
    save_screenshot(area_.get(), QStringLiteral("gamut_small_picture"));
    const QColor black(Qt::black), red(Qt::red);
    // A one-pixel black frame lies just outside the picture on all four sides, but nothing black
    // two pixels out.
    EXPECT_EQ(shot.pixelColor(o.x() + 20, o.y() - 1), black);
    EXPECT_EQ(shot.pixelColor(o.x() + 20, o.y() + 30), black);
    EXPECT_EQ(shot.pixelColor(o.x() - 1, o.y() + 15), black);
    EXPECT_EQ(shot.pixelColor(o.x() + 40, o.y() + 15), black);
    EXPECT_EQ(shot.pixelColor(o.x(), o.y()), red);
    EXPECT_EQ(shot.pixelColor(o.x() + 39, o.y() + 29), red);
    EXPECT_NE(shot.pixelColor(o.x() + 20, o.y() - 2), black);
    // The marker and cross are drawn where their picture pixel is shown.
    EXPECT_EQ(shot.pixelColor(o.x() + 35 - 7, o.y() + 25 - 4), QColor(Qt::gray));
    EXPECT_EQ(shot.pixelColor(o.x() + 35 - 7, o.y() + 25), QColor(Qt::gray));

    QSignalSpy changing(gamut_, &_gamut_widget::markerChanging);
    QTest::mouseClick(gamut_, Qt::LeftButton, {}, o + QPoint(10, 5));
    // At zoom 1 a click at offset (10, 5) inside the picture marks pixel (10, 5).
    EXPECT_EQ(gamut_->marker(), QPoint(10, 5));
    EXPECT_EQ(changing.count(), 1);
}

TEST_F(GamutWidget, ZoomingAtTheLimitsKeepsTheCentre) {
    // Limits of 0.6 to 1.0; the picture starts at the maximum factor, 1.
    gamut_->setZoomLimits(0.6f, 1.0f);
    gamut_->setPixmap(picture(400, 400, Qt::blue));
    ASSERT_EQ(gamut_->zoomFactor(), 1.0f);
    hbar()->setValue(77);
    vbar()->setValue(123);
    QSignalSpy zoom(gamut_, &_gamut_widget::zoomFactorChanged);
    // Zooming in at the maximum still reports 1.0 but leaves both scroll bars where they were.
    gamut_->zoomIn();
    ASSERT_EQ(zoom.count(), 1);
    EXPECT_EQ(zoom.at(0).at(0).toFloat(), 1.0f);
    EXPECT_EQ(hbar()->value(), 77);
    EXPECT_EQ(vbar()->value(), 123);

    // Down to the minimum through the wheel (toward the user zooms out).
    const QPointF at(50, 50);
    // Here a notch toward the user zooms out; six notches reach the 0.6 minimum.
    for (int i = 0; i < 6; ++i) {
        QWheelEvent wheel(at, gamut_->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(gamut_, &wheel);
    }
    EXPECT_FLOAT_EQ(gamut_->zoomFactor(), 0.6f);
    // 400 x 0.6 = 240 pixels of picture in a 200-pixel viewport gives a scroll maximum of 40.
    EXPECT_EQ(hbar()->maximum(), 40);
    hbar()->setValue(13);
    vbar()->setValue(31);
    // Zooming out at the minimum changes neither the factor nor the scroll position.
    gamut_->zoomOut();
    EXPECT_FLOAT_EQ(gamut_->zoomFactor(), 0.6f);
    EXPECT_EQ(hbar()->value(), 13);
    EXPECT_EQ(vbar()->value(), 31);

    // From the centre at 1.0 to 0.6 and back: the middle stays in the middle.
    gamut_->setZoomFactor(1.0f);
    gamut_->centerView();
    // At factor 1 the range is 0 to 200, so the centre is 100.
    EXPECT_EQ(hbar()->value(), 100);
    gamut_->setZoomFactor(0.6f);
    // At 0.6 the centre becomes 20, half of the maximum 40, and it returns to 100 at 1.0.
    EXPECT_NEAR(hbar()->value(), 20, 1);
    gamut_->setZoomFactor(1.0f);
    EXPECT_NEAR(hbar()->value(), 100, 1);
}

TEST_F(GamutWidget, RightDragScrollsAndEmitsNothing) {
    gamut_->setPixmap(picture(400, 400, Qt::green));
    gamut_->centerView();
    const int h0 = hbar()->value(), v0 = vbar()->value();
    gamut_->setMarker(QPoint(5, 6));
    QSignalSpy changing(gamut_, &_gamut_widget::markerChanging);
    QSignalSpy changed(gamut_, &_gamut_widget::markerChanged);
    const QPointF local(150, 150);
    const QPointF global(1000, 800);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(gamut_, &press);
    // The pointer moves 20 left and 10 up with the right button held.
    QMouseEvent move(QEvent::MouseMove, local - QPointF(20, 10), global - QPointF(20, 10),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(gamut_, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local - QPointF(20, 10),
                        global - QPointF(20, 10), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(gamut_, &release);
    // The view scrolls the opposite way by the same amounts, so the picture follows the pointer.
    EXPECT_EQ(hbar()->value(), h0 + 20);
    EXPECT_EQ(vbar()->value(), v0 + 10);
    // A right drag leaves the marker unchanged and sends no marker signals.
    EXPECT_EQ(gamut_->marker(), QPoint(5, 6));
    EXPECT_EQ(changing.count(), 0);
    EXPECT_EQ(changed.count(), 0);
}

// Colour rows

class ColorRows : public ::testing::Test {
protected:
    void SetUp() override { QApplication::setStyle(QStringLiteral("Fusion")); }
};

TEST_F(ColorRows, HueWrapsIntoOneTurnAndSettingEmitsOnlyTheEditSignals) {
    // Row 0 with no parent. The first four spies collect signals that setting colours by code must
    // never send.
    colorSamplesWidget row(nullptr, 0);
    std::vector<std::unique_ptr<QSignalSpy>> quiet;
    quiet.emplace_back(new QSignalSpy(&row, &colorSamplesWidget::sourceColorChanged));
    quiet.emplace_back(new QSignalSpy(&row, &colorSamplesWidget::targetColorChanged));
    quiet.emplace_back(new QSignalSpy(&row, &colorSamplesWidget::setCurrentPipetteTool));
    quiet.emplace_back(new QSignalSpy(&row, &colorSamplesWidget::setCurrentColorSamplesWidget));
    QSignalSpy src_c(&row, &colorSamplesWidget::editChangedSrcC),
        src_h(&row, &colorSamplesWidget::editChangedSrcH);
    QSignalSpy dst_c(&row, &colorSamplesWidget::editChangedDestC),
        dst_h(&row, &colorSamplesWidget::editChangedDestH);

    const float pi = std::numbers::pi_v<float>;
    // A hue of -pi/2 wraps into one turn: stored as 3pi/2 and shown as 270.00 degrees. Chroma 0.3
    // shows as 30.00.
    row.setSourceColor(zel::color::_color(zel::color::CCS_bch, 0.7f, 0.3f, -pi / 2));
    EXPECT_EQ(row.sourceHueEdit()->text(), QStringLiteral("270.00"));
    EXPECT_EQ(row.sourceChromaEdit()->text(), QStringLiteral("30.00"));
    EXPECT_NEAR(row.sourceSample().color.components[2], 3 * pi / 2, 1e-5);
    EXPECT_NEAR(row.sourceSample().point.b, 3 * pi / 2, 1e-5);
    EXPECT_FLOAT_EQ(row.sourceSample().color.components[0], 0.7f);
    EXPECT_EQ(row.sourceSample().color.system, zel::color::CCS_bch);
    // Tool 8: the target follows.
    EXPECT_EQ(row.targetHueEdit()->text(), QStringLiteral("270.00"));
    // One edit signal each for source chroma, source hue, target chroma and target hue.
    EXPECT_EQ(src_c.count(), 1);
    EXPECT_EQ(src_h.count(), 1);
    EXPECT_EQ(dst_c.count(), 1);
    EXPECT_EQ(dst_h.count(), 1);
    for (const auto& spy : quiet) EXPECT_EQ(spy->count(), 0);

    // Hues that wrap or round up to a whole turn show 0.
    const struct {
        float h;
        const char* text;
    } hues[] = {{2 * pi, "0.00"},
                {-1e-6f, "0.00"},
                {2 * pi - 1e-5f, "0.00"},
                {5 * pi, "180.00"},
                {0.5f, "28.65"}};
    row.setPipetteToolType(3);
    // 2pi and 5pi reduce to 0 and pi, shown as 0.00 and 180.00. -1e-6 and 2pi - 1e-5 lie just
    // under a full turn and round to 360.00, shown as 0.00. 0.5 radians is 28.648 degrees, shown
    // as 28.65.
    for (const auto& c : hues) {
        row.setSourceColor(zel::color::_color(zel::color::CCS_bch, 1.0f, 0.5f, c.h));
        EXPECT_EQ(row.sourceHueEdit()->text(), QString::fromLatin1(c.text)) << c.h;
        const float stored = row.sourceSample().color.components[2];
        // The stored hue stays in [0, 2pi) in every case.
        EXPECT_GE(stored, 0.0f) << c.h;
        EXPECT_LT(stored, 2 * pi) << c.h;
    }
    for (const auto& spy : quiet) EXPECT_EQ(spy->count(), 0);
}

TEST_F(ColorRows, TypingIntoTheSourceCopiesToTheTargetWithToolEightOnly) {
    // Tool 8 copies typed source values to the target; tool 3 leaves the target as it was set.
    for (int tool : {8, 3}) {
        colorSamplesWidget row(nullptr, 0);
        row.setPipetteToolType(tool);
        row.show();
        row.setSourceColor(zel::color::_color(zel::color::CCS_bch, 1.0f, 0.1f, 1.0f));
        row.setTargetColor(zel::color::_color(zel::color::CCS_bch, 1.0f, 0.05f, 0.5f));
        const QString target_c = row.targetChromaEdit()->text();
        const QString target_h = row.targetHueEdit()->text();
        QSignalSpy source_changed(&row, &colorSamplesWidget::sourceColorChanged);
        row.sourceChromaEdit()->setFocus();
        row.sourceChromaEdit()->selectAll();
        // Typing "25" over the selection sends one sourceColorChanged per keystroke; the chroma
        // shows as 25 and is stored as 0.25.
        QTest::keyClicks(row.sourceChromaEdit(), QStringLiteral("25"));
        EXPECT_EQ(row.sourceChromaEdit()->text(), QStringLiteral("25"));
        EXPECT_FLOAT_EQ(row.sourceSample().display_chroma, 25.0f);
        EXPECT_FLOAT_EQ(row.sourceSample().color.components[1], 0.25f);
        EXPECT_EQ(source_changed.count(), 2);  // "2", then "25"
        if (tool == 8) {
            EXPECT_EQ(row.targetChromaEdit()->text(), QStringLiteral("25"));
            EXPECT_EQ(row.targetHueEdit()->text(), row.sourceHueEdit()->text());
            EXPECT_FLOAT_EQ(row.targetSample().color.components[1], 0.25f);
            // The target also takes the source's hue of 1 radian.
            EXPECT_NEAR(row.targetSample().color.components[2], 1.0f, 1e-4);
        } else {
            EXPECT_EQ(row.targetChromaEdit()->text(), target_c);
            EXPECT_EQ(row.targetHueEdit()->text(), target_h);
        }
    }
}

TEST_F(ColorRows, TargetEditsFollowTheValidityOfTheSourceWhenEditable) {
    colorSamplesWidget row(nullptr, 0);
    row.show();
    // Target edits start disabled until the row is made editable.
    EXPECT_FALSE(row.targetChromaEdit()->isEnabled());
    row.setTargetEditable(true);
    EXPECT_TRUE(row.targetChromaEdit()->isEnabled());
    row.sourceHueEdit()->setFocus();
    row.sourceHueEdit()->selectAll();
    // An empty hue makes the input invalid and disables the target edits.
    QTest::keyClick(row.sourceHueEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(row.isInputValid());
    EXPECT_FALSE(row.targetChromaEdit()->isEnabled());
    EXPECT_FALSE(row.targetHueEdit()->isEnabled());
    // Typing 90 makes the input valid again and enables the target edits.
    QTest::keyClicks(row.sourceHueEdit(), QStringLiteral("90"));
    EXPECT_TRUE(row.isInputValid());
    EXPECT_TRUE(row.targetHueEdit()->isEnabled());

    // Typing into the target announces the target.
    QSignalSpy target_changed(&row, &colorSamplesWidget::targetColorChanged);
    row.targetChromaEdit()->setFocus();
    row.targetChromaEdit()->selectAll();
    // Typing 7 into the target gives one targetColorChanged and a stored chroma of 0.07.
    QTest::keyClicks(row.targetChromaEdit(), QStringLiteral("7"));
    EXPECT_EQ(target_changed.count(), 1);
    EXPECT_FLOAT_EQ(row.targetSample().color.components[1], 0.07f);

    QSignalSpy tool(&row, &colorSamplesWidget::setCurrentPipetteTool);
    QSignalSpy current(&row, &colorSamplesWidget::setCurrentColorSamplesWidget);
    // The pipette button asks for tool toolColorSample, activated, and names this row as the
    // current one.
    QTest::mouseClick(row.pipetteButton(), Qt::LeftButton);
    ASSERT_EQ(tool.count(), 1);
    EXPECT_EQ(tool.at(0).at(0).value<enumToolType>(), toolColorSample);
    EXPECT_TRUE(tool.at(0).at(1).toBool());
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.at(0).at(0).value<colorSamplesWidget*>(), &row);
}

TEST_F(ColorRows, OnlyRowZeroHasTitlesAndEveryRowKeepsItsSize) {
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    colorSamplesWidget* rows[3];
    // Three rows with indices 0 to 2 in one layout.
    for (int i = 0; i < 3; ++i) {
        rows[i] = new colorSamplesWidget(&dialog, i);
        layout->addWidget(rows[i]);
    }
    rows[0]->setSourceColor(zel::color::_color(zel::color::CCS_bch, 1.0f, 0.42f, 2.5f));
    rows[0]->setSourceSwatchColor(QColor(200, 120, 40));
    rows[0]->setTargetSwatchColor(QColor(40, 120, 200));
    dialog.show();
    for (int i = 0; i < 3; ++i) {
        // Each row keeps 274 x 88, and only row 0 shows the source and target titles.
        EXPECT_EQ(rows[i]->size(), QSize(274, 88)) << i;
        EXPECT_EQ(rows[i]->sourceTitle()->isVisible(), i == 0) << i;
        EXPECT_EQ(rows[i]->targetTitle()->isVisible(), i == 0) << i;
        EXPECT_EQ(rows[i]->index(), i);
        EXPECT_TRUE(rows[i]->pipetteButton()->isVisible());
        EXPECT_EQ(rows[i]->sourceSwatch()->size(), QSize(50, 50));
    }
    EXPECT_EQ(rows[0]->pipetteButton()->toolTip(), QStringLiteral("Select source color point"));
    EXPECT_FALSE(rows[0]->pipetteButton()->icon().isNull());
    const QImage shot = rows[0]->grab().toImage();
    const QPoint swatch = rows[0]->sourceSwatch()->geometry().center();
    // The source swatch shows the colour it was given.
    EXPECT_EQ(shot.pixelColor(swatch), QColor(200, 120, 40));
    save_screenshot(&dialog, QStringLiteral("color_sample_rows"));
}

}  // namespace

#include "test_status_bar_and_color_widgets.moc"
