// The CIE 1931 2-degree standard observer compiled into the library, for
// the locus and for callers that integrate spectra (blackbody whites).
#pragma once

namespace zel::color {

inline constexpr int CIE1931_RECORDS = 471;
inline constexpr int CIE1931_FIRST_NM = 360;

// One record per nanometre from 360 nm to 830 nm: wavelength, x_bar, y_bar,
// z_bar. Generated from the published table by gen_cie1931_observer.py.
extern const float CIE1931_2DEG_OBSERVER[CIE1931_RECORDS][4];

}  // namespace zel::color
