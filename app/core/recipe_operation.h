// A recipe applied as one operation: every library step of every line of a
// recipe file, in order, under the caption "Recipe (<steps>)".
#pragma once

#include <QObject>
#include <QString>

#include "core/operation.h"

class recipeOperation : public _operation_ui {
public:
    // Type 23, empty name, caption and list.
    recipeOperation();
    ~recipeOperation() override;

    // Loads the recipe at the path for an image of width x height. The main
    // window (or null) answers "getImageB0"; without one image_b0 is used.
    // Raises the errors of reading ("Can't open recipe file ..."),
    // translating ("Unsupported recipe version", "Unknown operation name")
    // and converting the recipe; the record is then only partly filled and
    // should be discarded.
    void loadRecipe(QObject* main_window, int width, int height, const QString& path, float image_b0 = 0.0f);

    // The loaded operation as a plain operation: name, list, type, caption.
    _operation_ui toOperationUi() const;
};
