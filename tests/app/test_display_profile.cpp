// The display profile: settings, the file reader, the monitor's profile from
// its provider, and the display colour space with its fallbacks.
#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <zel/color/colorspace.h>

#include <stdexcept>

#include "app/app_test_support.h"
#include "helpers/image/display_profile.h"

namespace {

// The system ICC folder; tests that need its profiles skip when they are absent.
const QString profile_icc_dir = QStringLiteral("/usr/share/color/icc/");

QString profile_scratch(const QString& name) { return app_test_scratch("profiles", name); }

// Parent folders are created first, because scratch names may contain subfolders.
void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Returns an empty array when the file cannot be opened, which callers take as a sign to skip.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Turns the reader's runtime_error into its message, or "(no error)" when the read succeeds, so
// tests can compare plain strings.
std::string profile_error_of(const QString& path) {
    try {
        read_profile_data(path.toStdWString());
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

// Settings and the monitor provider are reset before and after each test, so a stored profile or
// provider does not carry into the next test.
class DisplayProfile : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        install_monitor_profile_provider({});
    }
    void TearDown() override {
        QSettings().clear();
        install_monitor_profile_provider({});
    }
};

}  // namespace

TEST_F(DisplayProfile, SettingsKeys) {
    EXPECT_TRUE(stored_icc_profiles().isEmpty());
    const QStringList list = {"/a/one.icc", "/b/two.icc"};
    store_icc_settings("/a/one.icc", list);
    QSettings settings;
    EXPECT_EQ(settings.value("Settings/ICC Profile").toString(), "/a/one.icc");
    EXPECT_EQ(settings.value("ICC Profiles/ICCProfilesList").toStringList(), list);
    EXPECT_EQ(stored_icc_profiles(), list);
    // Clearing empties only the list; the current profile setting keeps "/a/one.icc".
    clear_icc_profiles();
    EXPECT_TRUE(stored_icc_profiles().isEmpty());
    EXPECT_EQ(QSettings().value("Settings/ICC Profile").toString(), "/a/one.icc");
}

TEST_F(DisplayProfile, ReadsWholeFilesOfAnySize) {
    // The sizes straddle 1024 to test reads across that boundary, and each size gets its own byte
    // pattern.
    for (const int size : {0, 1, 1023, 1024, 1025, 2500}) {
        QByteArray bytes;
        for (int i = 0; i < size; ++i) bytes.append(char(i * 31 + size));
        const QString path = profile_scratch(QString("size%1.icc").arg(size));
        write_file(path, bytes);
        EXPECT_EQ(read_profile_data(path.toStdWString()), bytes.toStdString()) << size;
    }
    // A missing file and an empty path raise the same message.
    EXPECT_EQ(profile_error_of(profile_scratch("missing.icc")), "Can't open profile data file");
    EXPECT_EQ(profile_error_of(QString()), "Can't open profile data file");
}

TEST_F(DisplayProfile, NonAsciiFolderWorks) {
    // The path has Latin accents and CJK characters; it reaches the reader as a wide string.
    const QString path = profile_scratch(QString::fromUtf8("Fotografía Ærø/显示器.icc"));
    const QByteArray bytes = read_file(profile_icc_dir + "sRGB.icc");
    if (bytes.isEmpty()) GTEST_SKIP() << "icc-profiles-free is not installed";
    write_file(path, bytes);
    EXPECT_EQ(read_profile_data(path.toStdWString()), bytes.toStdString());
    store_icc_settings(path, QStringList{path});
    EXPECT_EQ(display_profile_path(), path);
    auto cs = create_display_colorspace();
    EXPECT_STREQ(cs->get_name(), "ICC");
}

TEST_F(DisplayProfile, MonitorProfileComesFromItsProvider) {
    // With no provider installed, both paths are empty and the colour space falls back to sRGB.
    EXPECT_TRUE(monitor_profile_path().isEmpty());
    EXPECT_TRUE(display_profile_path().isEmpty());
    EXPECT_STREQ(create_display_colorspace()->get_name(), "sRGB");

    const QByteArray adobe = read_file(profile_icc_dir + "compatibleWithAdobeRGB1998.icc");
    if (adobe.isEmpty()) GTEST_SKIP() << "icc-profiles-free is not installed";
    // Counts provider calls; the queries that follow are expected to call the provider only once.
    int calls = 0;
    install_monitor_profile_provider([&](const QString& path) {
        ++calls;
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(adobe) == adobe.size();
    });
    EXPECT_EQ(monitor_profile_path(), monitor_profile_file());
    EXPECT_TRUE(monitor_profile_file().endsWith("/monitor.icc"));
    EXPECT_EQ(display_profile_path(), monitor_profile_file());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(read_monitor_profile_data(), adobe.toStdString());
    auto cs = create_display_colorspace();
    ASSERT_STREQ(cs->get_name(), "ICC");
    EXPECT_EQ(dynamic_cast<zel::color::_colorspace_ICC&>(*cs).get_profile(), adobe.toStdString());

    // A provider that finds no profile: empty, and sRGB.
    install_monitor_profile_provider([](const QString&) { return false; });
    // A provider that reports failure gives an empty path and sRGB, and reading its data throws
    // runtime_error.
    EXPECT_TRUE(monitor_profile_path().isEmpty());
    EXPECT_STREQ(create_display_colorspace()->get_name(), "sRGB");
    EXPECT_THROW(read_monitor_profile_data(), std::runtime_error);
}

TEST_F(DisplayProfile, VanishedStoredProfileFallsBackToMonitorThenSrgb) {
    const QByteArray srgb = read_file(profile_icc_dir + "colord/sRGB.icc");
    const QByteArray adobe = read_file(profile_icc_dir + "compatibleWithAdobeRGB1998.icc");
    if (srgb.isEmpty() || adobe.isEmpty()) GTEST_SKIP() << "colord-data or icc-profiles-free is not installed";
    const QString chosen = profile_scratch("chosen.icc");
    write_file(chosen, srgb);
    store_icc_settings(chosen, QStringList{chosen});
    install_monitor_profile_provider([&](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(adobe) == adobe.size();
    });
    // The stored profile comes first while its file exists, even with a monitor profile on offer.
    EXPECT_EQ(display_profile_path(), chosen);
    auto cs = create_display_colorspace();
    EXPECT_EQ(dynamic_cast<zel::color::_colorspace_ICC&>(*cs).get_profile(), srgb.toStdString());

    // Once the stored file is deleted, the monitor profile is used; once the provider is removed
    // as well, sRGB is used.
    QFile::remove(chosen);
    EXPECT_EQ(display_profile_path(), monitor_profile_file());
    cs = create_display_colorspace();
    EXPECT_EQ(dynamic_cast<zel::color::_colorspace_ICC&>(*cs).get_profile(), adobe.toStdString());

    install_monitor_profile_provider({});
    EXPECT_TRUE(display_profile_path().isEmpty());
    EXPECT_STREQ(create_display_colorspace()->get_name(), "sRGB");
}

TEST_F(DisplayProfile, UnusableStoredProfileRaisesTheLibraryError) {
    const QString text = profile_scratch("notes.icc");
    write_file(text, "this is no profile\n");
    // An empty list is stored, yet the current profile alone is still used for the colour space.
    store_icc_settings(text, QStringList{});
    try {
        create_display_colorspace();
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // The library's own message reaches the caller unchanged, and no fallback to sRGB takes
        // place.
        EXPECT_STREQ(e.what(), "Incorrect ICC profile");
    }
}
