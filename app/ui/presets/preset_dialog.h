// The Presets Manager: lists the user and fixed presets of the presets file
// (or, when that file cannot be read, says why), removes them, imports
// another presets file (refused, with the reader's error, when it cannot be
// read) and exports the user presets. Nothing is written before OK, except
// by Export.
#pragma once

#include "core/preset_manager.h"
#include "ui/chrome/custom_dialog.h"

namespace Ui {
class presetForm;
}

class QPushButton;
class QTableWidget;

class QPresetDialog : public CustomDialog {
    Q_OBJECT
public:
    explicit QPresetDialog(QWidget* parent = nullptr);
    ~QPresetDialog() override;

    QTableWidget* table() const;
    QPushButton* button(const char* objectName) const;

public slots:
    void on_pushButtonImport_click();
    void on_pushButtonExport_click();
    void on_pushButtonSelectAll_click();
    void on_pushButtonDeselectAll_click();
    void on_pushButtonRemove_click();
    void on_pushButtonOk_click();
    void on_pushButtonCancel_click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Loads the store; remembers whether the file could be read.
    void loadStore();
    // The table for a store that was read, else the reader's error.
    void showStoreState();
    void fillTable();
    // Both columns half the table's width less 20 pixels, once laid out.
    void fitColumns();

    Ui::presetForm* m_ui;
    QPresetManager m_store;
    // The store holds what the presets file held (or there is no file yet):
    // only then may OK write the file back.
    bool m_storeValid = false;
    bool m_loadedOnShow = false;
};
