/*
 * Maps an operation id to an icon file in the popup-menu resource folder. operationIcon is built
 * on operationIconPath, so both agree on which ids have an icon.
 */
#include "ui/presets/operation_icon.h"

QString operationIconPath(int operation_id) {
    const char* file = nullptr;
    switch (operation_id) {
    // Several ids share one picture: 12 and 24, 13 and 14, 25 and 35. An id not listed, such as 5,
    // returns an empty string from the default branch.
    case 1: file = "crop.png"; break;
    case 2: file = "rotate_cw.png"; break;
    case 3: file = "rotate_ccw.png"; break;
    case 4: file = "resize.png"; break;
    case 6: file = "brightness_contrast.png"; break;
    case 7: file = "toning.png"; break;
    case 9: file = "noise_elimination.png"; break;
    case 12:
    case 24: file = "shadow_highlight.png"; break;
    case 13:
    case 14: file = "sharpness.png"; break;
    case 15: file = "localcontrast.png"; break;
    case 22: file = "rotate.png"; break;
    case 25:
    case 35: file = "veiling_glare.png"; break;
    case 27: file = "white_balance.png"; break;
    case 29: file = "color_tuning.png"; break;
    case 34: file = "saturation.png"; break;
    default: return QString();
    }
    return QStringLiteral(":/icons/res/popup_menu/") + QLatin1String(file);
}

QIcon operationIcon(int operation_id) {
    const QString path = operationIconPath(operation_id);
    // No QIcon is built from an empty path, so id 5 gives a null icon.
    return path.isEmpty() ? QIcon() : QIcon(path);
}
