/*
 * Builds a 22-pixel strip of icon, centred title and three flat buttons, and wires the replacement
 * window menu so that restore, maximise and close click the matching buttons; whatever is
 * connected to those clicks runs for both paths. updateButtons reads the override flags, or else
 * the parent's window flags, to choose which buttons and the icon show and whether the strip may
 * show at all; setVisible then holds to that. A left press first asks the platform window for a
 * system move and otherwise moves the parent by hand while dragging. Dock mode ignores presses and
 * releases, and only main-window mode reports double-clicks.
 */
#include "ui/chrome/title_bar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QWindow>

#include "ui/chrome/custom_system_popup.h"

TitleBar::TitleBar(QWidget* parent, int mode) : QFrame(parent), m_mode(mode) {
    buildForm();

    // Created after buildForm because the connections below need the buttons to exist.
    m_menu = new CustomSystemPopup(this, this);
    connect(m_menu->restoreAction(), &QAction::triggered, m_maximize, &QPushButton::click);
    connect(m_menu->maximizeAction(), &QAction::triggered, m_maximize, &QPushButton::click);
    connect(m_menu->minimizeAction(), &QAction::triggered, this, &TitleBar::showSmall);
    connect(m_menu->closeAction(), &QAction::triggered, m_close, &QPushButton::click);

    connect(m_minimize, &QPushButton::clicked, this, &TitleBar::showSmall);
    // Only the flag is taken from the parent here; the maximise button is not pressed down until
    // setMaximizedState is called.
    m_maximized = parentWidget() && (parentWidget()->windowState() & Qt::WindowMaximized);
    updateButtons();
}

void TitleBar::buildForm() {
    setObjectName(QStringLiteral("TitleBar"));
    resize(198, 22);
    setMinimumHeight(22);
    setMaximumHeight(22);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    setMouseTracking(true);

    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // A fixed 2-pixel gap left of the icon.
    m_layout->addItem(new QSpacerItem(2, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("icon"));
    m_icon->setFixedSize(16, 16);
    m_icon->setScaledContents(true);
    m_icon->setPixmap(QPixmap(QStringLiteral(":/images/res/editor.png")));
    m_icon->setMouseTracking(true);
    m_layout->addWidget(m_icon);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setMouseTracking(true);
    m_layout->addWidget(m_title);

    m_iconsLayout = new QHBoxLayout();
    m_iconsLayout->setObjectName(QStringLiteral("icons_layout"));
    m_iconsLayout->setSpacing(7);
    m_iconsLayout->setContentsMargins(0, 0, 4, 0);
    auto make_button = [this](const char* name) {
        auto* button = new QPushButton(this);
        button->setObjectName(QLatin1String(name));
        button->setFocusPolicy(Qt::NoFocus);
        button->setFlat(true);
        // The pictures come from the style sheet; without one the buttons
        // still keep the strip's proportions.
        button->setFixedSize(16, 16);
        button->setMouseTracking(true);
        m_iconsLayout->addWidget(button);
        return button;
    };
    m_minimize = make_button("minimize");
    m_maximize = make_button("maximize");
    m_close = make_button("close");
    m_layout->addLayout(m_iconsLayout);

    // updateButtons, run at the end of the constructor, replaces this text with the parent's
    // title, which is empty without a parent.
    setWindowTitle(tr("Glinmere"));
    m_title->setText(tr("Glinmere"));
}

void TitleBar::setTitle(const QString& title) {
    m_title->setText(title);
    QFrame::setWindowTitle(title);
}

// 16 pixels matches the label's fixed size.
void TitleBar::setIcon(const QIcon& icon) { m_icon->setPixmap(icon.pixmap(16, QIcon::Normal, QIcon::Off)); }

void TitleBar::setMaximizedState(bool maximized) {
    m_maximized = maximized;
    // The maximise button stays down while maximised, so the style sheet
    // can show the restore picture for its pressed state.
    m_maximize->setDown(maximized);
    m_menu->setMaximized(maximized);
}

void TitleBar::setFlagsOverride(Qt::WindowFlags flags) {
    // Zero is ignored, so once an override is set this method cannot clear it.
    if (flags != Qt::WindowFlags()) m_flagsOverride = flags;
}

void TitleBar::updateButtons() {
    QWidget* parent = parentWidget();
    if (m_mode == DockMode) {
        m_minimize->hide();
        m_maximize->hide();
        m_icon->hide();
        m_close->show();
        m_mayShow = true;
    } else {
        const Qt::WindowFlags f =
            m_flagsOverride != Qt::WindowFlags() ? m_flagsOverride : (parent ? parent->windowFlags() : Qt::WindowFlags());
        const bool minimize = f.testFlag(Qt::WindowMinimizeButtonHint);
        const bool maximize = f.testFlag(Qt::WindowMaximizeButtonHint);
        // Close shows when asked for, or when the flags carry a window type without
        // CustomizeWindowHint: Qt::Dialog alone shows it, while Qt::Dialog|CustomizeWindowHint
        // without the close hint does not.
        const bool close = f.testFlag(Qt::WindowCloseButtonHint) ||
                           ((f & Qt::WindowType_Mask) != 0 && !f.testFlag(Qt::CustomizeWindowHint));
        m_minimize->setVisible(minimize);
        m_maximize->setVisible(maximize);
        m_close->setVisible(close);
        setFixedHeight(close ? 22 : 17);
        // With no buttons the strip may show only for a window that is neither frameless nor
        // customized, or that asks for a title: FramelessWindowHint alone hides it, and adding
        // WindowTitleHint keeps it.
        if (!minimize && !maximize && !close)
            m_mayShow = !(f.testFlag(Qt::FramelessWindowHint) || f.testFlag(Qt::CustomizeWindowHint)) ||
                        f.testFlag(Qt::WindowTitleHint);
        else
            m_mayShow = true;
        // Only hides; a later show() still goes through setVisible, which refuses while this flag
        // is false.
        if (!m_mayShow) hide();
        if (!f.testFlag(Qt::CustomizeWindowHint)) {
            // A window without an icon of its own keeps the application's.
            const QIcon icon = parent ? parent->windowIcon() : QIcon();
            if (!icon.isNull()) setIcon(icon);
            m_icon->show();
        } else {
            m_icon->hide();
        }
    }
    setTitle(parent ? parent->windowTitle() : QString());
}

void TitleBar::setVisible(bool visible) { QFrame::setVisible(visible && m_mayShow); }

void TitleBar::showSmall() {
    if (QWidget* parent = parentWidget()) parent->showMinimized();
}

QPushButton* TitleBar::getCloseButton() { return m_close; }

QPushButton* TitleBar::getMaxButton() { return m_maximize; }

bool TitleBar::overButton(const QPoint& pos) const {
    // Hidden buttons do not count, so a press where a hidden button would be can open the menu or
    // start a drag.
    for (const QPushButton* button : {m_maximize, m_close, m_minimize})
        if (button->isVisible() && button->geometry().contains(pos)) return true;
    return false;
}

bool TitleBar::dragAllowed() const {
    // No drag in dock mode, while a minimise or close button is held down, or while maximised.
    return m_mode != DockMode && !m_minimize->isDown() && !m_close->isDown() && !m_maximized;
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    if (m_mode == DockMode) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (!overButton(pos)) {
        const bool right_only = event->buttons() == Qt::RightButton;
        const bool left_on_icon = event->button() == Qt::LeftButton && m_icon->isVisible() &&
                                  m_icon->geometry().contains(pos);
        // A press with only the right button held off the buttons, or a left click on the visible
        // icon, opens the menu and starts no drag.
        if (right_only || left_on_icon) {
            m_menu->show();
            return;
        }
    }
    if (dragAllowed()) {
        // A window manager moves the window itself when it can; without one
        // the title bar moves it.
        QWidget* parent = parentWidget();
        // startSystemMove returns false where the platform cannot move the window itself; the
        // press is then recorded for the manual move below.
        if (event->button() == Qt::LeftButton && parent && parent->window()->windowHandle() &&
            parent->window()->windowHandle()->startSystemMove()) {
            m_dragging = false;
            return;
        }
        m_pressGlobal = event->globalPosition().toPoint();
        // For example a press at (50,10) in a strip placed at (3,3) in the parent gives (53,13);
        // the cursor at global (453,213) then moves the parent to (400,200).
        m_pressInParent = mapToParent(pos);
        m_dragging = true;
    }
}

void TitleBar::mouseMoveEvent(QMouseEvent* event) {
    setCursor(Qt::ArrowCursor);
    if (m_dragging && dragAllowed()) {
        if (QWidget* parent = parentWidget()) parent->move(event->globalPosition().toPoint() - m_pressInParent);
    }
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event) {
    if (m_mode == DockMode) {
        event->ignore();
        return;
    }
    // Ends any manual drag; the next move no longer shifts the parent.
    m_dragging = false;
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_mode != MainWindowMode) {
        event->ignore();
        return;
    }
    // Cleared so a move after the double-click does not drag the window.
    m_dragging = false;
    emit doubleClicked();
}
