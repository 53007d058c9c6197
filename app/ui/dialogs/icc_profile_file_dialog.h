// The file dialog that asks for an ICC profile: from the status bar's
// profile menu and the save-option dialogs.
#pragma once

#include <QString>

class QWidget;

// Qt's open dialog captioned "Open ICC profile", in the folder of the
// current display profile, filtered to ICC profiles; `path` is empty when
// cancelled.
void ask_icc_profile_file(QString& path, QWidget* parent);
