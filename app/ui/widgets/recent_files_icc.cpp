/*
 * Reorders and shows the recent display-profile list: shown_list cleans the stored list, add_item
 * reorders and stores it, and update_actions puts it on the exclusive checkable actions, checking
 * the entry that matches the display profile. An empty path stands for the built-in entry.
 */
#include "ui/widgets/recent_files_icc.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <algorithm>

#include "helpers/image/display_profile.h"

namespace {

bool same_path(const QString& a, const QString& b) {
    // Paths compare without regard to case, both for the check mark and for the monitor test.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

_recent_files_icc::_recent_files_icc(QObject* parent, int maximum)
    : _recent_files(parent, maximum, QStringLiteral("ICC Profiles/ICCProfilesList")),
      group_(new QActionGroup(parent ? parent : this)) {
    group_->setExclusive(true);
}

void _recent_files_icc::item_text(QString& text, const QString& path) {
    text = path.isEmpty() ? QStringLiteral("sRGB") : QFileInfo(path).baseName();
}

void _recent_files_icc::create_actions(QObject* receiver) {
    for (int i = 0; i < maximum(); ++i) {
        auto* action = new QAction(receiver);
        action->setCheckable(true);
        action->setChecked(false);
        action->setVisible(false);
        if (receiver) connect(action, SIGNAL(triggered()), receiver, SLOT(color_profile_slot()));
        group_->addAction(action);
        adopt_action(action);
    }
}

QStringList _recent_files_icc::shown_list() const {
    QStringList list = stored_icc_profiles();
    const QString monitor = monitor_profile_path();
    if (!monitor.isEmpty()) {
        list.removeAll(QString());
        return list;
    }
    // No monitor profile: a profile written for an earlier monitor is no
    // longer the monitor's, and the built-in entry takes its place.
    list.removeAll(monitor_profile_file());
    list.removeAll(QString());
    // Exactly one built-in entry, always at the end.
    list.append(QString());
    return list;
}

void _recent_files_icc::update_actions() {
    const QStringList list = shown_list();
    const QString display = display_profile_path();
    const int n = std::min<int>(list.size(), maximum());
    for (int i = 0; i < actions_.size(); ++i) {
        QAction* action = actions_[i];
        if (i < n) {
            QString text;
            item_text(text, list[i]);
            action->setText(text);
            action->setData(list[i]);
            action->setVisible(true);
            // With an empty display path, the built-in entry is the one checked.
            action->setChecked(same_path(list[i], display));
        } else {
            action->setVisible(false);
        }
    }
    if (separator_) separator_->setVisible(n > 0);
}

void _recent_files_icc::add_item(const QString& path) {
    const QString monitor = monitor_profile_path();
    QStringList list = shown_list();
    list.removeAll(path);
    // The monitor's profile is appended, so it stays last.
    if (same_path(path, monitor)) {
        list.append(path);
    } else {
        // Removing at the last place but one keeps the monitor's entry last.
        while (!list.isEmpty() && list.size() > maximum() - 1)
            list.removeAt(std::clamp(maximum() - 2, 0, int(list.size()) - 1));
        list.prepend(path);
    }
    store_icc_settings(path, list);
    update_actions();
    emit colorspaceChanged();
}

void _recent_files_icc::ensure_icc_profiles() {
    // Without a monitor profile the path is empty, so the built-in entry is added.
    if (stored_icc_profiles().isEmpty()) add_item(monitor_profile_path());
}

void _recent_files_icc::_clear_list_slot() {
    clear_icc_profiles();
    // The list is refilled at once, so it is never left empty.
    ensure_icc_profiles();
}
