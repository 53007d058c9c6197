// Base of the application's progress dialogs: a QProgressDialog shown inside
// a DialogFrame.
#pragma once

#include <QPointer>
#include <QProgressDialog>

#include "ui/chrome/dialog_frame.h"

class CustomProgressDialog : public QProgressDialog {
    Q_OBJECT
public:
    CustomProgressDialog(const QString& labelText, const QString& cancelButtonText, int minimum, int maximum,
                         QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Takes the dialog out of its frame and deletes the frame.
    ~CustomProgressDialog() override;

    DialogFrame* frame() const { return m_frame; }

public slots:
    void show();
    int exec() override;
    void moveToCenter();
    void startSkining();
    void changeStyle(bool system);
    void setWindowFlags(Qt::WindowFlags flags);

private:
    QPointer<DialogFrame> m_frame;
};
