// The display's colour profile: the monitor's own ICC profile, or a profile
// file the user chose, remembered in the settings together with a short list
// of recently used profiles; and the display colour space built from it.
//
// Settings: "Settings/ICC Profile" (string, the chosen profile's path; empty:
// the monitor's profile) and "ICC Profiles/ICCProfilesList" (string list,
// newest first, the monitor's profile last).
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>

namespace zel::color {
class _colorspace;
}

// Writes the monitor's ICC profile bytes to the given path; false when the
// screen has none. The GUI installs one that stores the X11 root window's
// "_ICC_PROFILE" property.
using monitor_profile_provider = std::function<bool(const QString& path)>;

// Installs (or, with an empty function, removes) the provider. The provider
// is asked once, on the next monitor_profile_path, to write the file.
void install_monitor_profile_provider(monitor_profile_provider provider);

// Where a provider writes the monitor's profile: "monitor.icc" in the
// application's cache folder.
QString monitor_profile_file();

// The monitor's profile: monitor_profile_file when a provider is installed
// and has written it; empty otherwise (the display then uses sRGB).
QString monitor_profile_path();

// "Settings/ICC Profile" when a file of that name exists, else
// monitor_profile_path.
QString display_profile_path();

// Writes the list under "ICC Profiles/ICCProfilesList" and the path under
// "Settings/ICC Profile".
void store_icc_settings(const QString& profile_path, const QVariant& list);

// The whole file (UTF-8 paths, any folder name). A file that cannot be opened
// or read raises std::runtime_error "Can't open profile data file"; one larger
// than any ICC profile (256 MiB) raises "ICC profile is too large".
std::string read_profile_data(const std::wstring& path);

// read_profile_data of monitor_profile_path.
std::string read_monitor_profile_data();

// The ICC colour space of display_profile_path when that file exists (an
// unusable profile raises the library's "Incorrect ICC profile"), otherwise
// "sRGB".
std::unique_ptr<zel::color::_colorspace> create_display_colorspace();

// The list under "ICC Profiles/ICCProfilesList".
QStringList stored_icc_profiles();

// Stores an empty list under "ICC Profiles/ICCProfilesList".
void clear_icc_profiles();
