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

    void showStatusMessage(const QString& text);
    void showIncorrectInput();
    void clearStatusMessage();
    bool hasStatusMessage() const;
    QString statusMessage() const;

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
};

Q_DECLARE_METATYPE(operationBaseDlg::preview_status)
