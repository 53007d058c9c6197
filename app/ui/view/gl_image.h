// The image of the view: a display bitmap of channel order 0 cut into tiles of
// at most 256 x 256 texels, each in an OpenGL texture of the view's context,
// drawn with nearest filtering so single pixels stay sharp when zoomed in.
//
// A frame draws only the tiles inside the viewport, and makes their textures
// when they are missing, so a frame never waits for the whole picture. Zoomed
// out to 1/2 or less it draws a reduced copy instead (image_tiles.h,
// image_reduction.h): each texel the mean of a block of 2^L x 2^L pixels,
// with L the coarsest level whose texels are no larger than a device pixel
// (the scale counts device pixels). A frame at the fit scale of a large
// photograph so reads a few megapixels, not all of them.
//
// The bitmap is not copied: the view keeps a pointer to it, reads the tiles a
// frame needs when that frame is drawn, and makes the textures again when the
// context is made anew (a top-level window restyled or the view re-parented).
// The caller keeps the bitmap alive and unchanged while it is shown (the
// document's image state does).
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

    // Drops the old textures (in the context current, `gl`; null when there is
    // none yet), takes the size from the bitmap and plans the tiles of every
    // level; their textures are made by the frames that draw them. A null
    // bitmap sets no image.
    void setImage(const _bitmap_image_rgb32* bitmap, QOpenGLFunctions_2_1* gl);
    // An image is set and no texture of it has been made yet.
    bool uploadPending() const { return !isEmpty() && textures_made_ == 0; }
    // Deletes the textures (the view's context current, or gl null when the
    // context is gone) and keeps the image, so the next frames make them again.
    void releaseTextures(QOpenGLFunctions_2_1* gl);
    // No image: size 0, colour and depth buffers cleared, textures deleted.
    void clear(QOpenGLFunctions_2_1* gl);
    // Stops reading the bitmap until the next setImage: its owner may free or
    // rewrite it from now on (a task on the worker thread, a preview being
    // replaced). Frames go on drawing the textures already made; the tiles
    // not made yet stay undrawn.
    void holdSource() { source_ = nullptr; }

    // Draws the tiles of the level `scale` asks for that lie in the viewport,
    // at the scroll offsets (truncated to whole pixels), making their missing
    // textures first.
    void drawOnImage(const QPoint& offset, const QPointF& scroll, const QSize& viewport, float scale) override;

    bool isEmpty() const { return width_ == 0 && height_ == 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The level a frame at `scale` draws (0: the bitmap itself).
    int levelFor(float scale) const;
    // The tiles of a level (level 0 when none is given; empty beyond the
    // coarsest). A tile's texture name is 0 until a frame has made it.
    const QList<cTexture*>& tiles(int level = 0) const;
    int levelCount() const { return int(levels_.size()); }

    // glFinish after each tile's upload and draw, for a driver that needs the
    // pipeline emptied so; off by default (a frame then never waits for the
    // rasterizer before Qt presents it).
    void setFinishEachTile(bool on) { finish_each_tile_ = on; }
    bool finishEachTile() const { return finish_each_tile_; }

    // Where image coordinate `c` (a tile edge) lands in the view, before the
    // centring: c x scale + offset, truncated towards zero.
    static int tileEdge(int c, float scale, int offset);
    // The image column (or row) drawn at view position `u` along one axis, as
    // the tiles are drawn: `u` is the pixel centre measured from the centring
    // offset (for rows, upwards from the bottom), `size` the image's extent,
    // `offset` the truncated scroll offset and `span` the image pixels a tile
    // spans at the level drawn (image_tile_span). Rows count from the top
    // (`flipped`). Left of or above the image the answer is negative.
    // `on_edge` tells when the centre falls exactly on the edge between two
    // image pixels (every pixel at scales 1/2 and 1/4 at level 0): the answer
    // is the later one, but the rasterizer's rounding decides which of the two
    // the screen shows. Zoomed out, the screen shows the mean of the block of
    // the level drawn that holds the pixel named.
    static int mapAxis(double u, int size, float scale, int offset, bool flipped, bool* on_edge = nullptr,
                       int span = 256);

private:
    struct level_textures {
        QList<cTexture*> tiles;           // owned
        std::vector<unsigned int> names;  // all the level's names, made on its first use
    };
    void deleteTiles();
    // Makes the textures of the level's tiles `which` (indices into its list).
    void makeTextures(QOpenGLFunctions_2_1* gl, int level, const std::vector<int>& which);

    std::vector<level_textures> levels_;
    int width_ = 0;
    int height_ = 0;
    int textures_made_ = 0;
    const _bitmap_image_rgb32* source_ = nullptr;
    bool finish_each_tile_ = false;
    std::vector<unsigned char> scratch_;  // reduced tiles on their way to the textures
};
