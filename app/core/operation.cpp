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
    name_ = translated_type_name();
}

QString _operation_ui::translated_type_name() const {
    const QByteArray source = operation_type_name(type_).toLatin1();
    return QCoreApplication::translate("MainWindow", source.constData());
}

QString operation_type_name(int id) {
    // Built afresh on every call: a static map would be shared by all
    // threads for no gain, the table is small.
    const QMap<int, QString> names{
        {0, QStringLiteral("None")},
        {1, QStringLiteral("Crop")},
        {2, QStringLiteral("Rotate CW")},
        {3, QStringLiteral("Rotate CCW")},
        {4, QStringLiteral("Resize")},
        {5, QStringLiteral("Fast Resize")},
        {6, QStringLiteral("Brightness/Contrast")},
        {7, QStringLiteral("Tint")},
        {9, QStringLiteral("Noise Elimination")},
        {10, QStringLiteral("Shadow")},
        {11, QStringLiteral("Highlight")},
        {13, QStringLiteral("Sharpness")},
        {14, QStringLiteral("Sharpness")},
        {15, QStringLiteral("Local Contrast")},
        {17, QStringLiteral("Auto-enchancement")},  // sic: the key translations and presets use
        {18, QStringLiteral("Dynamic Range Fit")},
        {19, QStringLiteral("Unsharp Mask")},
        {22, QStringLiteral("Free Rotate")},
        {23, QStringLiteral("Recipe")},
        {24, QStringLiteral("Shadow/Highlight")},
        {25, QStringLiteral("Veiling Glare")},
        {26, QStringLiteral("Merge to HDR")},
        {27, QStringLiteral("White Balance")},
        {28, QStringLiteral("White Balance Manual")},
        {29, QStringLiteral("Color Tuning")},
        {30, QStringLiteral("Dynamic Range Mapping Fast")},
        {31, QStringLiteral("Dynamic Range Mapping Optimal")},
        {32, QStringLiteral("Dynamic Range Mapping Quality")},
        {33, QStringLiteral("Dynamic Range Mapping Highlights Priority")},
        {34, QStringLiteral("Saturation")},
        {35, QStringLiteral("Whiteness")},
        {36, QStringLiteral("Automatic Dynamic Range Mapping")},
    };
    return names.value(id);
}
