// The main window's view controls and Help commands: the status-bar slider
// toggles, the resize that keeps a fitted zoom, the right press outside the
// window's children, the application-wide keys (Space scrolls while held,
// Escape leaves full screen), the maker's web pages, About and the Presets
// Manager.
#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSettings>
#include <QUrl>

#include "ui/dialogs/about_dlg.h"
#include "ui/main_window/main_window.h"
#include "ui/presets/preset_dialog.h"
#include "ui/statusbar/ustatus_bar.h"
#include "ui/view/gl_scene.h"
#include "ui/view/popup_menu.h"

namespace {

// A page on the maker's web site: the organisation domain (the site's
// address, set with the application's identity) and the page's name.
QUrl maker_page(const QString& page) {
    QString domain = QCoreApplication::organizationDomain();
    if (!domain.isEmpty() && !domain.endsWith(QLatin1Char('/'))) domain += QLatin1Char('/');
    return QUrl(domain + page);
}

}  // namespace

// Status-bar controls.

void MainWindow::actionDisplayBrightnessSliderChanged(bool visible) {
    QSettings().setValue(QStringLiteral("Settings/Show Display Brightness Slider"), visible);
    m_statusBar->setDisplayBrightnessControlsVisible(visible);
}

void MainWindow::actionZoomSliderChanged(bool visible) {
    QSettings().setValue(QStringLiteral("Settings/Show Zoom Slider"), visible);
    m_statusBar->setZoomControlsVisible(visible);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    CustomMainWindow::resizeEvent(event);
    if (m_statusBar) m_statusBar->fitToZoom();
}

// The right press on the window itself (its margins, the gaps between
// docks and toolbars): the operations menu with the File, Edit, View, Recipe
// and Operations submenus, as in full screen. The context menu's own seven
// actions concern the image view and are offered on the view alone.
void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && !childAt(event->position().toPoint()) && m_popupMenu) {
        event->accept();
        m_popupMenu->execOperations(event->globalPosition().toPoint());
        return;
    }
    CustomMainWindow::mousePressEvent(event);
}

// Keys, seen for every object of the application.
bool MainWindow::filterCommandKeys(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool press = event->type() == QEvent::KeyPress;
    if (key->key() == Qt::Key_Escape) {
        // The press reaches the window, the focus widget and its parents in
        // turn: full screen ends on the first.
        if (press && !key->isAutoRepeat() && isFrameFullScreen()) setFullScreen(false);
        return false;
    }
    if (key->key() != Qt::Key_Space) return false;
    if (m_spaceScrolling) {
        // Held: the view scrolls until the release that ends it, wherever
        // the focus went meanwhile; the repeats go no further.
        if (!press && !key->isAutoRepeat()) {
            m_spaceScrolling = false;
            if (m_scene) m_scene->restoreToolMode();
        }
        return true;
    }
    // Space goes to the focused widget first, as every key does: a button
    // or a check box is pressed, a list toggles its item, a text field
    // types a blank. A press that no widget took comes back up to the main
    // window (or reaches its frame, when nothing in it has the focus), and
    // only there held Space scrolls the view; in a dialog it ends unused at
    // the dialog's window.
    if (!press || (watched != this && watched != window())) return false;
    if (!key->isAutoRepeat() && m_scene) {
        m_spaceScrolling = true;
        m_scene->setToolMode(0);
    }
    return true;
}

// Help and Edit commands that open pages and windows.

void MainWindow::_visitHomepage_slot() { QDesktopServices::openUrl(maker_page(QStringLiteral("fromapp.html"))); }

void MainWindow::_provideFeedback_slot() { QDesktopServices::openUrl(maker_page(QStringLiteral("feedback.html"))); }

void MainWindow::_about_slot() {
    aboutDlg about(this);
    about.exec();
}

void MainWindow::_presets_slot() {
    QPresetDialog presets(this);
    presets.exec();
}
