/*
 * Levels 2 and 3 have their own texts; every other level, 1 and out-of-range values included,
 * reads "Fast", translated in the operationBaseDlg context.
 */
#include "ui/operations/halo_quality_tooltip.h"

#include <QCoreApplication>

QString halo_quality_tooltip(int quality) {
    switch (quality) {
    case 2:
        return QCoreApplication::translate("operationBaseDlg", "Optimal");
    case 3:
        return QCoreApplication::translate("operationBaseDlg", "Quality (slow)");
    default:
        return QCoreApplication::translate("operationBaseDlg", "Fast");
    }
}
