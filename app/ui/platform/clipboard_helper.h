// The system clipboard as the Copy and Paste commands use it: images only.
#pragma once

#include <QImage>

class QClipboard;

class clipboardHelper {
public:
    // Takes the application's clipboard.
    clipboardHelper();
    // Clears the clipboard while it holds what we put there; what another
    // program put on it since stays.
    virtual ~clipboardHelper();

    // Whether the clipboard holds an image.
    bool hasImage() const;
    void setImage(const QImage& image);
    // The clipboard's image; a null image when it holds none.
    QImage image() const;

private:
    QClipboard* m_clipboard;
};
