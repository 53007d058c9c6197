// The questions dialogs and the status bar ask the main window by name
// (QMetaObject::invokeMethod with a direct connection and a return value).
#include <QMetaType>

#include <algorithm>
#include <cmath>

#include <zel/image/internal_image.h>

#include "core/historic_image.h"
#include "core/trace.h"
#include "core/undo_redo_manager.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "task/image_tasks.h"
#include "ui/main_window/main_window.h"
#include "ui/statusbar/ustatus_bar.h"
#include "ui/view/gl_scene.h"

namespace {

// The return types of the queries, known to the meta-object system also
// under the short name callers may pass.
const bool kRegistered = [] {
    qRegisterMetaType<_historic_image*>("_historic_image*");
    qRegisterMetaType<zel::image::_meta_collection>("zel::image::_meta_collection");
    qRegisterMetaType<zel::image::_meta_collection>("_meta_collection");
    return true;
}();

}  // namespace

QVariantMap MainWindow::getImageWidthHeight() {
    const _historic_image* state = m_undoRedo ? m_undoRedo->current_image() : nullptr;
    const _bitmap_image_rgb32* bitmap = state ? state->get_bitmap() : nullptr;
    uint width = bitmap ? bitmap->get_width() : 0;
    uint height = bitmap ? bitmap->get_height() : 0;
    if (state && state->has_raw_image()) {
        // A state that keeps its RAW source (a camera RAW file or a merge
        // waiting for its manual white balance) shows a screen-size
        // development of it; the document is the RAW's size, which OK
        // develops.
        const auto& raw = state->get_raw_image().get_meta();
        width = uint(std::max(raw.get_width(), 0));
        height = uint(std::max(raw.get_height(), 0));
    }
    QVariantMap size;
    size.insert(QStringLiteral("width"), QVariant::fromValue(width));
    size.insert(QStringLiteral("height"), QVariant::fromValue(height));
    return size;
}

float MainWindow::getImageB0() {
    const _historic_image* state = m_undoRedo ? m_undoRedo->current_image() : nullptr;
    return state && state->get_image() ? state->get_image()->get_B0() : 0.0f;
}

_historic_image* MainWindow::getOriginalImage() { return m_undoRedo ? m_undoRedo->current_image() : nullptr; }

_historic_image* MainWindow::getCurrentImage() {
    (void)kRegistered;
    if (operationDialogVisible() && m_operationTask && m_operationTask->resultImage())
        return m_operationTask->resultImage();
    return getOriginalImage();
}

int MainWindow::getPixelRadius() {
    const float scale = m_scene->scale();
    const int radius = scale >= 1.0f ? 1 : int(std::floor(1.0f / (2.0f * scale) + 1.5f));
    ipcTrace("getPixelRadius() return %d px", radius);
    return radius;
}

float MainWindow::getExposure() { return m_statusBar->displayBrightness(); }

QStringList MainWindow::getCurrentHistory() {
    QStringList captions;
    if (!m_undoRedo || !m_undoRedo->can_undo()) return captions;
    for (int i = 0; i < m_undoRedo->undo_count(); ++i) {
        const QString caption = m_undoRedo->operation_caption(i);
        if (!caption.isEmpty()) captions << caption;
    }
    return captions;
}

zel::image::_meta_collection MainWindow::getOperationsHistory() { return m_operationsHistory; }
