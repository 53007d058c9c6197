/*
 * Wraps the application clipboard taken at construction. Every method tolerates a null clipboard
 * and uses only the Clipboard mode.
 */
#include "ui/platform/clipboard_helper.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

clipboardHelper::clipboardHelper() : m_clipboard(QApplication::clipboard()) {}

clipboardHelper::~clipboardHelper() {
    // ownsClipboard keeps content that other programs placed there.
    if (m_clipboard && m_clipboard->ownsClipboard()) m_clipboard->clear(QClipboard::Clipboard);
}

bool clipboardHelper::hasImage() const {
    if (!m_clipboard) return false;
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    return data && data->hasImage();
}

void clipboardHelper::setImage(const QImage& image) {
    if (m_clipboard) m_clipboard->setImage(image, QClipboard::Clipboard);
}

QImage clipboardHelper::image() const {
    if (!m_clipboard) return QImage();
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data) return QImage();
    const QVariant value = data->imageData();
    // Other variant types are accepted only when they convert to QImage.
    if (value.typeId() == QMetaType::QImage) return value.value<QImage>();
    return value.canConvert<QImage>() ? value.value<QImage>() : QImage();
}
