// Recipe steps as library operations: each translated call becomes one
// _operation_lib, with the values a recipe stores for people or for older
// transformations (percentages, chroma/hue pairs, exposure and amount)
// converted into what the transformations take.
#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <string>

#include "core/operation.h"
#include "core/recipe_translation.h"

class _recipe_operations {
public:
    _recipe_operations();

    // Appends one converted operation per entry, in order. The main window
    // (or null) answers "getImageB0" for shadow/highlight steps; without one
    // image_b0 is used. Raises std::runtime_error "Transformation not found"
    // naming the call for a step the library does not register, one naming
    // the call for a pipette step whose picked brightness is 0 or below, and
    // the library's parameter errors for a call with too few values.
    void add_entries(QObject* main_window, const QVector<_recipe_entry>& entries, int image_width,
                     int image_height, const QString& recipe_version, float image_b0 = 0.0f);

    QVector<_operation_lib> operations() const { return operations_; }

private:
    QVector<_operation_lib> operations_;
};

class _recipe_item {
public:
    virtual ~_recipe_item();

    // Converts the operation's parameters in place for an image of the size.
    static void convert(QObject* main_window, _operation_lib& operation, int image_width, int image_height,
                        float image_b0 = 0.0f);

    // "<transformation>.<parameter>".
    static std::string param_key(const QString& transformation, const QString& parameter);
};

// True when the library's transformation driver knows the name.
bool transformation_registered(const std::string& name);
