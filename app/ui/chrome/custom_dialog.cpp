/*
 * Routes a QDialog's window operations through its DialogFrame, made in the constructor with the
 * dialog's parent and flags. show and exec first wrap the dialog in the frame through
 * startSkining. From then on active() holds, and sizing, moves, flags, modality, titles, closing
 * and rejecting go to the frame; before that they fall through to QDialog. The dialog's finished
 * signal ends the frame's run, and the frame's close button closes the dialog.
 */
#include "ui/chrome/custom_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "ui/chrome/title_bar.h"

CustomDialog::CustomDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_frame(new DialogFrame(parent, flags)) {}

CustomDialog::~CustomDialog() {
    DialogFrame* frame = m_frame;
    // A frame already dying is left to itself; otherwise the dialog is released first so deleting
    // the frame, its Qt parent, does not delete this dialog too.
    if (frame && !frame->isDying()) {
        if (frame->content() == this) frame->releaseContent();
        delete frame;
    }
}

QObject* CustomDialog::frameParent() const { return m_frame ? m_frame->parent() : parent(); }

void CustomDialog::startSkining() {
    m_frame->wrapDialog(this);
    // UniqueConnection keeps repeated show or exec calls from stacking duplicate connections.
    connect(m_frame->titleBar()->getCloseButton(), &QPushButton::clicked, this, qOverload<>(&CustomDialog::close),
            Qt::UniqueConnection);
    connect(this, &QDialog::finished, m_frame.data(), &QDialog::done, Qt::UniqueConnection);
}

void CustomDialog::show() {
    startSkining();
    m_frame->show();
    m_frame->layoutContent();
}

int CustomDialog::exec() {
    startSkining();
    // Centering follows the wrap so the frame, not the bare dialog, is placed.
    moveToCenter();
    return m_frame->exec();
}

void CustomDialog::moveToCenter() {
    if (m_frame) m_frame->moveToCenter();
}

void CustomDialog::reject() {
    if (active())
        m_frame->reject();
    else
        QDialog::reject();
}

// The int argument is ignored.
bool CustomDialog::close(int) { return close(); }

bool CustomDialog::close() { return m_frame ? m_frame->close() : QDialog::close(); }

void CustomDialog::changeStyle(bool system) {
    if (m_frame) m_frame->changeStyle(system);
}

void CustomDialog::setFixedSize(const QSize& size) {
    if (active())
        m_frame->setFixedSize(size);
    else
        QDialog::setFixedSize(size);
}

void CustomDialog::setWindowFlags(Qt::WindowFlags flags) {
    if (active())
        m_frame->setWindowFlags(flags);
    else
        QDialog::setWindowFlags(flags);
}

void CustomDialog::setWindowModality(Qt::WindowModality modality) {
    if (active())
        m_frame->setWindowModality(modality);
    else
        QDialog::setWindowModality(modality);
}

void CustomDialog::resize(int w, int h) { resize(QSize(w, h)); }

void CustomDialog::resize(const QSize& size) {
    if (active())
        m_frame->resize(size);
    else
        QDialog::resize(size);
}

void CustomDialog::move(const QPoint& position) {
    if (active())
        m_frame->move(position);
    else
        QDialog::move(position);
}

void CustomDialog::setWindowTitle(const QString& title) {
    // The dialog always keeps the title; the frame gets it only once skinned.
    QDialog::setWindowTitle(title);
    if (active()) m_frame->setTitle(title);
}

QRect CustomDialog::geometry() const { return active() ? m_frame->geometry() : QDialog::geometry(); }

void CustomDialog::keyPressEvent(QKeyEvent* event) {
    QDialog::keyPressEvent(event);
    // QDialog handles the key first; an unmodified Escape then also closes an active frame.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && active()) m_frame->close();
}

void CustomDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (!active()) return;
    // The frame holds the title bar above the dialog: settle on dialog plus
    // title, or the two would shrink each other step by step.
    const int h = dialogSystemView ? 0 : m_frame->titleHeight();
    const QSize wanted(width(), height() + h);
    if (m_frame->size() != wanted) m_frame->resize(wanted);
}

void CustomDialog::closeEvent(QCloseEvent* event) {
    if (!active()) {
        QDialog::closeEvent(event);
        return;
    }
    if (m_frame->close())
        event->accept();
    else
        event->ignore();
}
