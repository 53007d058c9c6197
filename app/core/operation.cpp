/*
 * Implements the step and operation records, plus two helpers: one maps a type id to its English
 * name and one compares operations by their steps. Each constructed step is stamped with the
 * running application's version. An operation's name is derived from its type through the
 * translation in context "MainWindow", and it is refreshed whenever a caption is set.
 */
#include "core/operation.h"

#include <QCoreApplication>
#include <QMap>

_operation_lib::_operation_lib() : version_(QCoreApplication::applicationVersion()) {}

_operation_lib::_operation_lib(const std::string& name)
    : name_(name), version_(QCoreApplication::applicationVersion()) {}

_operation_lib::_operation_lib(const std::string& name, const zel::_config_params& params)
    : name_(name), params_(params), version_(QCoreApplication::applicationVersion()) {}

_operation_lib::~_operation_lib() = default;

_operation_ui::_operation_ui(int type) : type_(type) {}

_operation_ui::_operation_ui(const QList<_operation_lib>& operations, int type)
    : operations_(operations), type_(type) {}

_operation_ui::_operation_ui(const _operation_lib& operation, int type) : type_(type) {
    operations_.append(operation);
}

_operation_ui::~_operation_ui() = default;

void _operation_ui::set_caption(const QString& caption) {
    caption_ = caption;
    // The name is recomputed here, so it follows the language active when the caption was set
    // rather than when the operation was made.
    name_ = translated_type_name();
}

QString _operation_ui::translated_type_name() const {
    // The Latin-1 bytes of the English source text are the lookup key; an id without an entry
    // gives an empty source text.
    const QByteArray source = operation_type_name(type_).toLatin1();
    return QCoreApplication::translate("MainWindow", source.constData());
}

QString operation_type_name(int id) {
    // Built afresh on every call: a static map would be shared by all
    // threads for no gain, the table is small. The names are the English
    // source texts; translated_type_name looks them up in the translation.
    const QMap<int, const char*> names{
        {0, QT_TRANSLATE_NOOP("MainWindow", "None")},
        {1, QT_TRANSLATE_NOOP("MainWindow", "Crop")},
        {2, QT_TRANSLATE_NOOP("MainWindow", "Rotate CW")},
        {3, QT_TRANSLATE_NOOP("MainWindow", "Rotate CCW")},
        {4, QT_TRANSLATE_NOOP("MainWindow", "Resize")},
        {5, QT_TRANSLATE_NOOP("MainWindow", "Fast Resize")},
        {6, QT_TRANSLATE_NOOP("MainWindow", "Brightness/Contrast")},
        {7, QT_TRANSLATE_NOOP("MainWindow", "Tint")},
        {9, QT_TRANSLATE_NOOP("MainWindow", "Noise Elimination")},
        {10, QT_TRANSLATE_NOOP("MainWindow", "Shadow")},
        {11, QT_TRANSLATE_NOOP("MainWindow", "Highlight")},
        {13, QT_TRANSLATE_NOOP("MainWindow", "Sharpness")},
        {14, QT_TRANSLATE_NOOP("MainWindow", "Sharpness")},
        {15, QT_TRANSLATE_NOOP("MainWindow", "Local Contrast")},
        // sic: the key translations and presets use
        {17, QT_TRANSLATE_NOOP("MainWindow", "Auto-enchancement")},
        {18, QT_TRANSLATE_NOOP("MainWindow", "Dynamic Range Fit")},
        {19, QT_TRANSLATE_NOOP("MainWindow", "Unsharp Mask")},
        {22, QT_TRANSLATE_NOOP("MainWindow", "Free Rotate")},
        {23, QT_TRANSLATE_NOOP("MainWindow", "Recipe")},
        {24, QT_TRANSLATE_NOOP("MainWindow", "Shadow/Highlight")},
        {25, QT_TRANSLATE_NOOP("MainWindow", "Veiling Glare")},
        {26, QT_TRANSLATE_NOOP("MainWindow", "Merge to HDR")},
        {27, QT_TRANSLATE_NOOP("MainWindow", "White Balance")},
        {28, QT_TRANSLATE_NOOP("MainWindow", "White Balance Manual")},
        {29, QT_TRANSLATE_NOOP("MainWindow", "Color Tuning")},
        {30, QT_TRANSLATE_NOOP("MainWindow", "Dynamic Range Mapping Fast")},
        {31, QT_TRANSLATE_NOOP("MainWindow", "Dynamic Range Mapping Optimal")},
        {32, QT_TRANSLATE_NOOP("MainWindow", "Dynamic Range Mapping Quality")},
        {33, QT_TRANSLATE_NOOP("MainWindow", "Dynamic Range Mapping Highlights Priority")},
        {34, QT_TRANSLATE_NOOP("MainWindow", "Saturation")},
        {35, QT_TRANSLATE_NOOP("MainWindow", "Whiteness")},
        {36, QT_TRANSLATE_NOOP("MainWindow", "Automatic Dynamic Range Mapping")},
    };
    // A missing id gives nullptr through value's default and so an empty string. Ids 13 and 14
    // share the name "Sharpness".
    const char* name = names.value(id, nullptr);
    return name ? QString::fromLatin1(name) : QString();
}

bool same_steps(const _operation_ui& a, const _operation_ui& b) {
    // The type is checked first, so operations with identical steps but different types still
    // differ.
    if (a.get_type() != b.get_type()) return false;
    const QList<_operation_lib> x = a.get_operations(), y = b.get_operations();
    if (x.size() != y.size()) return false;
    // Steps are compared pairwise in order, so the same steps in another order make different
    // operations. The versions of the steps are not compared.
    for (qsizetype i = 0; i < x.size(); ++i)
        if (x[i].get_name() != y[i].get_name() || !(x[i].get_params() == y[i].get_params()))
            return false;
    return true;
}
