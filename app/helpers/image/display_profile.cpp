/*
 * Finds and reads the display profile. A path the user chose, stored in QSettings, wins when its
 * file exists. Otherwise a provider installed by the GUI is asked, once per installation, to write
 * the monitor's profile to a cache file. The provider and the flags for whether it was asked and
 * whether it succeeded share one mutex-guarded state, so callers arriving at once ask it only
 * once. Profile bytes are read in blocks under a size cap, and without a profile path the display
 * colour space falls back to sRGB.
 */
#include "helpers/image/display_profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <zel/color/colorspace.h>

#include <mutex>
#include <stdexcept>

namespace {

const QString key_profile = QStringLiteral("Settings/ICC Profile");
const QString key_list = QStringLiteral("ICC Profiles/ICCProfilesList");

// A bound well above any real ICC profile (LUT profiles reach a few MiB), so a
// device or a huge file named as a profile cannot exhaust the memory.
constexpr qint64 max_profile_bytes = qint64(256) << 20;

// asked: the provider has been called since it was installed. written: that call returned true
// without throwing.
struct _monitor_state {
    std::mutex mutex;
    monitor_profile_provider provider;
    bool asked = false;
    bool written = false;
};

// A function-local static, built on first use, so it does not depend on the order in which static
// objects are initialised.
_monitor_state& monitor_state() {
    static _monitor_state state;
    return state;
}

}  // namespace

void install_monitor_profile_provider(monitor_profile_provider provider) {
    auto& state = monitor_state();
    std::lock_guard lock(state.mutex);
    state.provider = std::move(provider);
    // Resetting both flags makes the next monitor_profile_path ask the new provider.
    state.asked = false;
    state.written = false;
}

QString monitor_profile_file() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/monitor.icc");
}

QString monitor_profile_path() {
    auto& state = monitor_state();
    std::lock_guard lock(state.mutex);
    if (!state.provider) return QString();
    const QString path = monitor_profile_file();
    if (!state.asked) {
        state.asked = true;
        // The cache folder may not exist yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        try {
            // The lock is held during the call, so other callers wait for its result instead of
            // calling it again. An exception counts as no profile, and the provider is not asked
            // again.
            state.written = state.provider(path);
        } catch (const std::exception&) {
            state.written = false;
        }
    }
    // This is checked on every call, because the cache file may be removed after a successful
    // write.
    if (!state.written || !QFile::exists(path)) return QString();
    return path;
}

QString display_profile_path() {
    const QString stored = QSettings().value(key_profile).toString();
    if (!stored.isEmpty() && QFile::exists(stored)) return stored;
    return monitor_profile_path();
}

void store_icc_settings(const QString& profile_path, const QVariant& list) {
    QSettings settings;
    settings.setValue(key_list, list);
    settings.setValue(key_profile, profile_path);
}

std::string read_profile_data(const std::wstring& path) {
    QFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Can't open profile data file");
    std::string data;
    char block[1024];
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n < 0) throw std::runtime_error("Can't open profile data file");
        if (n == 0) break;
        // The check comes before the append, so data never exceeds the cap: a file of exactly 256
        // MiB is accepted, and one byte more is refused.
        if (qint64(data.size()) + n > max_profile_bytes) throw std::runtime_error("ICC profile is too large");
        data.append(block, static_cast<std::size_t>(n));
    }
    return data;
}

std::string read_monitor_profile_data() { return read_profile_data(monitor_profile_path().toStdWString()); }

std::unique_ptr<zel::color::_colorspace> create_display_colorspace() {
    const QString path = display_profile_path();
    // An empty path (no chosen profile and no written monitor profile) or a file that has vanished
    // gives sRGB.
    if (!path.isEmpty() && QFile::exists(path))
        return zel::color::make_colorspace_ICC(read_profile_data(path.toStdWString()));
    return zel::color::make_colorspace_sRGB(true);
}

QStringList stored_icc_profiles() { return QSettings().value(key_list).toStringList(); }

void clear_icc_profiles() { QSettings().setValue(key_list, QStringList()); }
