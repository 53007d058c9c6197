// Setting a slider by code without running the value slot of the dialog
// that owns it, so that a value set by code (a preset, a reset, a value
// derived from another control) does not start a preview as a user change
// would. The dialog connects the slider with connectSliderToParent, which
// records the two names in the slider's properties "slotValueChanged" and
// "signalValueChanged"; setSliderPositionSilently cuts exactly that
// connection for the move, so every other receiver still sees the change.
#pragma once

class QAbstractSlider;
class QObject;

// Connects the slider's signal (a SIGNAL() string such as
// "2valueChanged(int)") to the slot (a SLOT() string) of the slider's parent
// object and records both strings; returns the connect result.
bool connectSliderToParent(QObject* slider, const char* slot, const char* signal);

// Moves the slider to `position`. With `tracking` the value follows and the
// value signals reach every receiver but the recorded parent slot; without
// it only the position moves (nothing is disconnected). Tracking is on
// afterwards. A slider without recorded names is simply moved.
void setSliderPositionSilently(QAbstractSlider* slider, int position, bool tracking);

// Sets the value with tracking off for the call; the value signals still
// fire.
void setSliderValueUntracked(QAbstractSlider* slider, int value);
