// The recent display profiles of the status bar's colour-profile menu: one
// checked at a time, newest first, the monitor's own profile always last.
// Without a monitor profile its place holds the built-in "sRGB" entry (an
// empty path), which is never pushed out and is checked while no profile
// file is in use.
#pragma once

#include "ui/widgets/recent_files.h"

class QActionGroup;

class _recent_files_icc : public _recent_files {
    Q_OBJECT
public:
    // The status bar passes itself and 10; the list is kept under
    // "ICC Profiles/ICCProfilesList".
    _recent_files_icc(QObject* parent, int maximum);

    // Makes the profile the display profile and puts it first in the list
    // (the monitor's own goes last); emits colorspaceChanged().
    void add_item(const QString& path) override;
    // The file's base name; "sRGB" for the built-in entry.
    void item_text(QString& text, const QString& path) override;
    void update_actions() override;
    // Puts the monitor's profile (or "sRGB") into an empty list.
    void ensure_icc_profiles();

    QActionGroup* group() const { return group_; }

signals:
    void colorspaceChanged();

public slots:
    void _clear_list_slot();

protected:
    // Checkable hidden actions in one exclusive group, whose triggers go to
    // the receiver's slot color_profile_slot().
    void create_actions(QObject* receiver) override;

private:
    // The stored list as shown: without an empty path while there is a
    // monitor profile; ending in the built-in entry while there is none.
    QStringList shown_list() const;

    QActionGroup* group_;
};
