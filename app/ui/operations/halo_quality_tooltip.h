// The tooltip of a halo-reduction quality slider (1 Fast, 2 Optimal,
// 3 Quality (slow)), shared by the dialogs that reduce halos.
#pragma once

#include <QString>

QString halo_quality_tooltip(int quality);
