// The application's own title strip: icon, title, minimise, maximise and
// close buttons, dragging to move, and a replacement window menu. Used above
// the main window (mode 0), above every dialog (mode 1) and as the title bar
// of a dock (mode 2).
#pragma once

#include <QFrame>
#include <QPoint>
#include <QPointer>

class CustomSystemPopup;
class QHBoxLayout;
class QLabel;
class QPushButton;

class TitleBar : public QFrame {
    Q_OBJECT
public:
    enum Mode { MainWindowMode = 0, DialogMode = 1, DockMode = 2 };

    TitleBar(QWidget* parent, int mode);

    void setTitle(const QString& title);
    void setIcon(const QIcon& icon);
    void setMaximizedState(bool maximized);
    // A non-zero value is read instead of the parent's window flags.
    void setFlagsOverride(Qt::WindowFlags flags);
    Qt::WindowFlags flagsOverride() const { return m_flagsOverride; }
    // Shows the buttons the window flags ask for and takes the parent's icon
    // and title.
    void updateButtons();

    int mode() const { return m_mode; }
    bool isMaximizedState() const { return m_maximized; }
    // False keeps the title bar hidden whatever is asked of it.
    bool mayShow() const { return m_mayShow; }
    CustomSystemPopup* systemMenu() const { return m_menu; }
    QLabel* iconLabel() const { return m_icon; }
    QLabel* titleLabel() const { return m_title; }
    QPushButton* minimizeButton() const { return m_minimize; }

    void setVisible(bool visible) override;

signals:
    void doubleClicked();

public slots:
    void showSmall();
    QPushButton* getCloseButton();
    QPushButton* getMaxButton();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildForm();
    bool overButton(const QPoint& pos) const;
    bool dragAllowed() const;

    QHBoxLayout* m_layout = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QHBoxLayout* m_iconsLayout = nullptr;
    QPushButton* m_minimize = nullptr;
    QPushButton* m_maximize = nullptr;
    QPushButton* m_close = nullptr;

    CustomSystemPopup* m_menu = nullptr;
    int m_mode = 0;
    Qt::WindowFlags m_flagsOverride;
    bool m_maximized = false;
    bool m_dragging = false;
    bool m_mayShow = true;
    QPoint m_pressGlobal;
    QPoint m_pressInParent;
};
