// The dialogs' sliders: the double-click reset and its signal order, the
// jump to a groove click, one report per finished change, and values set by
// code that skip the owning dialog's slot.
#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/ui/gui_test_support.h"
#include "ui/widgets/silent_slider.h"
#include "ui/widgets/slider_color.h"
#include "ui/widgets/slider_dblclk.h"
#include "app/ui/support/slider_handle.h"

namespace {

// The dialog that owns a slider: counts the calls of its value slot.
class OwnerDialog : public QWidget {
    Q_OBJECT
public:
    // Counts each call of valueSlot, so a test can tell whether a value change reached the dialog
    // through its recorded slot.
    int calls = 0;
    // The value passed to the most recent call; it stays -1 until the slot has run once.
    int last = -1;
public slots:
    void valueSlot(int value) {
        ++calls;
        last = value;
    }
};

class Sliders : public ::testing::Test {
protected:
    // A fixed style gives the same handle size and groove-to-value mapping on every platform, and
    // the pixel positions below depend on that.
    void SetUp() override { QApplication::setStyle(QStringLiteral("Fusion")); }

    // A slider 0..100 of 200 x 30 (or 30 x 200) pixels in a shown owner.
    sliderDblclk* make(Qt::Orientation orientation = Qt::Horizontal) {
        // Each call adds a new slider to the same owner. The owner is a fixture member, so any
        // slider a test does not delete goes away with it at teardown.
        owner_.resize(260, 260);
        auto* slider = new sliderDblclk(orientation, &owner_);
        slider->setRange(0, 100);
        // The long side runs along the orientation, so the same along-coordinates work for both
        // horizontal and vertical sliders.
        slider->setGeometry(orientation == Qt::Horizontal ? QRect(10, 10, 200, 30) : QRect(10, 10, 30, 200));
        owner_.show();
        return slider;
    }

    // The handle rectangle in slider coordinates. It is read again after every move because the
    // handle follows the value.
    static QRect handle(sliderDblclk* slider) { return slider_handle_rect(slider); }

    // A real double click: press, release, double-click press, release.
    static void double_click(QWidget* widget, QPoint point) {
        // Press and release come before the double-click press, as in a real double click, so the
        // slider first sees an ordinary click.
        QTest::mousePress(widget, Qt::LeftButton, {}, point);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, point);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, point);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, point);
    }

    // The names of the slider's two report signals in the order they came.
    static void record(sliderDblclk* slider, QStringList* log) {
        // The slider is the connection context, so each lambda writes to the log only while the
        // slider exists.
        QObject::connect(slider, &sliderDblclk::siderMouseDblclkReleased, slider,
                         [log]() { log->append(QStringLiteral("reset")); });
        QObject::connect(slider, &sliderDblclk::sliderDblclkReleased, slider,
                         [log]() { log->append(QStringLiteral("released")); });
    }

    // Parent of every slider that make() creates; it receives the valueSlot calls in the
    // silent-set tests.
    OwnerDialog owner_;
};

TEST_F(Sliders, DoubleClickOnTheHandleRestoresTheDefaultAndReportsOnce) {
    sliderDblclk* slider = make();
    // Sets 50 as the value a double click restores; the setValue that follows moves away from it
    // so that the reset can be seen.
    slider->setDefaultValue(50, true);
    slider->setValue(20);
    QStringList log;
    record(slider, &log);
    double_click(slider, handle(slider).center());
    EXPECT_EQ(slider->value(), 50);
    // One finished change: the reset signal comes first, then the general release report.
    EXPECT_EQ(log, (QStringList{"reset", "released"}));
    // The slider must not stay pressed after the second release.
    EXPECT_FALSE(slider->isSliderDown());
    save_screenshot(&owner_, QStringLiteral("slider_after_reset"));
}

TEST_F(Sliders, DoubleClickWhoseFirstClickHitTheGrooveDoesNotReset) {
    sliderDblclk* slider = make();
    slider->setDefaultValue(50, true);
    slider->setValue(10);
    QStringList log;
    record(slider, &log);
    // x = 150 is well to the right of the handle at value 10, so the first press lands on the
    // groove.
    const QPoint groove(150, handle(slider).center().y());
    double_click(slider, groove);
    // The first press jumps toward x = 150, past 60 on the 0..100 range, and the second click of
    // the pair must not reset that handle.
    EXPECT_NE(slider->value(), 50);
    EXPECT_GT(slider->value(), 60);
    // The jump of the first click is the one finished change.
    EXPECT_EQ(log, (QStringList{"released"}));
}

TEST_F(Sliders, GrooveClickPutsTheHandleCentreUnderThePointer) {
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        // Positions along the long side, all clear of the handle at the start end.
        for (int along : {30, 75, 118, 170}) {
            sliderDblclk* slider = make(orientation);
            // Both values put the handle at the start of the track. Horizontal sliders grow to the
            // right and Qt's vertical ones grow upward, so 100 is at the top.
            slider->setValue(orientation == Qt::Horizontal ? 0 : 100);
            const QPoint centre = handle(slider).center();
            const QPoint click = orientation == Qt::Horizontal ? QPoint(along, centre.y()) : QPoint(centre.x(), along);
            // A click on the handle would start a drag instead of a jump.
            ASSERT_FALSE(handle(slider).contains(click)) << along;
            QSignalSpy released(slider, &sliderDblclk::sliderDblclkReleased);
            QTest::mouseClick(slider, Qt::LeftButton, {}, click);
            const QPoint now = handle(slider).center();
            // Distance along the slider between the handle's new centre and the pointer; one pixel
            // is allowed for rounding to a whole value.
            const int error = orientation == Qt::Horizontal ? now.x() - along : now.y() - along;
            EXPECT_LE(std::abs(error), 1) << "orientation " << orientation << " at " << along << " value "
                                          << slider->value() << " handle " << handle(slider).x() << ","
                                          << handle(slider).y() << " " << handle(slider).width() << "x"
                                          << handle(slider).height();
            EXPECT_EQ(released.count(), 1);
            EXPECT_FALSE(slider->isSliderDown());
            // Deleted before the next make(), so only one slider sits in the owner and receives
            // the click.
            delete slider;
        }
    }
}

TEST_F(Sliders, DragBackToTheStartReportsNothing) {
    sliderDblclk* slider = make();
    slider->setValue(40);
    QSignalSpy released(slider, &sliderDblclk::sliderDblclkReleased);
    QSignalSpy changed(slider, &QAbstractSlider::valueChanged);
    const QPoint start = handle(slider).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, start);
    // Moves 60 pixels right and then back before the release.
    QTest::mouseMove(slider, start + QPoint(60, 0));
    QTest::mouseMove(slider, start);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, start);
    // The value did change on the way, so the silence at release comes from the final value
    // equalling the starting 40.
    EXPECT_GE(changed.count(), 2);  // it did move in between
    EXPECT_EQ(slider->value(), 40);
    EXPECT_EQ(released.count(), 0);

    // A drag that ends elsewhere reports once.
    QTest::mousePress(slider, Qt::LeftButton, {}, start);
    QTest::mouseMove(slider, start + QPoint(40, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, start + QPoint(40, 0));
    EXPECT_GT(slider->value(), 40);
    EXPECT_EQ(released.count(), 1);
}

TEST_F(Sliders, MovementKeysReportOnReleaseButNotWhileRepeating) {
    sliderDblclk* slider = make();
    slider->setValue(40);
    QSignalSpy released(slider, &sliderDblclk::sliderDblclkReleased);
    // Right moves one single step, 40 to 41, and the key release reports it once.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(slider->value(), 41);
    EXPECT_EQ(released.count(), 1);
    // The final true marks this release as auto-repeated; such releases must add no report.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(slider, &repeat);
    EXPECT_EQ(released.count(), 1);
    // A key that does not move the slider reports nothing.
    QTest::keyClick(slider, Qt::Key_A);
    EXPECT_EQ(released.count(), 1);
}

TEST_F(Sliders, SilentSetSkipsTheRecordedSlotOnly) {
    sliderDblclk* slider = make();
    // Records the dialog's slot and the slider's signal as the two string properties checked
    // below. The silent setter uses them to skip that one connection.
    ASSERT_TRUE(connectSliderToParent(slider, SLOT(valueSlot(int)), SIGNAL(valueChanged(int))));
    EXPECT_EQ(slider->property("slotValueChanged").toString(), QString::fromLatin1(SLOT(valueSlot(int))));
    EXPECT_EQ(slider->property("signalValueChanged").toString(), QString::fromLatin1(SIGNAL(valueChanged(int))));
    QSignalSpy other(slider, &QAbstractSlider::valueChanged);

    // The owner's slot is skipped, but the spy, a different receiver, still sees exactly one
    // valueChanged with 70. Tracking is back on afterwards.
    setSliderPositionSilently(slider, 70, true);
    EXPECT_EQ(slider->value(), 70);
    EXPECT_EQ(owner_.calls, 0);
    ASSERT_EQ(other.count(), 1);
    EXPECT_EQ(other.at(0).at(0).toInt(), 70);
    EXPECT_TRUE(slider->hasTracking());

    // The default set by code is silent as well.
    slider->setDefaultValue(30, true);
    // setDefaultValue with true also moves the value to 30 without calling the slot.
    EXPECT_EQ(slider->value(), 30);
    EXPECT_EQ(owner_.calls, 0);

    // Later user changes reach the dialog again, once each.
    QTest::keyClick(slider, Qt::Key_Right);
    // 31 = 30 plus one single step from the key press.
    EXPECT_EQ(owner_.calls, 1);
    EXPECT_EQ(owner_.last, 31);
    // A groove click at x = 180 is a user change, so the slot count rises once more.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(180, handle(slider).center().y()));
    EXPECT_EQ(owner_.calls, 2);
}

TEST_F(Sliders, SettingsByCodeWithoutRecordedNamesOrTracking) {
    // Without recorded names the move is a plain one: a plain connection
    // hears it.
    sliderDblclk* slider = make();
    // A plain connection made without connectSliderToParent, so no slot name is recorded for the
    // silent setter to skip.
    QObject::connect(slider, SIGNAL(valueChanged(int)), &owner_, SLOT(valueSlot(int)));
    setSliderPositionSilently(slider, 60, true);
    EXPECT_EQ(slider->value(), 60);
    EXPECT_EQ(owner_.calls, 1);

    // Without tracking only the position moves.
    QSignalSpy changed(slider, &QAbstractSlider::valueChanged);
    // With false only sliderPosition changes. value() stays at 60, no valueChanged is sent, and
    // tracking is restored to on.
    setSliderPositionSilently(slider, 20, false);
    EXPECT_EQ(slider->sliderPosition(), 20);
    EXPECT_EQ(slider->value(), 60);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(slider->hasTracking());

    // The untracked value set still sends the value signal.
    setSliderValueUntracked(slider, 45);
    // setSliderValueUntracked moves value() itself, from 60 to 45, and sends exactly one
    // valueChanged.
    EXPECT_EQ(slider->value(), 45);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(slider->hasTracking());
}

TEST_F(Sliders, ColourSliderPaintsItsGradientUnderTheGroove) {
    owner_.resize(260, 80);
    auto* slider = new sliderColor(Qt::Horizontal, &owner_);
    slider->setRange(0, 100);
    slider->setValue(30);
    slider->setGeometry(10, 10, 200, 40);
    // The ramp makes red fall and blue rise with x: pixel x has colour (255 - x, 40, x).
    QImage ramp(200, 40, QImage::Format_RGB32);
    for (int x = 0; x < ramp.width(); ++x)
        for (int y = 0; y < ramp.height(); ++y) ramp.setPixel(x, y, qRgb(255 - x, 40, x));
    slider->setPixmap(QPixmap::fromImage(ramp));
    owner_.show();
    const QImage shot = slider->grab().toImage();
    // Away from the groove and the handle the gradient shows.
    EXPECT_EQ(shot.pixelColor(195, 2), QColor(qRgb(60, 40, 195)));
    // The pixmap is drawn one to one from the slider's origin, so x = 195 gives (60, 40, 195) and
    // x = 5 gives (250, 40, 5). Both points lie away from the groove and the handle.
    EXPECT_EQ(shot.pixelColor(5, 37), QColor(qRgb(250, 40, 5)));
    save_screenshot(&owner_, QStringLiteral("colour_slider"));
}

}  // namespace

#include "test_sliders.moc"
