// The file dialog of the Presets Manager's Import and Export. The presets
// store itself lives in the application core, which has no widgets; this is
// its one question to the user.
#pragma once

#include <QString>

namespace QPresetManagerUi {

// Asks for a presets file to read (open) or to write; the chosen file, empty
// when the user cancelled. The dialog starts in the folder of the current
// store.
QString askFile(bool open);

// askFile; on a choice the file becomes the presets store of the whole
// application (the setting "Settings/Presets") and the result is true.
bool chooseFile(bool open);

}  // namespace QPresetManagerUi
