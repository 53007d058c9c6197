// The application's identity: organisation, web address, version and name.
// The settings (QSettings without arguments) and the standard folders of the
// whole program are keyed by it, so every entry point sets it first.
#pragma once

#include <QString>

// Organisation "NVS", the maker's web address, the four-number version and
// the name "Glinmere " followed by the major number. Callable before a
// QCoreApplication exists.
void set_application_identity();

// The version text the identity sets: major.minor.patch.build.
QString application_version_text();
