// The first cell of a row of the Presets Manager's table: the operation's
// name and icon, carrying a copy of the preset the row stands for.
#pragma once

#include <QTableWidgetItem>

#include "core/preset_item.h"

class QPresetTableItem : public QTableWidgetItem {
public:
    explicit QPresetTableItem(const QString& text);
    ~QPresetTableItem() override;

    void setPreset(const _preset_item& preset) { m_preset = preset; }
    _preset_item preset() const { return m_preset; }

private:
    _preset_item m_preset;
};
