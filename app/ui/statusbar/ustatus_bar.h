// The main window's status bar: the display controls that change how the
// image is shown, never the image. The display colour profile (recent
// profiles, rendering intents, loading a profile), the display brightness in
// EV stops (slider, down/up/reset, the point probe), the zoom (zoom slider,
// zoom in/out, actual pixels, zoom to fit, the percentage), the status
// message and the image size. Changes leave through the signals.
#pragma once

#include <QList>
#include <QStatusBar>

#include "ui/view/gl_scene.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButtonStatusBar;
class QWheelEvent;
class sliderDblclk;
class sliderZoom;
class _recent_files_icc;

class UStatusBar : public QStatusBar {
    Q_OBJECT
public:
    // The parent is the main window, asked for "getImageWidthHeight" and
    // whose isImageLoaded(bool) signal, when it has one, drives the buttons.
    explicit UStatusBar(QWidget* parent);
    ~UStatusBar() override;

    // The 59 display-brightness stops in EV, index 29 being 0 EV.
    static constexpr int stopCount = 59;
    static const float displayBrightnessStops[stopCount];

    // Adds the profile to the recent list when the display converter can use
    // it; otherwise tells the user "Can't use this ICC profile".
    void applyColorProfile(const QString& path);

    float displayBrightness() const { return display_brightness_; }
    void resetDisplayBrightness();
    void setDisplayBrightnessControlsVisible(bool visible);

    void toggleBrightPointPipette();
    void releaseBrightPointPipette();
    void setBrightPointEnabled(bool enabled);

    void setZoomControlsVisible(bool visible);
    void updateImageSize();
    void resetForClosedImage();

    float fitScale() const { return fit_scale_; }

    // The widgets, for the main window's wiring and for tests.
    QPushButtonStatusBar* colorProfileButton() const { return color_profile_button_; }
    QPushButtonStatusBar* brightPointButton() const { return bright_point_button_; }
    QPushButtonStatusBar* resetBrightnessButton() const { return reset_button_; }
    QPushButtonStatusBar* brightnessDownButton() const { return down_button_; }
    QPushButtonStatusBar* brightnessUpButton() const { return up_button_; }
    QPushButtonStatusBar* actualPixelsButton() const { return actual_pixels_button_; }
    QPushButtonStatusBar* zoomOutButton() const { return zoom_out_button_; }
    QPushButtonStatusBar* zoomInButton() const { return zoom_in_button_; }
    QPushButtonStatusBar* zoomToFitButton() const { return zoom_to_fit_button_; }
    sliderDblclk* brightnessSlider() const { return brightness_slider_; }
    sliderZoom* zoomSlider() const { return zoom_slider_; }
    QLabel* brightnessLabel() const { return brightness_label_; }
    QLabel* messageLabel() const { return message_label_; }
    QLabel* imageSizeLabel() const { return image_size_label_; }
    QLabel* zoomLabel() const { return zoom_label_; }
    QMenu* colorProfileMenu() const { return color_profile_menu_; }
    QMenu* renderingIntentMenu() const { return intent_menu_; }
    _recent_files_icc* recentProfiles() const { return recent_icc_; }

signals:
    void set_scale(float scale);
    void displayBrightnessChanged(float ev);
    void setCurrentPipetteTool(enumToolType tool, bool checked);
    void colorspaceChanged();

public slots:
    void _rendering_intent_slot();
    void color_profile_slot();
    void _load_color_profile_slot();
    void _set_display_brightness_slot(int index);
    void _display_brightness_down_slot();
    void _display_brightness_up_slot();
    void _display_brightness_reset_slot();
    void _reset_zoom_slot();
    void slotActualPixels();
    void _zoom_out_slot();
    void _zoom_in_slot();
    void _select_bright_point_slot();
    void isImageLoaded(bool loaded);
    void zoomSliderPressed();
    void displayBrightnessUpdate();
    void pressFitToZoom();
    void setScale(float scale);
    void fitToZoom();
    void imageMouseWheel(QWheelEvent* event);
    void sceneChangeGeometry(float fit);
    void changeDisplayBrightness(float ev);

private:
    QPushButtonStatusBar* add_button(const QString& text, const QString& strip, int n, int d,
                                     int a);
    void build_color_profile_menu();
    // Everything the main window's isImageLoaded(bool) switches on and off
    // (all but the colour-profile button).
    QList<QWidget*> image_controls() const;

    _recent_files_icc* recent_icc_ = nullptr;
    QMenu* color_profile_menu_ = nullptr;
    QMenu* intent_menu_ = nullptr;
    QActionGroup* intent_group_ = nullptr;

    QPushButtonStatusBar* color_profile_button_ = nullptr;
    QLabel* brightness_label_ = nullptr;
    QPushButtonStatusBar* bright_point_button_ = nullptr;
    QPushButtonStatusBar* reset_button_ = nullptr;
    QPushButtonStatusBar* down_button_ = nullptr;
    sliderDblclk* brightness_slider_ = nullptr;
    QPushButtonStatusBar* up_button_ = nullptr;
    QLabel* message_label_ = nullptr;
    QLabel* gap_label_ = nullptr;
    QLabel* image_size_label_ = nullptr;
    QPushButtonStatusBar* actual_pixels_button_ = nullptr;
    QPushButtonStatusBar* zoom_out_button_ = nullptr;
    sliderZoom* zoom_slider_ = nullptr;
    QPushButtonStatusBar* zoom_in_button_ = nullptr;
    QPushButtonStatusBar* zoom_to_fit_button_ = nullptr;
    QLabel* zoom_label_ = nullptr;

    float display_brightness_ = 0.0f;
    float fit_scale_ = 1.0f;
};
