// The monitor's ICC profile on X11: the bytes of the root window's
// "_ICC_PROFILE" property (what colord and other colour managers publish),
// read through Qt's X11 connection.
#pragma once

#include "helpers/image/display_profile.h"

// A provider that writes the property's bytes to the given path (through a
// temporary file beside it). No X11 connection, no property, an empty or
// malformed one: false, and a profile written earlier at that path is
// removed, so the display falls back to sRGB.
monitor_profile_provider x11_monitor_profile_provider();

// Installs that provider; the display asks it once, when it next needs the
// monitor's profile.
void install_x11_monitor_profile();
