/*
 * Puts a QProgressDialog inside its own DialogFrame, which is built with the dialog's parent and
 * flags and is the window the user sees. show and exec skin the dialog on first use. After that,
 * the title bar's close button closes the dialog, and the dialog's finished result ends the
 * frame's run, so exec returns that result.
 */
#include "ui/chrome/custom_progress_dialog.h"

#include <QPushButton>

#include "ui/chrome/title_bar.h"

CustomProgressDialog::CustomProgressDialog(const QString& labelText, const QString& cancelButtonText, int minimum,
                                           int maximum, QWidget* parent, Qt::WindowFlags flags)
    : QProgressDialog(labelText, cancelButtonText, minimum, maximum, parent, flags),
      m_frame(new DialogFrame(parent, flags)) {
    m_frame->setObjectName(QStringLiteral("CustomProgressDialog"));
}

CustomProgressDialog::~CustomProgressDialog() {
    DialogFrame* frame = m_frame;
    // A frame whose own destructor is running deletes this dialog itself, so the frame is left
    // alone then.
    if (frame && !frame->isDying()) {
        if (frame->content() == this) frame->releaseContent();
        delete frame;
    }
}

void CustomProgressDialog::startSkining() {
    m_frame->wrapDialog(this);
    // UniqueConnection lets startSkining run again without doubling these connections.
    connect(m_frame->titleBar()->getCloseButton(), &QPushButton::clicked, this, &QWidget::close,
            Qt::UniqueConnection);
    connect(this, &QDialog::finished, m_frame.data(), &QDialog::done, Qt::UniqueConnection);
}

void CustomProgressDialog::show() {
    if (!m_frame->isSkinned()) startSkining();
    setVisible(true);
    m_frame->show();
}

int CustomProgressDialog::exec() {
    if (!m_frame->isSkinned()) startSkining();
    moveToCenter();
    setVisible(true);
    return m_frame->exec();
}

void CustomProgressDialog::moveToCenter() { m_frame->moveToCenter(); }

void CustomProgressDialog::changeStyle(bool system) { m_frame->changeStyle(system); }

void CustomProgressDialog::setWindowFlags(Qt::WindowFlags flags) { m_frame->setWindowFlags(flags); }
