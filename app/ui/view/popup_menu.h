// The image view's context menu: the status-bar and icon-size toggles, the
// zoom commands and full screen, and a second menu of operation submenus
// (File, Edit, View, Recipe, Operations) that the main window fills and shows
// on its own where the menu bar is hidden.
#pragma once

#include <QMenu>

class cPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit cPopupMenu(QWidget* parent = nullptr);
    ~cPopupMenu() override;

    QAction* actionShowStatusBar() const { return show_status_bar_; }
    QAction* actionUseLargeIcons() const { return use_large_icons_; }
    QAction* actionZoomIn() const { return zoom_in_; }
    QAction* actionZoomOut() const { return zoom_out_; }
    QAction* actionZoomToFit() const { return zoom_to_fit_; }
    QAction* actionActualPixels() const { return actual_pixels_; }
    QAction* actionFullScreen() const { return full_screen_; }

    // Each adds its submenu (not owned) to the operations menu.
    void addFileMenu(QMenu* menu);
    void addEditMenu(QMenu* menu);
    void addViewMenu(QMenu* menu);
    void addRecipeMenu(QMenu* menu);
    void addOperationsMenu(QMenu* menu);
    QMenu* operationsMenu() const { return operations_; }

    // Shows the operations menu at the global position and returns the
    // action chosen (null when none).
    QAction* execOperations(const QPoint& globalPosition);
    // Shows or hides this menu's seven actions together.
    void setMainActionsVisible(bool visible);

private:
    QAction* show_status_bar_ = nullptr;
    QAction* use_large_icons_ = nullptr;
    QAction* zoom_in_ = nullptr;
    QAction* zoom_out_ = nullptr;
    QAction* zoom_to_fit_ = nullptr;
    QAction* actual_pixels_ = nullptr;
    QAction* full_screen_ = nullptr;
    QMenu* operations_ = nullptr;  // owned, no parent
    QMenu* file_menu_ = nullptr;
    QMenu* edit_menu_ = nullptr;
    QMenu* view_menu_ = nullptr;
    QMenu* recipe_menu_ = nullptr;
    QMenu* operations_menu_ = nullptr;
};
