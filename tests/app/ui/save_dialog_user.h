// A user answering a Save As: Qt's own save dialog (the tests run without a
// desktop's native dialogs), then the question whether to replace a file,
// the format's options and any message, each as it comes up.
//
//     save_dialog_user user(tiff_filter, QStringLiteral("photo"), false);
//     window->saveAs();           // the dialogs are answered meanwhile
//     EXPECT_EQ(user.questions, ...);
//
// The file dialog: the filter entry `filter` is chosen in its type box with
// the arrow keys (an empty one keeps the entry preselected), `typed` typed
// over the suggested name (a null text keeps the suggestion; a name in the
// dialog's folder, as a user types it), then Return.
// A question with Yes and No is answered `replace`; when the file dialog
// comes back after a No, Escape cancels it. A save-option dialog is
// accepted; any other message box is closed with its first button. The
// answers stop when the object goes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class QFileDialog;
class QWidget;

class save_dialog_user : public QObject {
public:
    save_dialog_user(const QString& filter, const QString& typed, bool replace);

    QString suggested;      // the name in the file dialog when it opened
    QString folder;         // the folder it opened in
    QStringList questions;  // texts of the questions with Yes and No
    QStringList messages;   // texts of the other message boxes
    int optionDialogs = 0;  // save-option dialogs accepted
    // When set, the file dialog as filled in and each question are saved as
    // screenshots "<name>_dialog" and "<name>_question<n>".
    QString screenshots;

private:
    void step();
    void fill(QFileDialog* dialog);

    QString filter_, typed_;
    bool replace_;
    bool filled_ = false;         // the file dialog got its name
    bool declined_ = false;       // a question was answered No
    bool cancelled_ = false;      // the file dialog was cancelled after it
    QPointer<QWidget> answered_;  // the last box or dialog answered
    QTimer timer_;
};
