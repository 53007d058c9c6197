// The folder picker of the batch merge: Qt's own folder chooser, titled
// "Browsing", with a box for the number of source images per scene below the
// folder view. A number from 2 to 98 is stored at once in
// "Settings/MergeShotsPerScene", so it holds even when the picker is then
// cancelled; while the number is not valid, Choose is disabled and the
// picker cannot be confirmed.
#pragma once

#include <QFileDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class folderPickerDlg : public QFileDialog {
    Q_OBJECT
public:
    folderPickerDlg(const QString& startFolder, QWidget* owner);

    QLineEdit* shotsEdit() const { return m_shotsEdit; }
    // The button that confirms the chosen folder.
    QPushButton* chooseButton() const { return m_choose; }
    bool shotsValid() const { return m_valid; }

public slots:
    // Refused while the number of images per scene is not valid.
    void accept() override;

protected:
    // Keeps Choose disabled while the number is not valid, whatever the
    // folder view decides about it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void shotsChanged(const QString& text);

private:
    void applyChooseState();

    QLabel* m_shotsLabel = nullptr;
    QLineEdit* m_shotsEdit = nullptr;
    QPushButton* m_choose = nullptr;
    bool m_valid = false;
    bool m_viewWantsChoose = true;
    bool m_adjusting = false;
};

// Asks for a folder, starting in `startFolder`; empty when cancelled.
QString browseForFolder(const QString& startFolder, QWidget* owner);
