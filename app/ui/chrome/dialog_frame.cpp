#include "ui/chrome/dialog_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <memory>

#include "ui/chrome/title_bar.h"

bool dialogSystemView = true;

// Dialog keys and the frame
//
// Qt keeps a dialog's default button per window: a push button taking the
// focus becomes the window's default, and a window being shown makes the
// first push button in its tab order the default when it has none. Here the
// window is the frame, which knows nothing of the default button the dialog
// inside chose, so left alone it soon marks several buttons as default (the
// first one in the tab order, the last one that had the focus) and Return
// presses whichever of them it finds first, a disabled one included, which
// then does nothing. The frame therefore keeps the dialog's own default
// button, taken when the dialog settles it, and answers Return and keypad
// Enter itself with the button a dialog window would press: the focused
// push button that takes them, else that default button, when it is shown
// and enabled. When nothing inside has the focus, the keys reach the frame
// first; it hands Return, Enter and Escape to the dialog, so Escape cancels
// through the dialog's own handling.

namespace {

bool is_default_key(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->key() == Qt::Key_Return) return modifiers == Qt::NoModifier;
    if (event->key() == Qt::Key_Enter) return (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier;
    return false;
}

bool is_dialog_key(const QKeyEvent* event) { return is_default_key(event) || event->matches(QKeySequence::Cancel); }

}  // namespace

DialogFrame::DialogFrame(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags), m_savedFlags(flags) {
    setMouseTracking(true);
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_titleBar = new TitleBar(this, TitleBar::DialogMode);
    m_layout->addWidget(m_titleBar, 0, 0);
    m_titleBar->hide();
    setObjectName(QStringLiteral("DialogCustomFrame"));
    // The focused push button is the one Return presses: the marks follow
    // the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (m_dying) return;
        if ((old && old->window() == this) || (now && now->window() == this)) markDefaultButton();
    });
}

DialogFrame::~DialogFrame() {
    m_dying = true;
    // A dialog still skinned inside goes with its frame; it sees the frame
    // dying and leaves it alone.
    if (m_content && m_content->parentWidget() == this) delete m_content.data();
}

int DialogFrame::titleHeight() const { return m_titleBar && m_titleBar->mayShow() ? m_titleBar->height() : 0; }

void DialogFrame::wrapDialog(QWidget* content) {
    if (m_skinned && m_content == content && content->parentWidget() == this) {
        // Skinned already: copying the child's place and size again would
        // move the frame to the child's place inside it and shrink it by
        // the title bar.
        content->show();
        m_titleBar->updateButtons();
        changeStyle(dialogSystemView);
        return;
    }
    m_skinned = true;
    m_content = content;
    const QPoint position = content->pos();
    content->move(10000, 10000);
    // Shown once on its own so that it settles its size (a message box fixes
    // its size when shown), but never mapped on the screen.
    const bool offscreen = content->testAttribute(Qt::WA_DontShowOnScreen);
    content->setAttribute(Qt::WA_DontShowOnScreen, true);
    content->setVisible(true);
    // Shown as a window of its own, the dialog has settled its default
    // button (the one it chose, else the first in its tab order).
    m_mainDefault = nullptr;
    for (QPushButton* button : content->findChildren<QPushButton*>()) {
        if (button->isDefault() && button->window() == content) {
            m_mainDefault = button;
            break;
        }
    }
    adoptContentProperties();
    m_layout->addWidget(content, 1, 0);
    content->installEventFilter(this);
    content->setAttribute(Qt::WA_DontShowOnScreen, offscreen);
    content->show();
    move(position);
    changeStyle(dialogSystemView);
}

void DialogFrame::releaseContent() {
    if (!m_content) return;
    QWidget* content = m_content;
    m_content = nullptr;
    m_mainDefault = nullptr;
    m_skinned = false;
    content->removeEventFilter(this);
    if (m_layout) m_layout->removeWidget(content);
    if (content->parentWidget() == this) content->setParent(nullptr);
}

void DialogFrame::adoptContentProperties() {
    QWidget* c = m_content;
    if (!c) return;
    setTitle(c->windowTitle());
    setWindowIcon(c->windowIcon());
    setLayoutDirection(c->layoutDirection());
    setAutoFillBackground(c->autoFillBackground());
    setStyleSheet(c->styleSheet());
    setLocale(c->locale());
    setSizePolicy(c->sizePolicy());
    setMinimumSize(c->minimumSize());
    setMaximumSize(c->maximumSize());
    setMinimumHeight(c->minimumHeight());
    setMaximumHeight(c->maximumHeight());
    setMinimumWidth(c->minimumWidth());
    setMaximumWidth(c->maximumWidth());
    setWindowModality(c->windowModality());
    if (auto* dialog = qobject_cast<QDialog*>(c)) setModal(dialog->isModal());
    setWindowFlags(c->windowFlags());
    setEnabled(c->isEnabled());
    setGeometry(c->geometry());
    setBaseSize(c->baseSize());
    resize(c->width(), c->height());
    setSizeIncrement(c->sizeIncrement());
    m_titleBar->updateButtons();
}

void DialogFrame::setTitle(const QString& title) {
    QDialog::setWindowTitle(title);
    m_titleBar->setTitle(title);
}

void DialogFrame::applyFlags(Qt::WindowFlags flags) {
    // Changing the flags of a shown window through QWidget hides it, and a
    // hidden dialog ends its modal run: a shown frame tells its window
    // directly.
    if (isVisible() && windowHandle()) {
        overrideWindowFlags(flags);
        windowHandle()->setFlags(flags);
    } else {
        QDialog::setWindowFlags(flags);
    }
}

void DialogFrame::setWindowFlags(Qt::WindowFlags flags) {
    if (m_systemStyle) applyFlags(flags);
    m_titleBar->setFlagsOverride(m_savedFlags);
    m_savedFlags = flags;
}

void DialogFrame::setFixedSize(const QSize& size) {
    if (dialogSystemView)
        QDialog::setFixedSize(size);
    else
        QDialog::setFixedSize(size.width(), size.height() + titleHeight());
}

void DialogFrame::changeStyle(bool system) {
    if (!m_skinned || system == m_systemStyle) return;
    const bool visible = isVisible();
    QRect rect = geometry();
    const QPoint position = pos();
    const int h = titleHeight();
    const int sign = system ? -1 : 1;
    rect.setTop(rect.top() - sign * h);
    if (minimumHeight() > 0) setMinimumHeight(minimumHeight() + sign * h);
    if (maximumHeight() > 0 && maximumHeight() < QWIDGETSIZE_MAX) setMaximumHeight(maximumHeight() + sign * h);

    m_systemStyle = system;
    if (system) {
        m_titleBar->hide();
        m_layout->setContentsMargins(0, 0, 0, 0);
        if (m_savedFlags != Qt::WindowFlags()) setWindowFlags(m_savedFlags);
    } else {
        m_savedFlags = windowFlags();
        applyFlags(Qt::Window | Qt::FramelessWindowHint);
        m_titleBar->show();
    }
    setGeometry(rect);
    setVisible(visible);
    move(position);
}

void DialogFrame::layoutContent() {
    if (dialogSystemView || !m_content) return;
    m_titleBar->move(0, 0);
    const int h = titleHeight();
    m_content->move(0, h);
    m_content->setMaximumWidth(maximumWidth());
    m_content->setMaximumHeight(maximumHeight() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : maximumHeight() - h);
    m_content->resize(width(), height() - h);
}

void DialogFrame::moveToCenter() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QRect reference = area;
    if (QWidget* parent = parentWidget()) {
        // The main window sits inside its own frame: centre on that.
        QWidget* ref = parent->parentWidget() ? parent->parentWidget() : parent;
        reference = QRect(ref->mapToGlobal(QPoint(0, 0)), ref->size());
    }
    int left = reference.x() + (reference.width() - width()) / 2;
    int top = reference.y() + (reference.height() - height()) / 2;
    if (top + height() > area.y() + area.height()) top = area.y() + area.height() - height();
    if (left + width() > area.x() + area.width()) left = area.x() + area.width() - width();
    move(left, top);
}

bool DialogFrame::bordersActive() const {
    return m_resizable && !m_fullScreen && !m_maximized && !dialogSystemView;
}

// Dialog frames keep the border handling of the main-window frame switched
// off (nothing makes them resizable): no resize cursor, no resize.
void DialogFrame::mousePressEvent(QMouseEvent* event) {
    if (bordersActive()) m_dragging = true;
    QDialog::mousePressEvent(event);
}

void DialogFrame::mouseReleaseEvent(QMouseEvent* event) {
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void DialogFrame::mouseMoveEvent(QMouseEvent* event) { QDialog::mouseMoveEvent(event); }

void DialogFrame::paintEvent(QPaintEvent* event) {
    layoutContent();
    QDialog::paintEvent(event);
}

void DialogFrame::closeEvent(QCloseEvent* event) {
    // Both close together: the frame only when its dialog agrees.
    if (m_content && m_content->isVisible() && !m_content->close()) {
        event->ignore();
        return;
    }
    event->accept();
}

TitleBar* DialogFrame::titleBar() const { return m_titleBar; }

QPushButton* DialogFrame::defaultButton() const {
    if (!m_content || !m_skinned) return nullptr;
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    if (focused && focused->window() == this && focused->autoDefault()) return focused;
    auto* main = qobject_cast<QPushButton*>(m_mainDefault.data());
    return main && main->window() == this ? main : nullptr;
}

void DialogFrame::pressDefaultButton() {
    QPushButton* button = defaultButton();
    if (button && button->isVisible() && button->isEnabled()) button->click();
}

void DialogFrame::markDefaultButton() {
    if (!m_content || !m_skinned) return;
    QPushButton* chosen = defaultButton();
    for (QPushButton* button : m_content->findChildren<QPushButton*>())
        if (button->window() == this && button->isDefault() != (button == chosen)) button->setDefault(button == chosen);
}

void DialogFrame::setVisible(bool visible) {
    QDialog::setVisible(visible);
    // Showing a window marks a default button of its own choice.
    if (visible) markDefaultButton();
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event) {
    // Return and Enter that reach the dialog itself: no widget on the way
    // took them (a focused push button takes them itself).
    if (watched == m_content && m_skinned && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (is_default_key(key)) {
            pressDefaultButton();
            key->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DialogFrame::keyPressEvent(QKeyEvent* event) {
    if (!m_content || !m_skinned) {
        QDialog::keyPressEvent(event);
        return;
    }
    // The dialog inside answers the dialog keys. They come here first when
    // nothing inside has the focus; coming up from the dialog, they are
    // left alone (the frame rejecting itself would bypass the dialog).
    QWidget* focus = focusWidget();
    if (!m_forwardingKey && (!focus || focus == this) && is_dialog_key(event)) {
        const std::unique_ptr<QEvent> copy(event->clone());
        m_forwardingKey = true;
        QCoreApplication::sendEvent(m_content, copy.get());
        m_forwardingKey = false;
        event->setAccepted(copy->isAccepted());
        return;
    }
    event->ignore();
}
