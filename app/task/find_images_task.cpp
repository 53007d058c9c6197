#include "task/find_images_task.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <vector>

#include "task/progress_reporter.h"

void findImagesTask::setSearch(const QString& root, const QStringList& name_filters) {
    root_ = root;
    filters_ = name_filters;
}

namespace {

constexpr QDir::Filters entry_filter = QDir::Files | QDir::AllDirs | QDir::NoSymLinks | QDir::NoDotAndDotDot;

// The entries of one folder in the order the walk visits them.
struct _folder_walk {
    QFileInfoList entries;
    qsizetype next = 0;
};

}  // namespace

void findImagesTask::run() {
    clear_error_text();
    files_.clear();
    // The global reporter was reset by the code that started the job; this
    // thread only reads its cancel flag, so a Cancel pressed before the walk
    // began still counts.
    _progress_reporter* reporter = _progress_reporter::get_instance();
    try {
        QStringList found;
        // An explicit stack instead of recursion: folder depth is bounded
        // only by the file system.
        std::vector<_folder_walk> stack;
        if (!root_.isEmpty())
            stack.push_back({QDir(root_).entryInfoList(filters_, entry_filter, QDir::Name), 0});
        while (!stack.empty()) {
            if (reporter->is_cancelled()) break;
            _folder_walk& top = stack.back();
            if (top.next >= top.entries.size()) {
                stack.pop_back();
                continue;
            }
            const QFileInfo entry = top.entries.at(top.next++);
            if (entry.isDir())
                stack.push_back({QDir(entry.absoluteFilePath()).entryInfoList(filters_, entry_filter, QDir::Name), 0});
            else
                found.append(entry.absoluteFilePath());
        }
        if (!reporter->is_cancelled()) files_ = std::move(found);
    } catch (const std::exception& e) {
        files_.clear();
        set_error_text(QString::fromUtf8(e.what()));
    }
    emit reporter->task_complete();
}
