#include "ui/presets/preset_table_item.h"

// Created with the standard item type; the preset is set afterwards through setPreset.
QPresetTableItem::QPresetTableItem(const QString& text) : QTableWidgetItem(text, QTableWidgetItem::Type) {}

QPresetTableItem::~QPresetTableItem() = default;
