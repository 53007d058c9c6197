/*
 * Tests saving through a temporary file. `_tmpofile` is created beside its target and written as a
 * stream. `commit` moves it onto the target; an existing target is first backed up under the first
 * free `.bakN` name, and that backup is removed afterwards. Commit reports a bad stream, a full
 * set of backup names or a failed rename as a runtime error and leaves the target as it was, and
 * an uncommitted file goes with its object. Further tests cover the mode of saved files,
 * `rename_file` and `remove_file`, and the wide-path streams with `filed_string`.
 */
#include <gtest/gtest.h>

#include "io/runtime_message.h"
#include "io/temp_dir.h"

#include <zel/errors.h>
#include <zel/io/file_utils.h>
#include <zel/io/tmpofile.h>
#include <zel/io/zelstream.h>
#include <zel/utils/charconv.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zel_test;
using zel::io::_tmpofile;
using zel::utils::utf8_to_wstring;

namespace {

// The io functions take wide paths, so each UTF-8 test path is converted here.
std::wstring tmpofile_wide(const std::string& s) { return utf8_to_wstring(s); }

// One complete save: create beside the target, stream the text, commit under the same name; a
// failure throws and ends the test.
void save_text(const std::string& target, const std::string& text) {
    auto tmp = _tmpofile::create(tmpofile_wide(target));
    *tmp << text;
    tmp->commit(tmpofile_wide(target));
}

}  // namespace

TEST(Tmpofile, ReplacesTheTargetAndLeavesNothingElse) {
    temp_dir dir;
    const std::string target = dir.file("x.tif");
    save_text(target, "first");  // no target yet: no backup
    EXPECT_EQ(read_file(target), "first");
    // A listing of just the target shows that neither the temporary file nor a backup survived the
    // save.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"x.tif"});
    // This time the target exists, so commit takes the backup path, and that backup must be gone
    // afterwards as well.
    save_text(target, "second");
    EXPECT_EQ(read_file(target), "second");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"x.tif"});
}

TEST(Tmpofile, TheTemporaryFileLivesNextToTheTargetUntilCommitted) {
    temp_dir dir;
    const std::string target = dir.file("out.bmp");
    auto tmp = _tmpofile::create(tmpofile_wide(target));
    const std::string tmp_path = zel::utils::wstring_to_utf8(tmp->path());
    EXPECT_EQ(std::filesystem::path(tmp_path).parent_path(), dir.path());
    // rfind at position 0 returns 0 only when the file name starts with "zell_".
    EXPECT_EQ(std::filesystem::path(tmp_path).filename().string().rfind("zell_", 0), 0u);
    *tmp << "abc";
    tmp->commit(tmpofile_wide(target));
    // An empty path after commit means the object no longer owns a file to remove.
    EXPECT_TRUE(tmp->path().empty());
    EXPECT_FALSE(std::filesystem::exists(tmp_path));

    // Abandoned: the file goes, the target is never touched.
    write_file(target, "keep");
    {
        auto abandoned = _tmpofile::create(tmpofile_wide(target));
        *abandoned << "lost";
        // Flushing puts the bytes on disk, so the listing below shows that destruction removes a
        // file with content.
        abandoned->flush();
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.bmp"});
    EXPECT_EQ(read_file(target), "keep");
}

TEST(Tmpofile, BackupTakesTheFirstFreeNameAndGivesUpAfterAHundred) {
    temp_dir dir;
    const std::string target = dir.file("x.tif");
    write_file(target, "old");
    // .bak0 to .bak98 taken: the backup goes to .bak99 and is removed after.
    for (int n = 0; n < 99; ++n) write_file(target + ".bak" + std::to_string(n), "b" + std::to_string(n));
    // With `.bak0` to `.bak98` already present, the only free name of the hundred is `.bak99`.
    save_text(target, "new");
    EXPECT_EQ(read_file(target), "new");
    EXPECT_FALSE(std::filesystem::exists(target + ".bak99"));
    EXPECT_EQ(read_file(target + ".bak0"), "b0");
    // 100 entries are the target plus the 99 old backups.
    EXPECT_EQ(dir.names().size(), 100u);

    // All hundred taken: refused, target and backups untouched, the temporary
    // file gone once the object is.
    write_file(target + ".bak99", "b99");
    {
        auto tmp = _tmpofile::create(tmpofile_wide(target));
        *tmp << "newer";
        EXPECT_EQ(runtime_message([&] { tmp->commit(tmpofile_wide(target)); }), "Can't backup file '" + target + "'");
    }
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(read_file(target + ".bak99"), "b99");
    // 101 entries are the target and `.bak0` to `.bak99`; the temporary file went with `tmp`.
    EXPECT_EQ(dir.names().size(), 101u);
}

TEST(Tmpofile, AFailedStreamOrRenameNeverReplacesTheTarget) {
    temp_dir dir;
    const std::string target = dir.file("x.jpg");
    write_file(target, "old");
    {
        auto tmp = _tmpofile::create(tmpofile_wide(target));
        *tmp << "partial";
        // Setting badbit stands for a failed write, which commit must detect before it touches the
        // target.
        tmp->setstate(std::ios::badbit);
        EXPECT_EQ(runtime_message([&] { tmp->commit(tmpofile_wide(target)); }), "Can't write data");
    }
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"x.jpg"});

    // A target in a folder that does not exist: the rename fails.
    const std::string nowhere = dir.file("missing/x.jpg");
    std::string tmp_path;
    {
        // The temporary file is made beside the real target, so the final listing proves it is
        // removed after the failed rename.
        auto tmp = _tmpofile::create(tmpofile_wide(target));
        tmp_path = zel::utils::wstring_to_utf8(tmp->path());
        EXPECT_EQ(runtime_message([&] { tmp->commit(tmpofile_wide(nowhere)); }),
                  "Can't rename file '" + tmp_path + "' to '" + nowhere + "'");
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"x.jpg"});
}

TEST(Tmpofile, ASavedFileGetsTheModeOfANewFile) {
    // For each mask a new file should get 0666 & ~mask, e.g. 022 gives 0644 and 077 gives 0600.
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        SCOPED_TRACE(mask);
        temp_dir dir;
        const mode_t old = ::umask(mask);
        const int fd = ::open(dir.file("reference").c_str(), O_CREAT | O_WRONLY | O_EXCL, 0666);
        ASSERT_GE(fd, 0);
        ::close(fd);
        save_text(dir.file("saved.exr"), "data");
        write_file(dir.file("over.exr"), "old");
        ::chmod(dir.file("over.exr").c_str(), 0600);
        save_text(dir.file("over.exr"), "data");  // the new file's mode, not the old one's
        ::umask(old);
        struct stat ref {}, saved {}, over {};
        ASSERT_EQ(::stat(dir.file("reference").c_str(), &ref), 0);
        ASSERT_EQ(::stat(dir.file("saved.exr").c_str(), &saved), 0);
        ASSERT_EQ(::stat(dir.file("over.exr").c_str(), &over), 0);
        // Masking with 07777 compares only the permission and special bits, not the file type.
        EXPECT_EQ(saved.st_mode & 07777, ref.st_mode & 07777);
        EXPECT_EQ(over.st_mode & 07777, ref.st_mode & 07777);
        EXPECT_EQ(ref.st_mode & 0777, 0666 & ~mask);
    }
}

TEST(FileUtils, RenameNeverReplacesAndErrorsAreReported) {
    temp_dir dir;
    write_file(dir.file("a"), "A");
    write_file(dir.file("b"), "B");
    EXPECT_EQ(runtime_message([&] { zel::io::utils::rename_file(tmpofile_wide(dir.file("a")), tmpofile_wide(dir.file("b"))); }),
              "Renaming failed");
    // The refusal leaves errno at EEXIST, and both files keep their contents.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_file(dir.file("a")), "A");
    EXPECT_EQ(read_file(dir.file("b")), "B");
    zel::io::utils::rename_file(tmpofile_wide(dir.file("a")), tmpofile_wide(dir.file("c")));
    EXPECT_EQ(read_file(dir.file("c")), "A");
    EXPECT_FALSE(std::filesystem::exists(dir.file("a")));
    zel::io::utils::remove_file(tmpofile_wide(dir.file("c")));
    // Removing `c` a second time fails because the first remove deleted it.
    EXPECT_EQ(runtime_message([&] { zel::io::utils::remove_file(tmpofile_wide(dir.file("c"))); }), "Remove failed");
}

TEST(ZelStreams, WidePathsAndTheWholeFileReader) {
    temp_dir dir;
    const std::string name = dir.file("bild-\xc3\xa4-\xe2\x82\xac.icc");  // UTF-8 on disk
    {
        zel::io::_zelofstream out(tmpofile_wide(name), std::ios::out | std::ios::binary);
        ASSERT_TRUE(out.good());
        std::string big(200000, '\0');
        // i * 31 cut to a char gives a repeating run of bytes that includes zeros, so every byte
        // must survive binary I/O.
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
        out.write(big.data(), static_cast<std::streamsize>(big.size()));
        out.close();
        EXPECT_TRUE(out.good());
        EXPECT_EQ(zel::io::filed_string(tmpofile_wide(name)), big);
        zel::io::_zelifstream in(tmpofile_wide(name), std::ios::in | std::ios::binary);
        EXPECT_TRUE(in.good());
    }
    zel::io::_zelifstream missing(tmpofile_wide(dir.file("nope")), std::ios::in | std::ios::binary);
    EXPECT_FALSE(missing.good());

    // Refused: missing, not a regular file, larger than 64 MiB (sparse).
    const std::string sparse = dir.file("huge");
    {
        const int fd = ::open(sparse.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // (64 << 20) + 1 is 67108865 bytes, one past 64 MiB; ftruncate makes a sparse file without
        // writing data.
        ASSERT_EQ(::ftruncate(fd, (off_t(64) << 20) + 1), 0);
        ::close(fd);
    }
    for (const std::string& path : {dir.file("nope"), dir.path().string(), sparse})
        EXPECT_EQ(runtime_message([&] { zel::io::filed_string(tmpofile_wide(path)); }), "Can't read file '" + path + "'");
    write_file(dir.file("empty"), "");
    // An empty regular file is read as an empty string, not refused.
    EXPECT_EQ(zel::io::filed_string(tmpofile_wide(dir.file("empty"))), "");
}
