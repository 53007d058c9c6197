// The About box: the logo, the application's name, version and build, the
// image library's version, and the link that opens the user agreement.
#pragma once

#include "ui/chrome/custom_dialog.h"

class QLabel;
class QPushButton;

class aboutDlg : public CustomDialog {
    Q_OBJECT
public:
    explicit aboutDlg(QWidget* parent = nullptr);
    ~aboutDlg() override;

    // The version line for an application version text.
    static QString versionText(const QString& version);
    // Where the user agreement is looked for: the program folder, then the
    // data folders; the program folder's path when it is nowhere.
    static QString licensePath();

    QLabel* versionLabel() const { return m_version; }
    QLabel* libraryLabel() const { return m_library; }
    QLabel* linkLabel() const { return m_link; }
    QPushButton* okButton() const { return m_ok; }

public slots:
    void showLicense();

private:
    QLabel* m_logo;
    QLabel* m_version;
    QLabel* m_library;
    QLabel* m_link;
    QPushButton* m_ok;
};
