/*
 * Builds the popup's list and status line in code, refills the list from a vector of actions, and
 * sizes and places the popup beside its anchor each time it opens. An event filter on the list's
 * viewport follows the pointer. set_actions has to run before showMenu, because the popup's width
 * comes from the longest caption that set_actions keeps.
 */
#include "ui/widgets/undo_redo_dlg.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

undo_redoDlg::undo_redoDlg(const QString& prefix, QWidget* anchor, QWidget* parent)
    : QFrame(parent), prefix_(prefix), anchor_(anchor) {
    buildForm();
    // A popup: it takes the mouse while open and closes on a click outside.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // When the focus moves from the popup to any widget outside it, closeOffFocus closes the
    // popup.
    connect(qApp, &QApplication::focusChanged, this, &undo_redoDlg::closeOffFocus);
    menuList->viewport()->installEventFilter(this);
}

undo_redoDlg::~undo_redoDlg() {
    disconnect(qApp, &QApplication::focusChanged, this, &undo_redoDlg::closeOffFocus);
    if (menuList)
        menuList->viewport()->removeEventFilter(this);
}

void undo_redoDlg::buildForm() {
    setObjectName(QStringLiteral("undo_redoDlg"));
    resize(175, 167);
    setMinimumWidth(175);
    setMaximumSize(700, 167);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);

    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    menuList = new QListWidget(this);
    menuList->setObjectName(QStringLiteral("menuList"));
    menuList->setMaximumHeight(147);
    // The list is as short as its rows (a scroll area would ask for more).
    menuList->setMinimumHeight(1);
    menuList->setMouseTracking(true);
    menuList->viewport()->setMouseTracking(true);
    menuList->setFrameShape(QFrame::NoFrame);
    // The selection is set by pointAt. Presses on rows never reach the list, because the filter
    // takes them.
    menuList->setSelectionMode(QAbstractItemView::MultiSelection);
    menuList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    menuList->setDragDropMode(QAbstractItemView::NoDragDrop);
    menuList->setDropIndicatorShown(false);
    menuList->setAlternatingRowColors(false);
    menuList->setResizeMode(QListView::Adjust);
    // Each row is row_height (13) pixels tall, and the height sum in showMenu depends on that.
    menuList->setGridSize(QSize(0, row_height));
    menuList->setSelectionRectVisible(false);
    verticalLayout->addWidget(menuList);

    menu_status = new QLabel(this);
    menu_status->setObjectName(QStringLiteral("menu_status"));
    menu_status->setMinimumHeight(20);
    menu_status->setMaximumHeight(20);
    menu_status->setFrameShape(QFrame::NoFrame);
    menu_status->setText(QStringLiteral("TextLabel"));
    menu_status->setAlignment(Qt::AlignCenter);
    menu_status->setIndent(0);
    verticalLayout->addWidget(menu_status);
}

void undo_redoDlg::set_actions(const QVector<QAction*>& actions) {
    menuList->clear();
    longest_.clear();
    longest_length_ = 0;
    int count = 0;
    // The loop runs in reverse, so the newest (last) action becomes row 0, and it stops at 256
    // rows. longest_ keeps the first caption of greatest length: actions A, BB, C give rows C, BB,
    // A and longest_ "BB".
    for (auto it = actions.crbegin(); it != actions.crend() && count < max_entries; ++it, ++count) {
        const QString text = (*it)->text();
        menuList->addItem(text);
        if (text.size() > longest_length_) {
            longest_ = text;
            longest_length_ = int(text.size());
        }
    }
}

void undo_redoDlg::showMenu() {
    if (isVisible()) {
        hide();
        return;
    }
    menuList->setCurrentRow(-1);

    const int entries = menuList->count();
    // The height is the status line's height minus one, plus 13 per row, plus 6, capped at 167.
    // Three rows give 19 + 39 + 6 = 64; twelve rows give 181, which is cut to 167.
    const int height = std::min((menu_status->maximumHeight() - 1) + row_height * entries + 6, maximumHeight());
    QLabel probe(longest_);
    probe.setFont(menuList->font());
    probe.adjustSize();
    // An unshown label holding the longest caption in the list's font gives the text width. The
    // popup width is that width plus 30, kept within 175..700, so a probe of 200 gives 230.
    const int width = std::clamp(probe.width() - 1 + 31, minimumWidth(), maximumWidth());
    resize(width, height);

    // Beside the button: one pixel right of its right edge, level with its
    // top, kept inside the available area of the button's screen.
    QPoint place(0, 0);
    QRect area;
    int anchor_height = 0;
    if (anchor_) {
        place = anchor_->mapToGlobal(QPoint(anchor_->width(), 0));
        anchor_height = anchor_->height();
        if (QScreen* screen = anchor_->screen()) area = screen->availableGeometry();
    }
    if (area.isValid()) {
        // The popup is shifted left until its right edge meets the area's right edge: with the
        // area's right edge at 1919, width 230 and x 1800, x becomes 1690.
        if (place.x() + width - 1 > area.right()) place.setX(area.right() - width + 1);
        // The bottom test adds the button's height, so when the popup is lifted it keeps that much
        // room below it.
        if (place.y() + anchor_height + height - 1 > area.bottom())
            place.setY(area.bottom() - anchor_height - height + 1);
    }
    move(place);

    menu_status->setText(statusText(0));
    menuList->clearSelection();
    show();
}

QString undo_redoDlg::statusText(int steps) const {
    // The line is translated whole: the plural form goes with the number.
    if (prefix_ == QLatin1String("Redo ")) return tr("Redo %n actions", nullptr, steps);
    return tr("Undo %n actions", nullptr, steps);
}

void undo_redoDlg::toHide() { close(); }

void undo_redoDlg::closeOffFocus(QWidget* old, QWidget* now) {
    if (!isVisible()) return;
    // Only a move of the focus from inside the popup to outside it hides the popup. Moves within
    // it, or between outside widgets, are ignored.
    const bool was_inside = old && (old == this || isAncestorOf(old));
    const bool is_inside = now && (now == this || isAncestorOf(now));
    if (was_inside && !is_inside) hide();
}

void undo_redoDlg::pointAt(int row) {
    menu_status->setText(statusText(row + 1));
    // Rows 0..row are selected and the rest cleared: row 2 selects three rows and the status line
    // counts 3 steps.
    for (int i = 0; i < menuList->count(); ++i) menuList->item(i)->setSelected(i <= row);
}

bool undo_redoDlg::eventFilter(QObject* watched, QEvent* event) {
    // Moves are always swallowed, off the rows too, so the list's own hover handling cannot change
    // the selection; off the rows, the last pointed state stays.
    if (watched == menuList->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const int row = menuList->indexAt(mouse->position().toPoint()).row();
            if (row >= 0) pointAt(row);
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const int row = menuList->indexAt(mouse->position().toPoint()).row();
            // The popup is hidden before the signal is emitted, and the press is swallowed. A
            // press off the rows goes on to the list.
            if (row >= 0) {
                hide();
                emit menuItemClicked(row + 1);
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}
