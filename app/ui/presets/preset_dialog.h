// The Presets Manager: lists the user and fixed presets of the presets file,
// removes them, imports another presets file (refused, with the reader's
// error, when it cannot be read) and exports the user presets. Nothing is
// written before OK, except by Export.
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
    void fillTable();

    Ui::presetForm* m_ui;
    QPresetManager m_store;
    // The store holds what the presets file held (or there is no file yet):
    // only then may OK write the file back.
    bool m_storeValid = false;
    bool m_loadedOnShow = false;
};
