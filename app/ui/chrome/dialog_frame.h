// The top-level window that stands for a dialog on the screen: it takes the
// dialog in as a child below the application's title bar (skinning) and can
// switch between that look and the system window frame. Dialogs, message
// boxes and progress dialogs each have one (CustomDialog, CustomMessageBox,
// CustomProgressDialog), which deletes it with them.
#pragma once

#include <QDialog>
#include <QPointer>

class QGridLayout;
class QKeyEvent;
class QPushButton;
class TitleBar;

// True: dialog frames use the system window frame; false: the application's
// own chrome. The main window copies its own switch into it.
extern bool dialogSystemView;

class DialogFrame : public QDialog {
    Q_OBJECT
public:
    DialogFrame(QWidget* parent, Qt::WindowFlags flags);
    // A dialog still inside goes with the frame.
    ~DialogFrame() override;

    // Takes `content` in below the title bar, copies its window properties
    // and takes the current style. Taking the same dialog in again only
    // refreshes the title bar and the style.
    void wrapDialog(QWidget* content);
    // Gives the dialog back (a parentless window again) without deleting it.
    void releaseContent();
    void adoptContentProperties();

    void setTitle(const QString& title);
    void setWindowFlags(Qt::WindowFlags flags);
    void setFixedSize(const QSize& size);
    void changeStyle(bool system);
    void layoutContent();
    // Centres the frame on its parent's window (the main window's frame when
    // the parent is the main window), else on the screen, and pulls it back
    // over the screen's bottom and right edges.
    void moveToCenter();

    // The button Return and keypad Enter press in the dialog inside: the
    // focused push button when it takes them (auto-default), else the
    // dialog's own default button; none without a dialog.
    QPushButton* defaultButton() const;

    void setVisible(bool visible) override;

    bool isSkinned() const { return m_skinned; }
    bool isSystemStyle() const { return m_systemStyle; }
    bool isDying() const { return m_dying; }
    QWidget* content() const { return m_content; }
    TitleBar* titleBar() const;
    // The title bar's height when it may show, else 0.
    int titleHeight() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool bordersActive() const;
    void applyFlags(Qt::WindowFlags flags);
    // Presses the default button when it is shown and enabled.
    void pressDefaultButton();
    // Marks the button Return would press, and only that one, as default.
    void markDefaultButton();

    int m_pressX = 0;
    int m_pressY = 0;
    bool m_dragging = false;
    bool m_left = false;
    bool m_top = false;
    bool m_right = false;
    bool m_bottom = false;
    bool m_fullScreen = false;
    bool m_maximized = false;
    bool m_resizable = false;
    bool m_systemStyle = true;
    bool m_skinned = false;
    bool m_dying = false;
    bool m_forwardingKey = false;
    Qt::WindowFlags m_savedFlags;
    QPointer<QGridLayout> m_layout;
    QPointer<TitleBar> m_titleBar;
    QPointer<QWidget> m_content;
    // The dialog's own default button, as the dialog settled it before it
    // was taken in. Held as a widget: a button being destroyed (a dialog
    // may delete its buttons before it leaves the frame) is a button no
    // more, and the focus it gives up is noticed here.
    QPointer<QWidget> m_mainDefault;
};
