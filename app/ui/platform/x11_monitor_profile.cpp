/*
 * Supplies a monitor-profile provider that reads the first screen's root-window "_ICC_PROFILE"
 * property through the application's XCB connection and writes those bytes to the requested path.
 * install_x11_monitor_profile registers that provider. Any failure along the way removes the file
 * at the path and returns false.
 */
#include "ui/platform/x11_monitor_profile.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <cstdlib>
#include <memory>

namespace {

// Far above any real monitor profile (a few hundred KiB); a larger property
// is not taken as a profile.
constexpr std::uint32_t max_profile_words = (64u << 20) / 4;

// XCB replies are allocated with malloc and must be released with free.
struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};

xcb_connection_t* x11_connection() {
    // This is null when there is no application instance or when it is not a GUI application.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    // This is null unless the application runs on the X11 (xcb) platform.
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The root window's "_ICC_PROFILE" bytes (of the first screen); empty when
// there is none.
QByteArray root_icc_profile(xcb_connection_t* connection) {
    if (!connection || xcb_connection_has_error(connection)) return {};
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (!setup) return {};
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (screens.rem < 1 || !screens.data) return {};
    const xcb_window_t root = screens.data->root;

    static const char name[] = "_ICC_PROFILE";
    // With only_if_exists set to 1, an atom that no client has created comes back as none and is
    // not created here.
    std::unique_ptr<xcb_intern_atom_reply_t, free_deleter> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return {};

    // The length is given in 32-bit words: 16777216 words, which is 64 MiB.
    std::unique_ptr<xcb_get_property_reply_t, free_deleter> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, root, atom->atom,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, max_profile_words),
                               nullptr));
    // A nonzero bytes_after means the property is longer than what was read, so a truncated
    // profile is rejected. Only 8-bit data is taken as bytes.
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8 || reply->bytes_after != 0)
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    if (length <= 0) return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

bool write_profile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and only replaces the path on commit, so a failed write
    // never leaves a partial profile behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

monitor_profile_provider x11_monitor_profile_provider() {
    return [](const QString& path) {
        const QByteArray profile = root_icc_profile(x11_connection());
        if (profile.isEmpty() || !write_profile(path, profile)) {
            // Removing the file means a profile from an earlier call does not outlive a failed
            // one.
            QFile::remove(path);
            return false;
        }
        return true;
    };
}

void install_x11_monitor_profile() {
    install_monitor_profile_provider(x11_monitor_profile_provider());
}
