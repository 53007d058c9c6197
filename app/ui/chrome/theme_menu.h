// The "Display Theme" submenu: the dark and light style sheets of our own
// or the system's look, applied to the whole application and kept under
// "Settings/Style". Choosing the system look also gives the main window the
// system window frame; the two style sheets go with the application's own
// chrome.
#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class QSignalMapper;

class themeMenu : public QWidget {
    Q_OBJECT
public:
    enum Theme { Dark = 0, Light = 1, System = 2 };

    // The main window is the parent: the submenu, its actions and the
    // frame switch belong to it.
    explicit themeMenu(QWidget* parent);

    // Builds the submenu into `menu`, applies the stored theme and returns
    // the theme applied (2 when the stored one cannot be applied).
    int add_to_menu(QMenu* menu);
    // The theme last applied.
    static int currentTheme();

    // Where the style sheets are read from (":/themes" unless changed).
    static void setStyleSheetFolder(const QString& folder);
    static QString styleSheetFolder();
    // The style sheet file of a theme, empty for the system look.
    static QString styleSheetFile(int id);

    QAction* action(int id) const { return m_actions.value(id); }

public slots:
    void theme(int id);

private:
    void applyPalette(bool transparent);
    void applyFrame();

    QMap<int, QString> m_names;
    QSignalMapper* m_mapper;
    QMap<int, QAction*> m_actions;
};
