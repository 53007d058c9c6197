// One preset: a stored parameter set of one operation type, with its own
// name (description), kind and version. Two presets are the same preset when
// their operation ids and descriptions are equal.
#pragma once

#include <QString>

#include <zel/config_params.h>

class _preset_item {
public:
    enum { KIND_NONE = 0, KIND_USER = 1, KIND_RECENT = 2, KIND_CONST = 3 };

    // For an operation type: its untranslated type name, the image library's
    // version, no description, kind 0, no parameters.
    explicit _preset_item(const int& operation_id = 0);
    _preset_item(const _preset_item& other) = default;
    _preset_item& operator=(const _preset_item& other) = default;
    virtual ~_preset_item();

    int operation_id() const { return operation_id_; }
    QString name() const { return name_; }
    QString version() const { return version_; }
    QString description() const { return description_; }
    int kind() const { return kind_; }

    void set_version(const QString& version) { version_ = version; }
    void set_description(const QString& description) { description_ = description; }
    void set_kind(int kind) { kind_ = kind; }

    zel::_config_params parameters() const { return parameters_; }
    void set_parameters(const zel::_config_params& parameters) { parameters_ = parameters; }
    void set_parameter(const QString& key, const QString& value);

    // CRC-32 of the Latin-1 text: version, then every parameter value in
    // ascending key order; lower-case hexadecimal without leading zeros.
    QString checksum() const;

    // "user", "recent", "const"; empty for any other number.
    static QString kind_text(int kind);
    // The exact texts above give 1, 2, 3; anything else 0.
    static int kind_from_text(const QString& text);

private:
    int operation_id_;
    QString name_;
    QString version_;
    QString description_;
    int kind_ = KIND_NONE;
    zel::_config_params parameters_;
};
