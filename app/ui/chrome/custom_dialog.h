// Base of the application's dialogs: a QDialog shown inside a DialogFrame
// (the application's title bar or the system frame). Showing, modal runs,
// moving, sizing, titles and closing go to the frame once the dialog has
// been shown; before that the dialog acts as a plain QDialog.
#pragma once

#include <QDialog>
#include <QPointer>

#include "ui/chrome/dialog_frame.h"

class CustomDialog : public QDialog {
    Q_OBJECT
public:
    explicit CustomDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Takes the dialog out of its frame and deletes the frame.
    ~CustomDialog() override;

    DialogFrame* frame() const { return m_frame; }
    // The dialog's logical parent (the frame's parent): skinning makes the
    // frame the dialog's Qt parent.
    QObject* frameParent() const;

    void setFixedSize(const QSize& size);
    void setFixedSize(int w, int h) { setFixedSize(QSize(w, h)); }
    void setWindowFlags(Qt::WindowFlags flags);
    void setWindowModality(Qt::WindowModality modality);
    void resize(int w, int h);
    void resize(const QSize& size);
    void move(const QPoint& position);
    void setWindowTitle(const QString& title);
    QRect geometry() const;

public slots:
    void show();
    int exec() override;
    void reject() override;
    bool close(int);
    bool close();
    void changeStyle(bool system);
    void startSkining();
    void moveToCenter();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool active() const { return m_frame && m_frame->isSkinned() && parentWidget() == m_frame; }

    QPointer<DialogFrame> m_frame;
};
