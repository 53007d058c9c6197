/*
 * Wraps the file dialogs used by Import and Export. askFile only asks for a name, while chooseFile
 * also points the application's presets path at the chosen file.
 */
#include "ui/presets/preset_file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QObject>

#include "core/preset_manager.h"

namespace QPresetManagerUi {

QString askFile(bool open) {
    // The dialog opens in the directory that holds the current presets file.
    const QString folder = QFileInfo(QPresetManager::presetsPath()).absolutePath();
    const QString filter = QObject::tr("Preset files (*.xml);;All Files (*)");
    return open ? QFileDialog::getOpenFileName(nullptr, QObject::tr("Open presets file"), folder, filter)
                : QFileDialog::getSaveFileName(nullptr, QObject::tr("Save presets file"), folder, filter);
}

bool chooseFile(bool open) {
    const QString name = askFile(open);
    // A cancel leaves the presets path unchanged.
    if (name.isEmpty()) return false;
    QPresetManager::setPresetsPath(name);
    return true;
}

}  // namespace QPresetManagerUi
