// The main window's view controls and Help commands: the status-bar slider
// toggles, the resize that keeps a fitted zoom, the right press outside the
// window's children, the application-wide keys (Space scrolls while held,
// Escape leaves full screen), the maker's web pages, About and the Presets
// Manager.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QSettings>
#include <QTextEdit>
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

// Whether a widget takes Space and other keys as text.
bool is_text_entry(const QObject* object) {
    if (qobject_cast<const QLineEdit*>(object) || qobject_cast<const QTextEdit*>(object) ||
        qobject_cast<const QPlainTextEdit*>(object) || qobject_cast<const QAbstractSpinBox*>(object))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(object);
    return combo && combo->isEditable();
}

// Whether a key event for `receiver` goes to a text entry: the receiver
// itself, or the focus widget when the event reaches a window first.
bool key_for_text_entry(const QObject* receiver) {
    return is_text_entry(receiver) || is_text_entry(QApplication::focusWidget());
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
    if (press) {
        // Typed where text is entered (names, numbers, the Save dialog);
        // everywhere else held Space scrolls the view and goes no further.
        if (!m_spaceScrolling && key_for_text_entry(watched)) return false;
        if (!key->isAutoRepeat() && !m_spaceScrolling && m_scene) {
            m_spaceScrolling = true;
            m_scene->setToolMode(0);
        }
        return true;
    }
    if (m_spaceScrolling) {
        // The release that ends the scrolling, wherever the focus went
        // meanwhile.
        if (!key->isAutoRepeat()) {
            m_spaceScrolling = false;
            if (m_scene) m_scene->restoreToolMode();
        }
        return true;
    }
    return !key_for_text_entry(watched);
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
