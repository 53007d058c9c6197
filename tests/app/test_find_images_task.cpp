// The search for image files: depth-first in name order, upper-case suffixes
// found, symbolic links skipped (the found set agrees with find(1), which does
// not follow links either), an empty result flagged as an error, a cancelled
// search handing out nothing, and task_complete disabling Cancel on the
// worker thread.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_test_support.h"
#include "task/find_images_task.h"
#include "task/headless_progress_view.h"
#include "task/progress_reporter.h"
#include "task/progress_reporter_dialog.h"

namespace {

const QStringList jpeg_and_tiff{"*.jpg", "*.jpeg", "*.tif", "*.tiff"};

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// root: b.jpg, a/c.jpg, A/d.JPG, notes.txt, a/deeper/e.tif, the links
// "link" -> a and a/up -> root (a loop if links were followed), and a link
// to a file, "f.jpg" -> b.jpg.
QString make_tree(const QString& name) {
    const QString root = QDir::cleanPath(app_test_scratch("find", name));
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    touch(root + "/b.jpg");
    touch(root + "/a/c.jpg");
    touch(root + "/A/d.JPG");
    touch(root + "/notes.txt");
    touch(root + "/a/deeper/e.tif");
    EXPECT_TRUE(QFile::link(root + "/a", root + "/link"));
    EXPECT_TRUE(QFile::link(root, root + "/a/up"));
    EXPECT_TRUE(QFile::link(root + "/b.jpg", root + "/f.jpg"));
    return root;
}

// The files find(1) lists for the filters, case-insensitively.
QStringList found_by_find(const QString& root) {
    QStringList args{root, "-type", "f", "("};
    for (int i = 0; i < jpeg_and_tiff.size(); ++i) {
        if (i) args << "-o";
        args << "-iname" << jpeg_and_tiff[i];
    }
    args << ")";
    QByteArray out;
    if (!run_tool("find", args, &out)) return {};
    QStringList files = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    files.sort();
    return files;
}

class FindImagesTask : public ::testing::Test {
protected:
    void SetUp() override { _progress_reporter::get_instance()->reset(); }
    void TearDown() override { _progress_reporter::get_instance()->reset(); }
};

}  // namespace

TEST_F(FindImagesTask, DepthFirstInNameOrderWithoutLinks) {
    const QString root = make_tree("tree");
    const QStringList expected{root + "/A/d.JPG", root + "/a/c.jpg", root + "/a/deeper/e.tif", root + "/b.jpg"};

    findImagesTask direct;
    direct.setSearch(root, jpeg_and_tiff);
    direct.run();
    EXPECT_FALSE(direct.has_error());
    EXPECT_TRUE(direct.error_text().isEmpty());
    EXPECT_EQ(direct.files(), expected);
    EXPECT_LT(direct.files().indexOf(root + "/a/c.jpg"), direct.files().indexOf(root + "/b.jpg"));

    QStringList sorted = direct.files();
    sorted.sort();
    const QStringList by_find = found_by_find(root);
    ASSERT_FALSE(by_find.isEmpty()) << "find(1) failed";
    EXPECT_EQ(sorted, by_find);

    // On the worker thread with a busy view, as the dialogs run it: the same
    // list, and the completion disables Cancel.
    _progress_reporter_dialog runner(nullptr, "Finding Images...");
    findImagesTask task;
    task.setSearch(root, jpeg_and_tiff);
    runner.set_task(&task);
    EXPECT_TRUE(runner.run_task(false, true));
    EXPECT_EQ(task.files(), expected);
    EXPECT_FALSE(task.has_error());
    auto* view = static_cast<_headless_progress_view*>(runner.view());
    EXPECT_FALSE(view->cancel_enabled());
    EXPECT_TRUE(view->busy());
}

TEST_F(FindImagesTask, NothingFoundIsAnError) {
    struct no_match_case {
        const char* what;
        QString root;
        QStringList filters;
    };
    const QString tree = make_tree("nomatch");
    const QString empty = app_test_scratch("find", "empty");
    QDir(empty).removeRecursively();
    QDir().mkpath(empty);
    const no_match_case cases[] = {
        {"no file matches", tree, QStringList{"*.exr"}},
        {"empty folder", empty, jpeg_and_tiff},
        {"missing folder", tree + "/no such folder", jpeg_and_tiff},
        {"no folder given", QString(), jpeg_and_tiff},
    };
    for (const no_match_case& c : cases) {
        SCOPED_TRACE(c.what);
        findImagesTask task;
        task.setSearch(c.root, c.filters);
        task.run();
        EXPECT_TRUE(task.files().isEmpty());
        EXPECT_TRUE(task.has_error());
        EXPECT_TRUE(task.error_text().isEmpty());
    }
}

// A search that sees the cancel flag hands out nothing and records no text;
// it still signals completion once.
TEST_F(FindImagesTask, CancelledSearchHandsOutNothing) {
    const QString root = make_tree("cancel");
    _progress_reporter* reporter = _progress_reporter::get_instance();
    int completions = 0;
    auto connection = QObject::connect(reporter, &_progress_reporter::task_complete, [&] { ++completions; });
    reporter->cancel();
    findImagesTask task;
    task.setSearch(root, jpeg_and_tiff);
    task.run();
    QObject::disconnect(connection);
    EXPECT_TRUE(task.files().isEmpty());
    EXPECT_TRUE(task.has_error());
    EXPECT_TRUE(task.error_text().isEmpty());
    EXPECT_EQ(completions, 1);

    // After a reset the same task finds everything again.
    reporter->reset();
    task.run();
    EXPECT_EQ(task.files().size(), 4);
}
