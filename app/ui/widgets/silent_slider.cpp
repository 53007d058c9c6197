/*
 * Records a slider's connection to its parent by name in two dynamic properties, so that a later
 * move can cut just that connection and restore it.
 */
#include "ui/widgets/silent_slider.h"

#include <QAbstractSlider>
#include <QByteArray>
#include <QString>
#include <QVariant>

namespace {

const char* const slider_slot_property = "slotValueChanged";
const char* const slider_signal_property = "signalValueChanged";

}  // namespace

bool connectSliderToParent(QObject* slider, const char* slot, const char* signal) {
    if (!slider || !slot || !signal) return false;
    const bool connected = QObject::connect(slider, signal, slider->parent(), slot);
    if (connected) {
        // Names are recorded only after a successful connect, so a failed one leaves nothing to
        // cut.
        slider->setProperty(slider_slot_property, QString::fromLatin1(slot));
        slider->setProperty(slider_signal_property, QString::fromLatin1(signal));
    }
    return connected;
}

void setSliderPositionSilently(QAbstractSlider* slider, int position, bool tracking) {
    if (!slider) return;
    const QByteArray slot = slider->property(slider_slot_property).toString().toLatin1();
    const QByteArray signal = slider->property(slider_signal_property).toString().toLatin1();
    QObject* parent = slider->parent();
    // Whether the signal had the recorded receiver is the answer of the
    // disconnect itself (the receiver count is not public).
    bool disconnected = false;
    // Only a tracking move changes the value, so only then is the connection cut.
    if (tracking && parent && !slot.isEmpty() && !signal.isEmpty())
        disconnected = QObject::disconnect(slider, signal.constData(), parent, slot.constData());
    slider->setTracking(tracking);
    slider->setSliderPosition(position);
    // Reconnected only if the disconnect succeeded, so no connection appears that was not there.
    if (disconnected) QObject::connect(slider, signal.constData(), parent, slot.constData());
    slider->setTracking(true);
}

void setSliderValueUntracked(QAbstractSlider* slider, int value) {
    if (!slider) return;
    // Tracking off does not stop setValue's signals; afterwards tracking is on, whatever it was
    // before.
    slider->setTracking(false);
    slider->setValue(value);
    slider->setTracking(true);
}
