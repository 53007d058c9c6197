// The document history: bounds, pairing of states and operations, clamped
// steps, long random sequences against side copies, restores that fail, and
// swap files in a memory-limited child.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <zel/errors.h>
#include <zel/image/internal_image.h>
#include <zel/image/meta.h>
#include <zel/image/meta_tag_string.h>
#include <zel/task_controller.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/quiet_fork.h"
#include <vector>

#include "app/app_test_support.h"
#include "io/scoped_limit.h"
#include "core/undo_redo_manager.h"
#include "helpers/image/background_release.h"
#include "helpers/image/operations_history.h"
#include "helpers/image/spare_pixel_buffer.h"
#include "task/progress_reporter.h"

namespace {

using zel::image::_internal_image;

// A plane value no other state shares: state `id`, position (x, y).
float value(int id, int plane, int x, int y) {
    return float(id) * 0.125f + float(plane) * 0.0625f + float(x) * 1e-3f - float(y) * 7e-4f;
}

// A working image for state `id` with its own pixels, B0, EXIF block and an
// "Operations History" entry.
std::unique_ptr<_internal_image> undo_make_image(int id, int width, int height, bool with_meta = true) {
    auto image = std::make_unique<_internal_image>(
        std::make_unique<zel::image::_internal_image_meta>(width, height, 0.05f + 0.001f * float(id)));
    float* planes[3] = {image->get_channel_B().data(), image->get_channel_e().data(), image->get_channel_f().data()};
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) planes[p][std::size_t(y) * width + x] = value(id, p, x, y);
    if (with_meta) {
        image->get_meta().get_external_map()["EXIF"].set_tag(
            "Make", zel::image::wstring_to_meta_tag(L"Cam " + std::to_wstring(id)));
        QString key;
        append_operations_history(*image, {QStringLiteral("Brightness(0.5EV)")}, key);
    }
    return image;
}

bool same_pixels(const _internal_image& image, int id) {
    const int w = image.get_width();
    const int h = image.get_height();
    const float* planes[3] = {image.get_channel_B().data(), image.get_channel_e().data(),
                              image.get_channel_f().data()};
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (planes[p][std::size_t(y) * w + x] != value(id, p, x, y)) return false;
    return true;
}

// Whether two images carry the same tags in an external block.
bool same_block(const _internal_image& a, const _internal_image& b, const std::string& name) {
    return a.get_meta().get_external(name).get_tag_map() == b.get_meta().get_external(name).get_tag_map();
}

_operation_ui make_operation(int id) {
    _operation_ui op(_operation_lib("brightness"), 1);
    op.set_caption(QStringLiteral("step %1").arg(id));
    return op;
}

QString swap_dir() { return QDir::tempPath(); }

// The files of this process open in the private temporary folder: swap files
// are made without a name there until one is asked for, so they are counted
// through the process's open descriptors.
int swap_files() {
    const QString dir = QFileInfo(swap_dir()).canonicalFilePath() + "/";
    int n = 0;
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget().startsWith(dir)) ++n;
    return n;
}

class UndoRedo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_library_for_tests(); }
    void SetUp() override {
        _progress_reporter::get_instance()->reset();
        for (const QString& f : QDir(swap_dir()).entryList(QDir::Files)) QFile::remove(swap_dir() + "/" + f);
    }
    // Pushes state `id` (and, unless it is the first, its operation).
    void push(_undo_redo_manager& store, int id, bool with_operation, int w = 6, int h = 4) {
        auto image = undo_make_image(id, w, h);
        store.push_image(_historic_image::from_working_image(*image, controller_));
        if (with_operation) store.push_operation(make_operation(id));
    }
    int resident(const _undo_redo_manager& store) {
        int n = 0;
        for (const auto& s : store.undo_states()) n += s->is_resident();
        for (const auto& s : store.redo_states()) n += s->is_resident();
        return n;
    }
    zel::_task_controller_dummy controller_;
};

}  // namespace

// The store's edge cases, each a sequence of steps after which the counts,
// flags and the current state are checked.
TEST_F(UndoRedo, EdgeCases) {
    struct Case {
        const char* name;
        int pushes;      // states pushed after the opened one, each with its operation
        int undo_steps;  // then undo(n) (0: none)
        int pushes_after;
        bool push_current_again;
        int undo_count, redo_count, operations, current_id;
        bool can_undo, can_redo;
    };
    const Case cases[] = {
        {"after opening", 0, 0, 0, false, 1, 0, 0, 0, false, false},
        {"after one operation", 1, 0, 0, false, 2, 0, 1, 1, true, false},
        {"one operation undone", 1, 1, 0, false, 1, 1, 0, 0, false, true},
        {"push after undo empties redo", 3, 2, 1, false, 3, 0, 2, 100, true, false},
        {"current pushed again", 2, 0, 0, true, 3, 0, 2, 2, true, false},
        {"undo with nothing to undo", 0, 1, 0, false, 1, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _undo_redo_manager store;
        EXPECT_EQ(store.current_image(), nullptr);
        push(store, 0, false);
        for (int i = 1; i <= c.pushes; ++i) push(store, i, true);
        if (c.undo_steps) store.undo(c.undo_steps);
        for (int i = 0; i < c.pushes_after; ++i) push(store, 100 + i, true);
        if (c.push_current_again) store.push_image(store.current_image());
        EXPECT_EQ(store.undo_count(), c.undo_count);
        EXPECT_EQ(store.redo_count(), c.redo_count);
        EXPECT_EQ(store.undo_operation_count(), c.operations);
        if (c.pushes_after) {
            EXPECT_EQ(store.redo_operation_count(), 0);
        }
        EXPECT_EQ(store.can_undo(), c.can_undo);
        EXPECT_EQ(store.can_redo(), c.can_redo);
        ASSERT_NE(store.current_image(), nullptr);
        EXPECT_EQ(store.current_image(), store.undo_states().back().get());
        EXPECT_TRUE(same_pixels(*store.current_image()->get_image(), c.current_id));
        EXPECT_EQ(resident(store), 1);
        EXPECT_TRUE(store.operation_caption(-1).isEmpty());
        EXPECT_TRUE(store.operation_caption(store.undo_operation_count()).isEmpty());
        EXPECT_EQ(swap_files(), store.undo_count() + store.redo_count());
        if (c.can_undo) {
            EXPECT_EQ(store.undo_operation_name(), make_operation(0).translated_type_name());
        } else {
            EXPECT_TRUE(store.undo_operation_name().isEmpty());
        }
        if (!c.can_redo) {
            EXPECT_TRUE(store.redo_operation_name().isEmpty());
        }
    }
    EXPECT_EQ(swap_files(), 0);
}

// 300 paired pushes keep 257 states and 256 operations; caption k names the
// step from state k to k + 1; dropped states take their swap files along;
// long jumps are clamped.
TEST_F(UndoRedo, ThreeHundredPushesAndLongJumps) {
    _undo_redo_manager store;
    push(store, 0, false, 3, 2);
    std::vector<QString> paths;
    for (int i = 1; i <= 300; ++i) {
        push(store, i, true, 3, 2);
        paths.push_back(store.current_image()->get_swap_file()->file_name());
    }
    EXPECT_EQ(store.undo_count(), 257);
    EXPECT_EQ(store.undo_operation_count(), 256);
    EXPECT_EQ(swap_files(), 257);
    // The oldest state left is state 44 (300 - 256); caption k is "step 44 + k + 1".
    EXPECT_EQ(store.operation_caption(0), "step 45");
    EXPECT_EQ(store.operation_caption(255), "step 300");
    for (int k = 0; k < 256; ++k) ASSERT_EQ(store.operation_caption(k), QStringLiteral("step %1").arg(44 + k + 1));
    // State i's file (index i - 1) is gone for the dropped states 1..43.
    for (int i = 1; i <= 43; ++i) EXPECT_FALSE(QFileInfo::exists(paths[i - 1])) << i;
    for (int i = 44; i <= 300; ++i) EXPECT_TRUE(QFileInfo::exists(paths[i - 1])) << i;

    store.undo(500);
    EXPECT_EQ(store.undo_count(), 1);
    EXPECT_EQ(store.redo_count(), 256);
    EXPECT_EQ(store.undo_operation_count(), 0);
    EXPECT_TRUE(same_pixels(*store.current_image()->get_image(), 44));
    store.undo(500);  // nothing left to undo
    EXPECT_EQ(store.undo_count(), 1);
    store.redo(500);
    EXPECT_EQ(store.undo_count(), 257);
    EXPECT_EQ(store.redo_count(), 0);
    EXPECT_EQ(store.undo_operation_count(), 256);
    EXPECT_TRUE(same_pixels(*store.current_image()->get_image(), 300));
    store.redo(1);  // nothing to redo
    EXPECT_TRUE(same_pixels(*store.current_image()->get_image(), 300));
    store.undo(0);  // below one is one step
    EXPECT_TRUE(same_pixels(*store.current_image()->get_image(), 299));
    store.redo(-5);
    EXPECT_TRUE(same_pixels(*store.current_image()->get_image(), 300));
    EXPECT_EQ(resident(store), 1);

    store.clear();
    EXPECT_EQ(store.current_image(), nullptr);
    EXPECT_EQ(store.undo_count(), 0);
    EXPECT_EQ(store.undo_operation_count(), 0);
    EXPECT_EQ(swap_files(), 0);
}

// A seeded sequence of pushes, undos and redos checked after every step
// against a model: exactly one resident state, the current state's pixels,
// B0, EXIF and "Operations History" as made, every parked state's swap file
// byte for byte, and the captions paired with the states.
TEST_F(UndoRedo, SeededSequenceKeepsEveryStateExact) {
    constexpr int kW = 5, kH = 3;
    std::mt19937 rng(20261215);
    _undo_redo_manager store;
    std::vector<int> undo_ids{0}, redo_ids;  // redo_ids: newest last
    std::map<int, std::unique_ptr<_internal_image>> side;
    side[0] = undo_make_image(0, kW, kH);
    store.push_image(_historic_image::from_working_image(*side[0], controller_));
    int next_id = 1;
    for (int step = 0; step < 1000; ++step) {
        SCOPED_TRACE(step);
        const int action = int(rng() % 10);
        if (action < 5) {
            side[next_id] = undo_make_image(next_id, kW, kH);
            store.push_image(_historic_image::from_working_image(*side[next_id], controller_));
            store.push_operation(make_operation(next_id));
            redo_ids.clear();
            undo_ids.push_back(next_id++);
            if (undo_ids.size() > 257) undo_ids.erase(undo_ids.begin());
        } else if (action < 8) {
            const int n = int(rng() % 6) - 1;  // -1 .. 4, clamped by the store
            store.undo(n);
            int k = std::clamp(n, 1, int(undo_ids.size()) - 1);
            if (undo_ids.size() < 2) k = 0;
            for (int i = 0; i < k; ++i) {
                redo_ids.push_back(undo_ids.back());
                undo_ids.pop_back();
            }
        } else {
            const int n = int(rng() % 6) - 1;
            store.redo(n);
            int k = redo_ids.empty() ? 0 : std::clamp(n, 1, int(redo_ids.size()));
            for (int i = 0; i < k; ++i) {
                undo_ids.push_back(redo_ids.back());
                redo_ids.pop_back();
            }
        }
        ASSERT_EQ(store.undo_count(), int(undo_ids.size()));
        ASSERT_EQ(store.redo_count(), int(redo_ids.size()));
        ASSERT_EQ(store.undo_operation_count(), store.undo_count() - 1);
        ASSERT_EQ(resident(store), 1);
        ASSERT_TRUE(store.current_image()->is_resident());
        const _internal_image& current = *store.current_image()->get_image();
        const _internal_image& expect = *side[undo_ids.back()];
        ASSERT_TRUE(same_pixels(current, undo_ids.back()));
        ASSERT_EQ(current.get_B0(), expect.get_B0());
        ASSERT_FALSE(expect.get_meta().get_external("EXIF").get_tag_map().empty());
        ASSERT_TRUE(same_block(current, expect, "EXIF"));
        ASSERT_TRUE(same_block(current, expect, operations_history_block_name()));
        ASSERT_EQ(read_operations_history(&current).get_tag_map().size(), 1u);
        ASSERT_EQ(store.current_image()->get_bitmap()->get_width(), kW);
        for (int k = 0; k + 1 < int(undo_ids.size()); ++k)
            ASSERT_EQ(store.operation_caption(k), QStringLiteral("step %1").arg(undo_ids[k + 1]));
        // Every state's swap file holds its own planes.
        auto check_file = [&](const _historic_image& s, int id) {
            QFile f(s.get_swap_file()->file_name());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            ASSERT_EQ(bytes.size(), 12 + 3 * kW * kH * 4);
            float B0 = 0;
            std::memcpy(&B0, bytes.data() + 8, 4);
            ASSERT_EQ(B0, side[id]->get_B0());
            ASSERT_EQ(std::memcmp(bytes.data() + 12, side[id]->get_channel_B().data(), kW * kH * 4), 0);
            ASSERT_EQ(std::memcmp(bytes.data() + 12 + 2 * kW * kH * 4, side[id]->get_channel_f().data(),
                                  kW * kH * 4), 0);
        };
        int i = 0;
        for (const auto& s : store.undo_states()) check_file(*s, undo_ids[i++]);
        i = 0;
        for (const auto& s : store.redo_states()) check_file(*s, redo_ids[i++]);
        ASSERT_EQ(swap_files(), store.undo_count() + store.redo_count());
    }
}

// A restore whose swap file was cut short raises; both histories, the current
// state and its pixels stay as they were, and the store stays usable.
TEST_F(UndoRedo, FailedRestoreKeepsThePreviousState) {
    _undo_redo_manager store;
    push(store, 0, false);
    push(store, 1, true);
    push(store, 2, true);
    push(store, 3, true);
    auto cut = [](const _historic_image& s) {
        ASSERT_EQ(::truncate(s.get_swap_file()->file_name().toLocal8Bit().constData(), 20), 0);
    };
    auto nth = [&](int index) { return std::next(store.undo_states().begin(), index)->get(); };
    _historic_image* before = store.current_image();
    cut(*nth(1));
    EXPECT_THROW(store.undo(2), std::runtime_error);
    EXPECT_EQ(store.current_image(), before);
    EXPECT_TRUE(before->is_resident());
    EXPECT_TRUE(same_pixels(*before->get_image(), 3));
    EXPECT_EQ(store.undo_count(), 4);
    EXPECT_EQ(store.redo_count(), 0);
    EXPECT_EQ(store.undo_operation_count(), 3);
    EXPECT_EQ(store.redo_operation_count(), 0);
    EXPECT_EQ(store.operation_caption(2), "step 3");
    EXPECT_EQ(resident(store), 1);

    // Undo of one step still works; a redo across the cut file fails the same way.
    store.undo(1);
    EXPECT_TRUE(same_pixels(*store.current_image()->get_image(), 2));
    store.undo(3);  // clamped to the opened image
    EXPECT_TRUE(same_pixels(*store.current_image()->get_image(), 0));
    _historic_image* opened = store.current_image();
    EXPECT_THROW(store.redo(1), std::runtime_error);
    EXPECT_EQ(store.current_image(), opened);
    EXPECT_TRUE(same_pixels(*opened->get_image(), 0));
    EXPECT_EQ(store.undo_count(), 1);
    EXPECT_EQ(store.redo_count(), 3);
    EXPECT_EQ(store.redo_operation_count(), 3);
    store.redo(2);  // the cut state 1 is passed over without being read
    EXPECT_TRUE(same_pixels(*store.current_image()->get_image(), 2));
    EXPECT_EQ(resident(store), 1);
}

// Pushes and undo/redo across 40 states of 2000 x 1500 in a child whose data
// segment holds only a few states; a restore made to fail by lowering the
// limit says "Out of memory" and leaves the previous state current. Address
// sanitizer builds reserve their shadow memory up front and cannot run under
// such a limit.
TEST_F(UndoRedo, FortyLargeStatesUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "not under the address sanitizer";
#else
    constexpr int kW = 2000, kH = 1500;
    const pid_t child = zel_test::fork_after_workers_rest();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto limit_to = [](long kb) {
            rlimit limit{};
            // The hard limit stays, so the child can lift the limit again.
            limit.rlim_cur = rlim_t(kb) * 1024;
            limit.rlim_max = RLIM_INFINITY;
            return setrlimit(RLIMIT_DATA, &limit) == 0;
        };
        rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        // Every large block gets its own mapping and goes back on free, so the
        // data segment follows the resident states.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        // One resident state: 36 MB of planes and a 12 MB display bitmap.
        if (!limit_to(data_segment_kb() + 170 * 1024)) _exit(10);
        try {
            zel::_task_controller_dummy none;
            _undo_redo_manager store;
            for (int i = 0; i < 40; ++i) {
                auto image = undo_make_image(i, kW, kH, false);
                store.push_image(_historic_image::from_working_image(*image, none));
                if (i) store.push_operation(make_operation(i));
            }
            if (store.undo_count() != 40) _exit(11);
            for (int i = 38; i >= 0; --i) {
                store.undo(1);
                if (!same_pixels(*store.current_image()->get_image(), i)) _exit(12);
            }
            store.redo(39);
            if (!same_pixels(*store.current_image()->get_image(), 39)) _exit(13);
            store.undo(20);
            if (!same_pixels(*store.current_image()->get_image(), 19)) _exit(14);

            // No room for a second state: the restore fails. Dropped states
            // may still wait for the background releaser (it runs in this
            // child too when the parent never started it), and a failing
            // allocation waits for those and takes the spare bitmap: both
            // are let go first, or the room they leave decides the outcome.
            _historic_image* before = store.current_image();
            background_release::wait_until_idle();
            spare_pixel_buffer::drop();
            background_release::wait_until_idle();
            if (!limit_to(data_segment_kb() + 8 * 1024)) _exit(15);
            try {
                store.undo(1);
                _exit(16);
            } catch (const zel::_nvserror& e) {
                if (std::string(e.what()) != "Out of memory") _exit(17);
            }
            if (store.current_image() != before || !before->is_resident()) _exit(18);
            if (!same_pixels(*before->get_image(), 19) || store.undo_count() != 20 || store.redo_count() != 20)
                _exit(19);
            setrlimit(RLIMIT_DATA, &unlimited);
            store.undo(1);
            if (!same_pixels(*store.current_image()->get_image(), 18)) _exit(20);
            _exit(0);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            _exit(30);
        } catch (...) {
            _exit(31);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// A push whose swap file cannot be written (the file-size limit)
// raises; the pushed state is deleted and the history and the resident
// current state are as before.
TEST_F(UndoRedo, PushThatCannotWriteChangesNothing) {
    _undo_redo_manager store;
    push(store, 0, false);
    push(store, 1, true);
    // The file-size limit is lowered in this process rather than in a forked
    // child: a child of a process whose worker threads already ran can block
    // forever on a lock one of the vanished threads held.
    zel_test::scoped_limit limit(RLIMIT_FSIZE, 4096);
    _historic_image* before = store.current_image();
    try {
        push(store, 2, false, 100, 100);
        ADD_FAILURE() << "a push past the file-size limit was reported as done";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error writing bytes to file");
    }
    EXPECT_EQ(store.current_image(), before);
    ASSERT_TRUE(before->is_resident());
    EXPECT_TRUE(same_pixels(*before->get_image(), 1));
    EXPECT_EQ(store.undo_count(), 2);
    EXPECT_EQ(store.redo_count(), 0);
    EXPECT_EQ(swap_files(), 2);
    store.undo(1);
    EXPECT_TRUE(same_pixels(*store.current_image()->get_image(), 0));
}

// The store's destruction deletes every swap file.
TEST_F(UndoRedo, DestructionLeavesNoSwapFiles) {
    {
        _undo_redo_manager store;
        push(store, 0, false);
        push(store, 1, true);
        store.undo(1);
        EXPECT_EQ(swap_files(), 2);
    }
    EXPECT_EQ(swap_files(), 0);
    EXPECT_NE(_undo_redo_manager::create(), nullptr);
}
