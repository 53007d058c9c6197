// test-display: xvfb
// Services of the editor that talk to the X server: the monitor's profile
// from the root window's "_ICC_PROFILE" property, and the system clipboard
// shared with another program on the same display.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <zel/color/colorspace.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "app/app_test_support.h"
#include "core/zelinstance.h"
#include "helpers/image/display_profile.h"
#include "helpers/image/image_converter.h"
#include "ui/platform/clipboard_helper.h"
#include "ui/platform/x11_monitor_profile.h"

namespace {

// Directory the Adobe-compatible reference profile is read from; the first test skips itself when
// the file cannot be read there.
const QString monitor_icc_dir = QStringLiteral("/usr/share/color/icc/");

// Returns the whole file, or an empty array when it cannot be opened, so callers use emptiness
// both as "not installed" and for comparing written bytes.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Two colours converted from fixed e, f values; converters on the same display profile give equal
// lists, so comparing probes shows which profile a converter uses.
QList<QColor> probe(_image_converter& converter) {
    return {converter.ef_to_color(0.2f, -0.1f), converter.ef_to_color(-0.15f, 0.12f)};
}

// Sets (or, with empty bytes, deletes) the root window's "_ICC_PROFILE", as
// a colour manager does, and waits until the server has done it.
bool set_root_profile(const QByteArray& bytes) {
    // Without the X11 native interface there is no xcb connection, and callers' ASSERT_TRUE fails
    // instead of the test silently passing.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return false;
    xcb_connection_t* c = x11->connection();
    // The root window of the first screen in the connection's setup.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    static const char name[] = "_ICC_PROFILE";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
    if (!atom) return false;
    if (bytes.isEmpty())
        xcb_delete_property(c, root, atom->atom);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 8,
                            uint32_t(bytes.size()), bytes.constData());
    std::free(atom);
    // xcb only queues requests; waiting for the reply to a get-input-focus request makes the
    // server handle the earlier change or delete first, so the reader that follows sees it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
    return true;
}

// Settings are cleared before each test so stored choices from other runs cannot pick the profile,
// and teardown deletes the property and resets the provider so later tests do not inherit the
// profile set here.
class MonitorProfile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_library_for_tests(); }
    void SetUp() override { QSettings().clear(); }
    void TearDown() override {
        set_root_profile(QByteArray());
        install_monitor_profile_provider({});
        // The shared converter keeps the profile it was built with until rebuilt, so it is rebuilt
        // after the provider is reset.
        _zelinstance::get_instance()->get_image_converter()->rebuild();
    }
};

TEST_F(MonitorProfile, TheRootWindowsProfileBecomesTheDisplaysAndItsAbsenceMeansSrgb) {
    const QString adobe_path = monitor_icc_dir + "compatibleWithAdobeRGB1998.icc";
    const QByteArray adobe = read_file(adobe_path);
    if (adobe.isEmpty()) GTEST_SKIP() << "icc-profiles-free is not installed";
    _image_converter* display = _zelinstance::get_instance()->get_image_converter();
    // One reference is loaded straight from the file and one built on the library's sRGB colour
    // space; the display converter is compared against both.
    _image_converter adobe_reference;
    ASSERT_TRUE(adobe_reference.set_display_profile(adobe_path));
    _image_converter srgb_reference;
    auto srgb = zel::color::make_colorspace_sRGB(true);
    srgb_reference.set_display_colorspace(*srgb);
    // If the two probes were equal, the later equality checks would pass whichever profile was in
    // effect.
    ASSERT_NE(probe(adobe_reference), probe(srgb_reference));

    ASSERT_TRUE(set_root_profile(adobe));
    // Reading the property writes its bytes to the monitor profile file and makes that file the
    // monitor profile path.
    install_x11_monitor_profile();
    EXPECT_EQ(monitor_profile_path(), monitor_profile_file());
    EXPECT_EQ(read_file(monitor_profile_file()), adobe);
    // Without this rebuild the display converter would still use its earlier profile when probed.
    display->rebuild();
    EXPECT_EQ(probe(*display), probe(adobe_reference));

    // The property gone: no monitor profile, the stale file removed, sRGB.
    ASSERT_TRUE(set_root_profile(QByteArray()));
    install_x11_monitor_profile();
    EXPECT_TRUE(monitor_profile_path().isEmpty());
    EXPECT_FALSE(QFile::exists(monitor_profile_file()));
    display->rebuild();
    EXPECT_EQ(probe(*display), probe(srgb_reference));
}

TEST_F(MonitorProfile, APropertyThatIsNoByteStringIsNoProfile) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    static const char name[] = "_ICC_PROFILE";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    // Two 32-bit words in format 32: a property whose items are not bytes, which the reader must
    // not take as a profile.
    const uint32_t words[2] = {1, 2};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 32, 2,
                        words);
    std::free(atom);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    install_x11_monitor_profile();
    EXPECT_TRUE(monitor_profile_path().isEmpty());
}

// Another program holding the clipboard.
class ClipboardPeer {
public:
    // Ready only when the peer starts within 10 s and its first output line, trimmed, is "ready";
    // the wait also ends when the process stops running, so a peer that dies early fails at once
    // with ready false.
    explicit ClipboardPeer(const QStringList& args) {
        process_.start(QStringLiteral(GLINMERE_CLIPBOARD_PEER), args);
        ready_ =
            process_.waitForStarted(10000) &&
            QTest::qWaitFor(
                [&] { return process_.canReadLine() || process_.state() != QProcess::Running; },
                10000) &&
            process_.readLine().trimmed() == "ready";
    }
    // Asks the peer to quit over its stdin and closes the channel; a peer still running after 10 s
    // is killed.
    ~ClipboardPeer() {
        process_.write("quit\n");
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) process_.kill();
    }
    bool ready() const { return ready_; }

private:
    QProcess process_;
    bool ready_ = false;
};

QClipboard* clipboard() { return QApplication::clipboard(); }

// False when the clipboard offers no MIME data at all.
bool clipboard_has_image() {
    const QMimeData* data = clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasImage();
}

TEST(Clipboard, ImagesOfAnotherProgramAreSeenAndItsTextIsNot) {
    // One helper serves both peers, so it must follow ownership changes while alive.
    clipboardHelper helper;
    {
        ClipboardPeer peer({"text", "just", "words"});
        ASSERT_TRUE(peer.ready());
        // The peer's arguments arrive as one text joined by a space; the wait also proves the
        // other program now owns the clipboard.
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return !clipboard()->ownsClipboard() &&
                       clipboard()->text() == QStringLiteral("just words");
            },
            5000));
        EXPECT_FALSE(helper.hasImage());
        EXPECT_TRUE(helper.image().isNull());
    }
    {
        ClipboardPeer peer({"image"});
        ASSERT_TRUE(peer.ready());
        // Ownership passes asynchronously, so the helper is polled until it reports the image.
        EXPECT_TRUE(QTest::qWaitFor([&] { return helper.hasImage(); }, 5000));
        const QImage image = helper.image();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(7, 5));
        // The peer's image is 7 × 5 and its pixel (3, 2) is red.
        EXPECT_EQ(QColor(image.pixel(3, 2)), QColor(255, 0, 0));
    }
}

TEST(Clipboard, OnlyWhatWeStillOwnIsClearedWhenTheHelperGoes) {
    QImage ours(4, 3, QImage::Format_RGB32);
    ours.fill(QColor(0, 0, 255));
    {
        // Another program took the clipboard after our copy: its text stays.
        auto helper = std::make_unique<clipboardHelper>();
        // Copying the image makes this process the clipboard owner, waited for below.
        helper->setImage(ours);
        ASSERT_TRUE(QTest::qWaitFor([] { return clipboard()->ownsClipboard(); }, 5000));
        EXPECT_TRUE(helper->hasImage());
        ClipboardPeer peer({"text", "theirs"});
        ASSERT_TRUE(peer.ready());
        ASSERT_TRUE(QTest::qWaitFor([] { return !clipboard()->ownsClipboard(); }, 5000));
        // Destroying the helper after the peer took ownership must leave the peer's text on the
        // clipboard.
        helper.reset();
        EXPECT_EQ(clipboard()->text(), QStringLiteral("theirs"));
    }
    {
        // Ours until the end: cleared.
        auto helper = std::make_unique<clipboardHelper>();
        helper->setImage(ours);
        ASSERT_TRUE(QTest::qWaitFor([] { return clipboard()->ownsClipboard(); }, 5000));
        // The helper goes while this process still owns the clipboard, so ownership and the image
        // are given up.
        helper.reset();
        EXPECT_FALSE(clipboard()->ownsClipboard());
        EXPECT_FALSE(clipboard_has_image());
        // What another program now reads: nothing.
        clipboardHelper reader;
        EXPECT_FALSE(reader.hasImage());
    }
}

}  // namespace
