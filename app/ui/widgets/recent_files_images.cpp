/*
 * Stores recent image paths in the settings under the given key and shows them on numbered hidden
 * actions; add_item edits the stored list and refreshes the menu at once.
 */
#include "ui/widgets/recent_files_images.h"

#include <QAction>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>

namespace {
constexpr int longest_shown = 60;
}

_recent_files_images::_recent_files_images(QObject* parent, int maximum, const QString& key)
    : _recent_files(parent, maximum, key) {}

void _recent_files_images::item_text(QString& text, const QString& path) {
    text = QFileInfo(path).absoluteFilePath();
    if (text.size() > longest_shown) text = QStringLiteral("%1...").arg(path.left(longest_shown));
}

void _recent_files_images::create_actions(QObject* receiver) {
    for (int i = 0; i < maximum(); ++i) {
        // The actions belong to this object, not to the receiver.
        auto* action = new QAction(this);
        action->setVisible(false);
        if (receiver)
            connect(action, SIGNAL(triggered()), receiver, SLOT(_open_recent_file_slot()));
        adopt_action(action);
    }
}

void _recent_files_images::update_actions() {
    const QStringList files = QSettings().value(key()).toStringList();
    const int n = std::min<int>(files.size(), maximum());
    for (int i = 0; i < actions_.size(); ++i) {
        QAction* action = actions_[i];
        if (i < n) {
            QString text;
            item_text(text, files[i]);
            // The ampersand makes the number a keyboard mnemonic, so the first entry reads "&1
            // ...".
            action->setText(QStringLiteral("&%1 %2").arg(QString::number(i + 1), text));
            action->setData(files[i]);
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
    if (separator_) separator_->setVisible(n > 0);
}

void _recent_files_images::add_item(const QString& path) {
    QSettings settings;
    QStringList files = settings.value(key()).toStringList();
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > maximum()) files.removeLast();
    settings.setValue(key(), files);
    update_actions();
}
