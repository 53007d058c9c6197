// A minimal adjustment dialog on operationBaseDlg for the tests and
// benchmarks of the base: a brightness of the family pattern, slider 0..100
// (EV = (p - 50) / 25) and an edit -2..2 with two decimals, neutral at 0 EV,
// caption "Brightness(<EV with 2 decimals>)", type 6 (Brightness/Contrast).
// With `fail` its operation names a transformation the library does not
// have, so a run fails. With `connectByName` the constructor ends as a
// form's setupUi does, connecting on_<object>_<signal> slots by name.
#pragma once

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>

#include "core/operation.h"
#include "ui/operations/operation_base_dlg.h"
#include "ui/widgets/edit_validator.h"
#include "ui/widgets/silent_slider.h"
#include "ui/widgets/slider_dblclk.h"

inline constexpr int kBrightnessContrast = 6;

class brightnessTestDlg : public operationBaseDlg, public _operation_ui {
    Q_OBJECT
public:
    explicit brightnessTestDlg(QWidget* parent, bool connectByName = false)
        : operationBaseDlg(parent, kBrightnessContrast), _operation_ui(kBrightnessContrast) {
        slider = new sliderDblclk(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("sliderEv"));
        slider->setRange(0, 100);
        slider->setFixedWidth(220);
        edit = new editValidatorDouble(-2.0, 2.0, this, 2);
        edit->setObjectName(QStringLiteral("editEv"));
        gridLayout->addWidget(new QLabel(QStringLiteral("Brightness (EV):"), this), 0, 0);
        gridLayout->addWidget(slider, 1, 0);
        gridLayout->addWidget(edit, 1, 1);
        connectSliderToParent(slider, SLOT(setValueSlider(int)), SIGNAL(valueChanged(int)));
        edit->connectToParent(SLOT(setValueEdit(QString)), SIGNAL(textChanged(QString)));
        connect(edit, SIGNAL(textEdited(QString)), this, SLOT(textEdited(QString)));
        connect(edit, SIGNAL(isValidInput(bool)), this, SLOT(isValidInput(bool)));
        connect(slider, SIGNAL(sliderDblclkReleased()), this, SLOT(sliderDblclkReleased()));
        slider->setDefaultValue(50, true);
        edit->setValue(0.0, false);
        // What a form's setupUi does at the end.
        if (connectByName) QMetaObject::connectSlotsByName(this);
    }

    bool isNeutral() override { return ev == 0.0; }
    bool isInputValid() override { return edit->isInputValid(); }
    _operation_ui makeOperation() override {
        set_caption(QStringLiteral("Brightness(%1)").arg(ev, 0, 'f', 2));
        clear_operations();
        zel::_config_params p;
        p.set_float("brightness.EV", float(ev));
        append_operation(_operation_lib(fail ? "no-such-transformation" : "brightness", p));
        return _operation_ui(*this);
    }
    void presetDefault() override { setEv(0.0); }
    void presetCreate(_preset_item& preset) override {
        zel::_config_params p = preset.parameters();
        p.set_float("EV", float(ev));
        preset.set_parameters(p);
    }
    void presetApply(_preset_item preset) override {
        try {
            setEv(preset.parameters().get_float("EV"));
        } catch (const std::exception&) {
        }
    }

    // Sets the value as code does: slider and edit silently.
    void setEv(double value) {
        ev = value;
        setSliderPositionSilently(slider, int(std::lround(value * 25.0 + 50.0)), true);
        edit->setValue(value, false);
    }

    QCheckBox* previewBox() const { return previewButton; }
    QPushButton* ok() const { return okButton; }
    QPushButton* cancel() const { return cancelButton; }

    sliderDblclk* slider;
    editValidatorDouble* edit;
    double ev = 0.0;
    bool fail = false;

public slots:
    void setValueSlider(int position) {
        ev = (position - 50) / 25.0;
        edit->setValue(ev, false);
    }
    void setValueEdit(QString text) {
        ev = text.toDouble();
        setSliderPositionSilently(slider, int(std::lround(ev * 25.0 + 50.0)), true);
    }
};

