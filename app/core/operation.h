// The operation model: one user operation (_operation_ui) is a list of
// library steps (_operation_lib), each naming a transformation registered
// with the transformation driver together with its parameters. Dialogs build
// operations; the image processor, the undo store, recipes, presets and batch
// processing copy and replay them.
#pragma once

#include <QList>
#include <QString>
#include <string>

#include <zel/config_params.h>

// One library step: a transformation name, its parameters and the version of
// the application that created it.
class _operation_lib {
public:
    _operation_lib();
    explicit _operation_lib(const std::string& name);
    _operation_lib(const std::string& name, const zel::_config_params& params);
    // A copy keeps the source's version, not the running application's.
    _operation_lib(const _operation_lib& other) = default;
    _operation_lib& operator=(const _operation_lib& other) = default;
    virtual ~_operation_lib();

    std::string get_name() const { return name_; }
    zel::_config_params get_params() const { return params_; }
    void set_params(const zel::_config_params& params) { params_ = params; }
    QString get_version() const { return version_; }
    // Recipes give their steps the recipe's version instead.
    void set_version(const QString& version) { version_ = version; }

private:
    std::string name_;
    zel::_config_params params_;
    QString version_;
};

// One user operation: a type id (see operation_type_name), its steps, the
// caption shown in history lists and the translated type name.
class _operation_ui {
public:
    explicit _operation_ui(int type);
    _operation_ui(const QList<_operation_lib>& operations, int type);
    _operation_ui(const _operation_lib& operation, int type);
    // Copies share the step list until one of them changes it.
    _operation_ui(const _operation_ui& other) = default;
    _operation_ui& operator=(const _operation_ui& other) = default;
    virtual ~_operation_ui();

    QList<_operation_lib> get_operations() const { return operations_; }
    QString get_name() const { return name_; }
    int get_type() const { return type_; }
    QString get_caption() const { return caption_; }

    // Stores the caption and sets the name to the translated type name; the
    // last step of building an operation.
    void set_caption(const QString& caption);
    // The type's name translated in the context "MainWindow".
    QString translated_type_name() const;

    // Building an operation: append a step, or start the list again.
    void append_operation(const _operation_lib& operation) { operations_.append(operation); }
    void clear_operations() { operations_.clear(); }

protected:
    QString name_;
    QList<_operation_lib> operations_;
    int type_;
    QString caption_;
};

// Two operations that make the same image: the same type and the same
// library steps with the same parameters (the captions may differ).
bool same_steps(const _operation_ui& a, const _operation_ui& b);

// The untranslated name of an operation type id; empty for an id without
// entry (8, 12, 16, 20, 21, negative or above 36).
QString operation_type_name(int id);
