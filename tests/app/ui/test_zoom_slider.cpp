// The zoom slider: its stop table, the mapping between positions and zoom
// factors, the Page Up/Down steps and the wheel, which it only passes on.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "app/ui/gui_test_support.h"
#include "ui/widgets/slider_zoom.h"

namespace {

// Tests of sliderZoom: its table of stops, the mapping from slider positions to zoom factors and
// back, the Page Up/Down and status bar steps, and the wheel, which emits mouseWheel but moves
// nothing. Each test gets a newly built horizontal slider, shown under the Fusion style, and reads
// its steps through value() and the factors sent by set_scale.
class ZoomSlider : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setStyle(QStringLiteral("Fusion"));
        slider_.show();
    }
    sliderZoom slider_{Qt::Horizontal};
};

TEST_F(ZoomSlider, StopTableAndRange) {
    // There are seventeen stops and position 0 gives factor 1. Below zero the stops are 5 or 6
    // apart, down to 0.05 at -50. Above zero they are 7 apart, up to 8 at 50.
    const QList<int> positions{-50, -44, -39, -33, -28, -22, -17, -11, -6, 0, 7, 14, 21, 29, 36, 43, 50};
    const QList<double> factors{0.05, 0.0625, 0.0833, 0.125, 0.1667, 0.25, 0.3333, 0.5, 0.6667,
                                1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(slider_.stopMap().keys(), positions);
    EXPECT_EQ(slider_.stopMap().values(), factors);
    EXPECT_EQ(slider_.minimum(), -50);
    EXPECT_EQ(slider_.maximum(), 50);
    EXPECT_EQ(slider_.pageStep(), 5);
    EXPECT_EQ(slider_.width(), 200);
    EXPECT_EQ(slider_.toolTip(), QStringLiteral("Zoom In/Out"));
    save_screenshot(&slider_, QStringLiteral("zoom_slider"));
}

TEST_F(ZoomSlider, PositionToScale) {
    // Between stops the factor is interpolated. Position 3 lies 3/7 of the way from stop 0 (factor
    // 1) to stop 7 (factor 2), which gives 1.4286. Position -3 lies halfway from -6 (0.6667) to 0,
    // which gives 0.83335. Position 51 is past the last stop and yields 0.
    const struct {
        int position;
        double scale;
    } cases[] = {{0, 1.0}, {7, 2.0}, {3, 1.0 + 3.0 / 7.0}, {-50, 0.05}, {50, 8.0}, {-3, 1.0 - 0.3333 / 6.0 * 3.0},
                 {51, 0.0}};
    for (const auto& c : cases) EXPECT_NEAR(slider_.positionToScale(c.position), c.scale, 1e-9) << c.position;
    EXPECT_NEAR(slider_.positionToScale(3), 1.4286, 5e-5);
}

TEST_F(ZoomSlider, ScaleToPosition) {
    // Interpolating the other way, 1.5 gives 3.5 and 2.5 gives 10.5, yet they are expected as 3
    // and 10. A scale of 20, above the top factor, stays at 50.
    const struct {
        double scale;
        int position;
    } cases[] = {{1.5, 3}, {8, 50}, {20, 50}, {1, 0}, {0.05, -50}, {0.6667, -6}, {2.5, 10}};
    for (const auto& c : cases) EXPECT_EQ(slider_.scaleToPosition(c.scale), c.position) << c.scale;
}

TEST_F(ZoomSlider, PageKeysStepBetweenStops) {
    QSignalSpy scale(&slider_, &sliderZoom::set_scale);
    slider_.setValue(0);
    QTest::keyClick(&slider_, Qt::Key_PageUp);
    EXPECT_EQ(slider_.value(), 7);
    ASSERT_EQ(scale.count(), 1);
    EXPECT_FLOAT_EQ(scale.at(0).at(0).toFloat(), 2.0f);

    slider_.setValue(0);
    QTest::keyClick(&slider_, Qt::Key_PageDown);
    EXPECT_EQ(slider_.value(), -6);
    EXPECT_FLOAT_EQ(scale.last().at(0).toFloat(), 0.6667f);

    // Between two stops the step goes to the next stop, not by a page.
    slider_.setValue(3);
    QTest::keyClick(&slider_, Qt::Key_PageUp);
    EXPECT_EQ(slider_.value(), 7);
    slider_.setValue(3);
    QTest::keyClick(&slider_, Qt::Key_PageDown);
    EXPECT_EQ(slider_.value(), 0);

    // At the ends nothing moves.
    slider_.setValue(50);
    scale.clear();
    QTest::keyClick(&slider_, Qt::Key_PageUp);
    EXPECT_EQ(slider_.value(), 50);
    slider_.setValue(-50);
    scale.clear();
    QTest::keyClick(&slider_, Qt::Key_PageDown);
    EXPECT_EQ(slider_.value(), -50);
    EXPECT_EQ(scale.count(), 0);

    // The buttons of the status bar call the same steps.
    slider_.setValue(0);
    // Two steps from 0 pass stop 7 and reach 14.
    slider_.zoomInStep();
    slider_.zoomInStep();
    EXPECT_EQ(slider_.value(), 14);
    slider_.zoomOutStep();
    EXPECT_EQ(slider_.value(), 7);
}

TEST_F(ZoomSlider, TheWheelOnlyEmits) {
    slider_.setValue(0);
    // QSignalSpy can record the QWheelEvent* argument of mouseWheel only once that type is
    // registered.
    qRegisterMetaType<QWheelEvent*>();
    QSignalSpy wheel(&slider_, &sliderZoom::mouseWheel);
    QSignalSpy scale(&slider_, &sliderZoom::set_scale);
    const QPointF at(100, 10);
    // The angle delta is one vertical notch of 120.
    QWheelEvent event(at, slider_.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&slider_, &event);
    EXPECT_EQ(wheel.count(), 1);
    EXPECT_EQ(scale.count(), 0);
    EXPECT_EQ(slider_.value(), 0);
}

}  // namespace
