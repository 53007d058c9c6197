// One row of a source/target colour pair in the colour-tuning and
// white-balance dialogs: a pipette button picks the source colour from the
// image; the source and target colours show as chroma and hue edits with a
// swatch each. Only row 0 shows the column titles. With the pipette tool 8
// the target follows the source.
#pragma once

#include <QWidget>

#include "ui/view/gl_scene.h"
#include "ui/widgets/color_sample.h"

class QGridLayout;
class QHBoxLayout;
class QFormLayout;
class QLabel;
class QToolButton;
class _color_rect;
class editValidatorDouble;

class colorSamplesWidget : public QWidget {
    Q_OBJECT
public:
    colorSamplesWidget(QWidget* parent, int index);

    void setSourceColor(const zel::color::_color& value);
    void setTargetColor(const zel::color::_color& value);
    colorSample sourceSample() const { return source_; }
    colorSample targetSample() const { return target_; }

    void setSourceSwatchColor(const QColor& color);
    void setTargetSwatchColor(const QColor& color);

    float sourceBrightness() const { return source_brightness_; }
    void setSourceBrightness(float brightness) { source_brightness_ = brightness; }

    void setPipetteToolType(int type) { tool_type_ = type; }
    int pipetteToolType() const { return tool_type_; }
    int index() const { return index_; }

    void setPipetteChecked(bool checked);
    void setPipetteEnabled(bool enabled);
    void setSourceEditsEnabled(bool enabled);
    void setTargetEditsEnabled(bool enabled);
    void setEditingEnabled(bool enabled);
    void setTargetEditable(bool editable);
    bool isInputValid() const;

    // The parts, for the dialogs' wiring and for tests.
    QToolButton* pipetteButton() const { return pipette_; }
    QLabel* sourceTitle() const { return source_title_; }
    QLabel* targetTitle() const { return target_title_; }
    editValidatorDouble* sourceChromaEdit() const { return source_c_; }
    editValidatorDouble* sourceHueEdit() const { return source_h_; }
    editValidatorDouble* targetChromaEdit() const { return target_c_; }
    editValidatorDouble* targetHueEdit() const { return target_h_; }
    _color_rect* sourceSwatch() const { return source_swatch_; }
    _color_rect* targetSwatch() const { return target_swatch_; }

signals:
    void sourceColorChanged(colorSamplesWidget* row);
    void targetColorChanged(colorSamplesWidget* row);
    void setCurrentPipetteTool(enumToolType tool, bool checked);
    void setCurrentColorSamplesWidget(colorSamplesWidget* row);
    void editChangedSrcC(QString text);
    void editChangedSrcH(QString text);
    void editChangedDestC(QString text);
    void editChangedDestH(QString text);

public slots:
    void textChangedSourceColorC(const QString& text);
    void textChangedSourceColorH(const QString& text);
    void textChangedTargetColorC(const QString& text);
    void textChangedTargetColorH(const QString& text);
    void clickedPipette();
    void isValidInput(bool valid);
    // The edits report user typing here too; nothing to do.
    void textEdited(const QString& text);

private:
    // Target follows source (tool 8): both target edits copy the source's.
    void copy_source_to_target();

    QGridLayout* grid_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QFormLayout* source_form_ = nullptr;
    QFormLayout* target_form_ = nullptr;
    QToolButton* pipette_ = nullptr;
    QLabel* source_title_ = nullptr;
    QLabel* target_title_ = nullptr;
    editValidatorDouble* source_c_ = nullptr;
    editValidatorDouble* source_h_ = nullptr;
    _color_rect* source_swatch_ = nullptr;
    editValidatorDouble* target_c_ = nullptr;
    editValidatorDouble* target_h_ = nullptr;
    _color_rect* target_swatch_ = nullptr;

    colorSample source_;
    colorSample target_;
    int index_;
    int tool_type_ = toolColorSample;
    float source_brightness_ = 1.0f;
    bool target_editable_ = false;
};
