// The image of the view: a display bitmap of channel order 0 cut into tiles of
// at most 256 x 256 pixels, each in an OpenGL texture of the view's context,
// drawn with nearest filtering so single pixels stay sharp when zoomed in.
//
// The bitmap is not copied: the view keeps a pointer to it so that the
// textures can be made again when the context is made anew (a top-level
// window restyled or the view re-parented), and the caller keeps the bitmap
// alive and unchanged while it is shown (the document's image state does).
#pragma once

#include <QList>

#include <vector>

#include "ui/view/gl_object.h"
#include "ui/view/texture.h"

class QOpenGLFunctions_2_1;
class _bitmap_image_rgb32;

class glImage : public glObject {
public:
    glImage() = default;
    ~glImage() override;
    glImage(const glImage&) = delete;
    glImage& operator=(const glImage&) = delete;

    // Drops the old textures, takes the size from the bitmap and builds the
    // tiles; with `gl` (the view's context current) the textures are made at
    // once, without it they wait for upload(). A null bitmap sets no image.
    void setImage(const _bitmap_image_rgb32* bitmap, QOpenGLFunctions_2_1* gl);
    // Makes the textures of the image set last, when they are missing; the
    // view's context is current. Does nothing when the bitmap no longer has
    // the size it had (its pixels were released).
    void upload(QOpenGLFunctions_2_1* gl);
    bool uploadPending() const { return !tiles_.isEmpty() && names_.empty(); }
    // Deletes the textures (the view's context current, or gl null when the
    // context is gone) and keeps the image, so upload() can make them again.
    void releaseTextures(QOpenGLFunctions_2_1* gl);
    // No image: size 0, colour and depth buffers cleared, textures deleted.
    void clear(QOpenGLFunctions_2_1* gl);

    // Draws every tile at the scroll offsets (truncated to whole pixels).
    void drawOnImage(const QPoint& offset, const QPointF& scroll, const QSize& viewport, float scale) override;

    bool isEmpty() const { return width_ == 0 && height_ == 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    const QList<cTexture*>& tiles() const { return tiles_; }

    // glFinish after each tile (on by default); the benchmark measures both.
    void setFinishEachTile(bool on) { finish_each_tile_ = on; }

    // Where image coordinate `c` (a tile edge) lands in the view, before the
    // centring: c x scale + offset, truncated towards zero.
    static int tileEdge(int c, float scale, int offset);
    // The image column (or row) drawn at view position `u` along one axis, as
    // the tiles are drawn: `u` is the pixel centre measured from the centring
    // offset (for rows, upwards from the bottom), `size` the image's extent
    // and `offset` the truncated scroll offset. Rows count from the top
    // (`flipped`). Left of or above the image the answer is negative.
    // `on_edge` tells when the centre falls exactly on the edge between two
    // image pixels (every pixel at scales 1/2 and 1/4): the answer is the
    // later one, but the rasterizer's rounding decides which of the two the
    // screen shows.
    static int mapAxis(double u, int size, float scale, int offset, bool flipped, bool* on_edge = nullptr);

private:
    void deleteTiles();

    QList<cTexture*> tiles_;
    std::vector<unsigned int> names_;
    int width_ = 0;
    int height_ = 0;
    const _bitmap_image_rgb32* source_ = nullptr;
    bool finish_each_tile_ = true;
};
