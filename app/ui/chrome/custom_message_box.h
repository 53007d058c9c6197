// Base of the application's message boxes: a QMessageBox shown inside a
// DialogFrame, with the four static boxes. A box closed without a button
// (the title bar's close button) answers QMessageBox::Cancel.
#pragma once

#include <QMessageBox>
#include <QPointer>

#include "ui/chrome/dialog_frame.h"

class CustomMessageBox : public QMessageBox {
    Q_OBJECT
public:
    CustomMessageBox(QMessageBox::Icon icon, const QString& title, const QString& text,
                     QMessageBox::StandardButtons buttons = QMessageBox::NoButton, QWidget* parent = nullptr,
                     Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // Takes the box out of its frame and deletes the frame.
    ~CustomMessageBox() override;

    DialogFrame* frame() const { return m_frame; }

public slots:
    void show();
    int exec() override;
    void moveToCenter();
    void startSkining();
    void changeStyle(bool system);
    void setWindowFlags(Qt::WindowFlags flags);

    // The default button has no effect; information shows the Question icon.
    static int information(QWidget* parent, const QString& title, const QString& text,
                           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
    static int information(QWidget* parent, const QString& title, const QString& text,
                           QMessageBox::StandardButtons buttons);
    static int information(QWidget* parent, const QString& title, const QString& text);
    static int warning(QWidget* parent, const QString& title, const QString& text,
                       QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
    static int warning(QWidget* parent, const QString& title, const QString& text,
                       QMessageBox::StandardButtons buttons);
    static int warning(QWidget* parent, const QString& title, const QString& text);
    static int critical(QWidget* parent, const QString& title, const QString& text,
                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
    static int critical(QWidget* parent, const QString& title, const QString& text,
                        QMessageBox::StandardButtons buttons);
    static int critical(QWidget* parent, const QString& title, const QString& text);
    static int question(QWidget* parent, const QString& title, const QString& text,
                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
    static int question(QWidget* parent, const QString& title, const QString& text,
                        QMessageBox::StandardButtons buttons);
    static int question(QWidget* parent, const QString& title, const QString& text);

protected:
    // A message box fixes its size whenever it is shown or its text
    // changes: the frame follows.
    void resizeEvent(QResizeEvent* event) override;

private:
    static int run(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                   QMessageBox::StandardButtons buttons);

    QPointer<DialogFrame> m_frame;
};
