#include "ui/chrome/dialog_frame.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "ui/chrome/title_bar.h"

bool dialogSystemView = true;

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
    adoptContentProperties();
    m_layout->addWidget(content, 1, 0);
    content->setAttribute(Qt::WA_DontShowOnScreen, offscreen);
    content->show();
    move(position);
    changeStyle(dialogSystemView);
}

void DialogFrame::releaseContent() {
    if (!m_content) return;
    QWidget* content = m_content;
    m_content = nullptr;
    m_skinned = false;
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
