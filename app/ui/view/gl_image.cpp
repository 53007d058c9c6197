#include "ui/view/gl_image.h"

#include <QOpenGLFunctions_2_1>

#include <algorithm>
#include <cmath>

#include "helpers/image/bitmap_image_rgb32.h"
#include "ui/view/gl_errors.h"
#include "ui/view/gl_functions.h"
#include "ui/view/image_tiles.h"

glImage::~glImage() {
    // The owner released the textures in its context; what is left are the
    // tile records.
    deleteTiles();
}

void glImage::deleteTiles() {
    qDeleteAll(tiles_);
    tiles_.clear();
}

void glImage::releaseTextures(QOpenGLFunctions_2_1* gl) {
    if (gl != nullptr && !names_.empty()) gl->glDeleteTextures(GLsizei(names_.size()), names_.data());
    names_.clear();
    for (cTexture* t : tiles_) t->setName(0);
}

void glImage::setImage(const _bitmap_image_rgb32* bitmap, QOpenGLFunctions_2_1* gl) {
    releaseTextures(gl);
    deleteTiles();
    source_ = bitmap;
    width_ = _bitmap_image_rgb32::get_width(bitmap);
    height_ = _bitmap_image_rgb32::get_height(bitmap);
    if (_bitmap_image_rgb32::get_data(bitmap) == nullptr) width_ = height_ = 0;
    for (const image_tile& t : plan_image_tiles(width_, height_)) {
        auto* tex = new cTexture(t.x, t.y, t.width, t.height);
        tex->setExtents(t.s_extent, t.t_extent);
        tiles_.append(tex);
    }
    if (gl != nullptr) upload(gl);
}

void glImage::upload(QOpenGLFunctions_2_1* gl) {
    if (gl == nullptr || !uploadPending() || source_ == nullptr) return;
    const unsigned char* pixels = source_->get_data();
    if (pixels == nullptr || source_->get_width() != width_ || source_->get_height() != height_) return;

    gl->glEnable(GL_TEXTURE_2D);
    names_.assign(std::size_t(tiles_.size()), 0u);
    gl->glGenTextures(GLsizei(names_.size()), names_.data());
    gl_check_error(gl, "glGenTextures ");

    std::vector<unsigned char> buffer(std::size_t(image_tile_size) * image_tile_size * 4);
    const std::vector<image_tile> plan = plan_image_tiles(width_, height_);
    for (std::size_t k = 0; k < plan.size(); ++k) {
        const image_tile& t = plan[k];
        copy_image_tile(pixels, width_, t, buffer.data());
        gl->glBindTexture(GL_TEXTURE_2D, names_[k]);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (!t.sub_image()) {
            gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             buffer.data());
        } else {
            gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, t.texture_width, t.texture_height, 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, nullptr);
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE,
                                buffer.data());
        }
        gl->glFinish();
        gl_check_error(gl, "glTexImage2D");
        tiles_[qsizetype(k)]->setName(names_[k]);
    }
}

void glImage::clear(QOpenGLFunctions_2_1* gl) {
    width_ = height_ = 0;
    source_ = nullptr;
    if (gl != nullptr) gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    releaseTextures(gl);
    deleteTiles();
}

int glImage::tileEdge(int c, float scale, int offset) {
    return int(float(c) * scale + float(offset));
}

void glImage::drawOnImage(const QPoint& offset, const QPointF& scroll, const QSize& viewport, float s) {
    (void)offset;
    (void)viewport;
    if (names_.empty()) return;
    QOpenGLFunctions_2_1* gl = current_gl();
    if (gl == nullptr) return;
    const int ox = int(scroll.x());
    const int oy = int(scroll.y());
    gl->glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (const cTexture* t : tiles_) {
        const int b = height_ - t->y() - t->height();
        const int top = b + t->height();
        const int x0 = tileEdge(t->x(), s, ox);
        const int x1 = tileEdge(t->x() + t->width(), s, ox);
        const int y0 = tileEdge(b, s, oy);
        const int y1 = tileEdge(top, s, oy);
        gl->glEnable(GL_TEXTURE_2D);
        gl->glBindTexture(GL_TEXTURE_2D, t->name());
        gl_check_error(gl, "glBindTexture ");
        gl->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        gl->glBegin(GL_POLYGON);
        gl->glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        gl->glTexCoord2f(0.0f, t->tExtent());
        gl->glVertex2i(x0, y0);
        gl->glTexCoord2f(t->sExtent(), t->tExtent());
        gl->glVertex2i(x1, y0);
        gl->glTexCoord2f(t->sExtent(), 0.0f);
        gl->glVertex2i(x1, y1);
        gl->glTexCoord2f(0.0f, 0.0f);
        gl->glVertex2i(x0, y1);
        gl->glEnd();
        gl_check_error(gl, "After draw TEXTURE");
        gl->glDisable(GL_TEXTURE_2D);
        if (finish_each_tile_) gl->glFinish();
    }
}

namespace {
// floor(num / den) for den > 0.
long long floor_div(long long num, long long den) {
    const long long q = num / den;
    return (num % den != 0 && num < 0) ? q - 1 : q;
}
}  // namespace

int glImage::mapAxis(double u, int size, float scale, int offset, bool flipped, bool* on_edge) {
    if (on_edge != nullptr) *on_edge = false;
    if (size <= 0) return int(std::floor(u / scale));
    // Edges grow with the image coordinate; rows are drawn upwards from the
    // bottom, so they are measured downwards here.
    auto edge = [&](int c) { return flipped ? -tileEdge(size - c, scale, offset) : tileEdge(c, scale, offset); };
    const double v = flipped ? -u : u;
    // The pixel within a tile drawn from e0 to e1: floor((v - e0) x len /
    // (e1 - e0)), in integers (v is a pixel centre, a half-integer), so an
    // exact edge between two image pixels is known as such.
    auto pick = [&](int c0, int c1, int e0, int e1) {
        const long long num = std::llround(2.0 * (v - e0)) * (c1 - c0);
        const long long den = 2LL * (e1 - e0);
        if (on_edge != nullptr) *on_edge = num % den == 0;
        return c0 + int(floor_div(num, den));
    };
    const int n = (size + image_tile_size - 1) / image_tile_size;
    int first = -1, last = -1;
    for (int k = 0; k < n; ++k) {
        const int c0 = k * image_tile_size;
        const int c1 = std::min(size, c0 + image_tile_size);
        const int e0 = edge(c0), e1 = edge(c1);
        if (e1 == e0) continue;  // drawn with no width at this scale
        if (first < 0) first = k;
        last = k;
        if (v >= e0 && v < e1) return pick(c0, c1, e0, e1);
    }
    if (first < 0) return int(std::floor((v - edge(0)) / scale));
    // Outside the image: the map of the nearest tile drawn, carried on.
    const int k = v < edge(first * image_tile_size) ? first : last;
    const int c0 = k * image_tile_size;
    const int c1 = std::min(size, c0 + image_tile_size);
    return pick(c0, c1, edge(c0), edge(c1));
}
