/*
 * Shows a QMessageBox inside a DialogFrame, on the pattern of CustomDialog. show and exec wrap the
 * box only while the frame is not yet skinned, and exec centers the frame and runs it modally. The
 * static helpers each build a fixed-size box on the stack, run it and return its result. The box,
 * and through its destructor its frame, are gone by the time the helper returns.
 */
#include "ui/chrome/custom_message_box.h"

#include <QPushButton>

#include "ui/chrome/title_bar.h"

CustomMessageBox::CustomMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                                   QMessageBox::StandardButtons buttons, QWidget* parent, Qt::WindowFlags flags)
    : QMessageBox(icon, title, text, buttons, parent, flags), m_frame(new DialogFrame(parent, flags)) {}

CustomMessageBox::~CustomMessageBox() {
    DialogFrame* frame = m_frame;
    // Skip a dying frame; otherwise detach the box first so deleting the frame does not delete the
    // box as well.
    if (frame && !frame->isDying()) {
        if (frame->content() == this) frame->releaseContent();
        delete frame;
    }
}

void CustomMessageBox::startSkining() {
    m_frame->wrapDialog(this);
    // UniqueConnection keeps a second wrap from adding duplicate connections.
    connect(m_frame->titleBar()->getCloseButton(), &QPushButton::clicked, this, &QWidget::close,
            Qt::UniqueConnection);
    connect(this, &QDialog::finished, m_frame.data(), &QDialog::done, Qt::UniqueConnection);
}

void CustomMessageBox::show() {
    if (!m_frame->isSkinned()) startSkining();
    m_frame->show();
}

int CustomMessageBox::exec() {
    if (!m_frame->isSkinned()) startSkining();
    moveToCenter();
    const int result = m_frame->exec();
    // A frame result of 0 is reported as QMessageBox::Cancel; any other value passes through
    // unchanged.
    return result == 0 ? int(QMessageBox::Cancel) : result;
}

void CustomMessageBox::resizeEvent(QResizeEvent* event) {
    QMessageBox::resizeEvent(event);
    // While the frame holds the box it is pinned to the box's exact size on every resize, with no
    // title height added.
    if (m_frame && m_frame->isSkinned() && parentWidget() == m_frame) m_frame->setFixedSize(size());
}

void CustomMessageBox::moveToCenter() { m_frame->moveToCenter(); }

void CustomMessageBox::changeStyle(bool system) { m_frame->changeStyle(system); }

// Flags go only to the frame, never to the message box itself.
void CustomMessageBox::setWindowFlags(Qt::WindowFlags flags) { m_frame->setWindowFlags(flags); }

int CustomMessageBox::run(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                          QMessageBox::StandardButtons buttons) {
    // Every helper uses these flags whatever the caller wants; the parent also becomes the frame's
    // parent.
    CustomMessageBox box(icon, title, text, buttons, parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    return box.exec();
}

int CustomMessageBox::information(QWidget* parent, const QString& title, const QString& text,
                                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton) {
    // All information overloads show the Question icon, and every helper ignores its
    // default-button argument.
    return run(QMessageBox::Question, parent, title, text, buttons);
}

int CustomMessageBox::information(QWidget* parent, const QString& title, const QString& text,
                                  QMessageBox::StandardButtons buttons) {
    return run(QMessageBox::Question, parent, title, text, buttons);
}

int CustomMessageBox::information(QWidget* parent, const QString& title, const QString& text) {
    // The three-argument forms offer OK only.
    return run(QMessageBox::Question, parent, title, text, QMessageBox::Ok);
}

int CustomMessageBox::warning(QWidget* parent, const QString& title, const QString& text,
                              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton) {
    return run(QMessageBox::Warning, parent, title, text, buttons);
}

int CustomMessageBox::warning(QWidget* parent, const QString& title, const QString& text,
                              QMessageBox::StandardButtons buttons) {
    return run(QMessageBox::Warning, parent, title, text, buttons);
}

int CustomMessageBox::warning(QWidget* parent, const QString& title, const QString& text) {
    return run(QMessageBox::Warning, parent, title, text, QMessageBox::Ok);
}

int CustomMessageBox::critical(QWidget* parent, const QString& title, const QString& text,
                               QMessageBox::StandardButtons buttons, QMessageBox::StandardButton) {
    return run(QMessageBox::Critical, parent, title, text, buttons);
}

int CustomMessageBox::critical(QWidget* parent, const QString& title, const QString& text,
                               QMessageBox::StandardButtons buttons) {
    return run(QMessageBox::Critical, parent, title, text, buttons);
}

int CustomMessageBox::critical(QWidget* parent, const QString& title, const QString& text) {
    return run(QMessageBox::Critical, parent, title, text, QMessageBox::Ok);
}

int CustomMessageBox::question(QWidget* parent, const QString& title, const QString& text,
                               QMessageBox::StandardButtons buttons, QMessageBox::StandardButton) {
    return run(QMessageBox::Question, parent, title, text, buttons);
}

int CustomMessageBox::question(QWidget* parent, const QString& title, const QString& text,
                               QMessageBox::StandardButtons buttons) {
    return run(QMessageBox::Question, parent, title, text, buttons);
}

int CustomMessageBox::question(QWidget* parent, const QString& title, const QString& text) {
    return run(QMessageBox::Question, parent, title, text, QMessageBox::Ok);
}
