// The base of every adjustment dialog: a non-modal tool window around the
// dialog's own controls (the content grid) with a status line and the
// Presets, Preview, OK and Cancel buttons. It decides which preview the main
// window shows (operationPreview with a preview_status), hands over the final
// operation (operationOk) and asks before closing (operationCanceled); the
// main window runs, shows and stores the operations. Holding Alt turns Cancel
// into Reset. Dialogs reach the main window's facts through queries by name
// on the frame's parent.
//
// A dialog derives from this class and from its operation record, adds its
// controls to gridLayout, connects its value sliders' sliderDblclkReleased()
// to sliderDblclkReleased() and its edits' isValidInput(bool) to
// isValidInput(bool), and overrides makeOperation and the preset operations.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>

#include <optional>

#include <zel/color/color.h>

#include "core/operation.h"
#include "core/preset_item.h"
#include "ui/presets/preset_menu.h"  // declares _preset_item as a meta type
#include "ui/chrome/custom_dialog.h"
#include "ui/view/gl_scene.h"

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;
class _historic_image;
class editValidatorDouble;
class editValidatorInt;

class operationBaseDlg : public CustomDialog {
    Q_OBJECT
public:
    // The state of the preview, and what operationPreview asks for.
    enum preview_status {
        previewNone = 0,     // nothing previewed yet; sending it shows nothing new
        previewHide = 1,     // show the image without the operation
        previewCompute = 2,  // compute a preview from the current values
        previewShown = 3,    // the computed preview is (to be) on screen
    };
    Q_ENUM(preview_status)

    // `parent` is the main window; `operationType` the operation type id.
    operationBaseDlg(QWidget* parent, int operationType);
    // Emits operationDlgVisible(false).
    ~operationBaseDlg() override;

    // Starts the button check and shows the dialog.
    virtual void showDialog();
    // A click on the image, in image pixels, while a pipette of the dialog
    // is on.
    virtual void setPipettePoint(QPoint point);
    // True when the current values change nothing.
    virtual bool isNeutral();
    virtual void updateStatusMessage();
    // True when every value of the dialog can be used (base: no message).
    virtual bool isInputValid();
    virtual void releasePipettes();
    // The record's current values as an operation.
    virtual _operation_ui makeOperation() = 0;

    int operationType() const { return m_operationType; }
    preview_status previewStatus() const { return m_previewStatus; }
    // Stores the status; 1 and 2 untick the Preview box, 3 ticks it.
    void setPreviewStatus(preview_status status);
    bool isPreviewShown() const { return m_previewStatus == previewShown; }
    // Raises the dialog and gives it the keyboard focus.
    void activateDialog();
    // A new preview when the Preview box is ticked, else the preview becomes
    // stale.
    void requestPreview();
    // A value the operation reads changed by a road that asks for no preview
    // of its own: a preview on screen gives way to the image without the
    // operation, the Preview box is unticked, and the next preview or OK
    // computes afresh (what typing into an edit does).
    void invalidatePreview();

    void showStatusMessage(const QString& text);
    void showIncorrectInput();
    void clearStatusMessage();
    // Whether the status line shows a validation message (a notice is none).
    bool hasStatusMessage() const;
    // The text of the status line, message or notice.
    QString statusMessage() const;
    // A note on the status line that is no validation message: OK and
    // Preview stay as they are. It goes with the user's next change of a
    // value (typing, a slider), a validation message or another notice.
    void showNotice(const QString& text);
    void clearNotice();
    bool hasNotice() const { return m_notice; }

    // A value set by code (a pick, a preset) shown in its edit within the
    // edit's range, the range a typed value must keep: a value outside it
    // is limited to the nearer end, and a notice says so. Returns the value
    // shown; a value that is not a number leaves the edit as it is and
    // returns NaN (the double edit) or the edit's current number.
    double setEditValueInRange(editValidatorDouble* edit, double value, bool notify);
    int setEditValueInRange(editValidatorInt* edit, double value);
    // The notice of a value limited to a range, with the numbers as shown.
    void showLimitedNotice(const QString& value, const QString& minimum, const QString& maximum,
                           const QString& shown);
    // For presets whose record holds each number in its range as it reads
    // it: the notice when the number under `key` lies outside minimum to
    // maximum (shown with `decimals`, cut to a whole number for 0). False
    // when the key is missing or no finite number, where the reading stops.
    bool noteLimitedPresetNumber(const zel::_config_params& params, const char* key, double minimum,
                                 double maximum, int decimals);
    // The notice of a pick that found no brightness (a black area) and
    // changed nothing.
    void showNoBrightnessNotice();
    // A picked colour (bch) for the colour edits, whose chroma reads 0 to
    // 100 (chroma 0 to 1): a larger chroma is limited to 1 with its notice,
    // a chroma that is not a number becomes 0.
    zel::color::_color chromaInEditRange(zel::color::_color bch);

    // Queries to the main window by name; defaults when it does not answer.
    float imageB0() const;
    int pixelRadius() const;
    _historic_image* currentImageState() const;
    void imageSize(int& width, int& height) const;
    // The Qor colour of a pixel of the current image state ({Qor, 0, 0, 0}
    // without an image or outside it).
    zel::color::_color pixelValueAt(QPoint point) const;

    // False from OK until the main window has answered.
    bool isOpenFlag() const { return isOpen; }
    QPresetMenu* presets() const { return presetMenu; }

public slots:
    void checkButtons();
    void sliderDblclkReleased();
    void editingFinished();
    void sendOperationPreview(operationBaseDlg::preview_status status);
    void on_previewButton_clicked();
    void on_cancelButton_clicked();
    void on_okButton_clicked();
    void on_resetButton_clicked();
    virtual void presetApply(_preset_item preset);
    virtual void presetCreate(_preset_item& preset);
    virtual void presetDefault();
    void textEdited(QString text);
    virtual void isValidInput(bool valid);
    void setCancelToReset();
    void setResetToCancel();
    // The OK road of the keyboard (Return, keypad Enter) and of the crop
    // rectangle's double click: a click on OK, and only when OK is enabled,
    // so that it runs the handler the dialog gave its OK button.
    void pressOk();

signals:
    void operationPreview(const _operation_ui& operation, const operationBaseDlg::preview_status& status);
    void operationOk(const _operation_ui& operation, bool& accepted);
    void operationCanceled(bool& accept);
    void setCurrentPipetteTool(enumToolType tool, bool on);
    void setEnabledOk(bool enabled);
    void operationDlgVisible(bool visible);
    void changeDisplayBrightness(float value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    QTimer* buttonTimer = nullptr;
    QGridLayout* gridLayout = nullptr;
    QPushButton* toolButtonPresets = nullptr;
    QCheckBox* previewButton = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QHBoxLayout* buttonsLayout = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QLabel* labelStatus = nullptr;
    QPresetMenu* presetMenu = nullptr;
    bool isOpen = true;
    preview_status m_previewStatus = previewNone;
    int m_operationType = 0;

private:
    // One connection from each button to its handler, whatever a form's
    // setupUi connected by name in the meantime.
    void connectButtonsOnce();
    // The slot the Cancel button runs now.
    const char* cancelSlot() const;

    bool m_resetShown = false;
    bool m_notice = false;
    // The operation of the last preview computed: the result the main
    // window keeps for OK (status 1 or 3) is that operation's.
    std::optional<_operation_ui> m_previewedOperation;
};

Q_DECLARE_METATYPE(operationBaseDlg::preview_status)
