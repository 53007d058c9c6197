#include "ui/view/gl_image.h"

#include <QOpenGLFunctions_2_1>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <zel/threads.h>

#include "core/trace.h"
#include "helpers/image/bitmap_image_rgb32.h"
#include "ui/view/gl_errors.h"
#include "ui/view/gl_functions.h"
#include "ui/view/image_reduction.h"
#include "ui/view/image_tiles.h"

glImage::~glImage() {
    // The owner released the textures in its context; what is left are the
    // tile records.
    deleteTiles();
}

void glImage::deleteTiles() {
    for (level_textures& level : levels_) qDeleteAll(level.tiles);
    levels_.clear();
}

void glImage::releaseTextures(QOpenGLFunctions_2_1* gl) {
    for (level_textures& level : levels_) {
        if (gl != nullptr && !level.names.empty()) gl->glDeleteTextures(GLsizei(level.names.size()), level.names.data());
        level.names.clear();
        for (cTexture* t : level.tiles) t->setName(0);
    }
    textures_made_ = 0;
}

void glImage::setImage(const _bitmap_image_rgb32* bitmap, QOpenGLFunctions_2_1* gl) {
    releaseTextures(gl);
    deleteTiles();
    source_ = bitmap;
    width_ = _bitmap_image_rgb32::get_width(bitmap);
    height_ = _bitmap_image_rgb32::get_height(bitmap);
    if (_bitmap_image_rgb32::get_data(bitmap) == nullptr) width_ = height_ = 0;
    if (isEmpty()) return;
    // Every level down to the coarsest any scale asks for; a few hundred
    // records for a large photograph, no pixels.
    const int coarsest = image_coarsest_level(width_, height_);
    levels_.resize(std::size_t(coarsest) + 1);
    for (int l = 0; l <= coarsest; ++l) {
        for (const image_tile& t : plan_image_tiles(width_, height_, l)) {
            auto* tex = new cTexture(t.x, t.y, t.width, t.height);
            tex->setExtents(t.s_extent, t.t_extent);
            levels_[std::size_t(l)].tiles.append(tex);
        }
    }
}

int glImage::levelFor(float scale) const {
    const int level = image_level_for_scale(scale, width_, height_);
    return std::min(level, std::max(int(levels_.size()) - 1, 0));
}

const QList<cTexture*>& glImage::tiles(int level) const {
    static const QList<cTexture*> none;
    return level >= 0 && level < int(levels_.size()) ? levels_[std::size_t(level)].tiles : none;
}

void glImage::makeTextures(QOpenGLFunctions_2_1* gl, int level, const std::vector<int>& which) {
    const unsigned char* pixels = source_ != nullptr ? source_->get_data() : nullptr;
    // The bitmap's pixels were released: nothing to make the textures from.
    if (pixels == nullptr || source_->get_width() != width_ || source_->get_height() != height_) return;
    level_textures& lv = levels_[std::size_t(level)];
    if (lv.names.empty()) {
        gl->glEnable(GL_TEXTURE_2D);
        lv.names.assign(std::size_t(lv.tiles.size()), 0u);
        gl->glGenTextures(GLsizei(lv.names.size()), lv.names.data());
        gl_check_error(gl, "glGenTextures ");
    }
    const std::vector<image_tile> plan = plan_image_tiles(width_, height_, level);
    // Reduced tiles are made a batch at a time into the scratch buffer, side
    // by side on the library's threads, then go to their textures; full-size
    // ones go straight from the bitmap.
    constexpr std::size_t batch = 16;
    const std::size_t texel_bytes = std::size_t(image_tile_size) * image_tile_size * 4;
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (std::size_t first = 0; first < which.size(); first += batch) {
        const std::size_t count = std::min(batch, which.size() - first);
        if (level > 0) {
            try {
                if (scratch_.size() < batch * texel_bytes) scratch_.resize(batch * texel_bytes);
                zel::threads::parallel_for(std::size_t(0), count, [&](std::size_t begin, std::size_t end) {
                    for (std::size_t k = begin; k < end; ++k)
                        reduce_image_tile(pixels, width_, plan[std::size_t(which[first + k])],
                                          scratch_.data() + k * texel_bytes);
                });
            } catch (const std::exception& e) {
                // Out of memory: the tiles stay without textures (not drawn)
                // and the next frame tries again.
                ipcTrace("Image view: reduced tiles not made > %s", e.what());
                break;
            }
        }
        for (std::size_t k = 0; k < count; ++k) {
            const int index = which[first + k];
            const image_tile& t = plan[std::size_t(index)];
            const unsigned char* data;
            if (level > 0) {
                data = scratch_.data() + k * texel_bytes;
                gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            } else {
                data = pixels + (std::int64_t(t.y) * width_ + t.x) * 4;
                gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, width_);
            }
            gl->glBindTexture(GL_TEXTURE_2D, lv.names[std::size_t(index)]);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            if (!t.sub_image()) {
                gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, t.texel_width, t.texel_height, 0, GL_RGBA,
                                 GL_UNSIGNED_BYTE, data);
            } else {
                gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, t.texture_width, t.texture_height, 0, GL_RGBA,
                                 GL_UNSIGNED_BYTE, nullptr);
                gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.texel_width, t.texel_height, GL_RGBA,
                                    GL_UNSIGNED_BYTE, data);
            }
            if (finish_each_tile_) gl->glFinish();
            gl_check_error(gl, "glTexImage2D");
            lv.tiles[index]->setName(lv.names[std::size_t(index)]);
            ++textures_made_;
        }
    }
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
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
    if (isEmpty() || levels_.empty()) return;
    QOpenGLFunctions_2_1* gl = current_gl();
    if (gl == nullptr) return;
    const int level = levelFor(s);
    level_textures& lv = levels_[std::size_t(level)];
    const int ox = int(scroll.x());
    const int oy = int(scroll.y());
    struct placed {
        int index, x0, x1, y0, y1;
    };
    // The tiles that reach into the viewport (the model-view stands at
    // `offset`) and cover at least a device pixel each way.
    std::vector<placed> shown;
    std::vector<int> missing;
    for (int k = 0; k < lv.tiles.size(); ++k) {
        const cTexture* t = lv.tiles[k];
        const int b = height_ - t->y() - t->height();
        const int top = b + t->height();
        const placed p{k, tileEdge(t->x(), s, ox), tileEdge(t->x() + t->width(), s, ox), tileEdge(b, s, oy),
                       tileEdge(top, s, oy)};
        if (p.x1 <= p.x0 || p.y1 <= p.y0) continue;
        if (p.x1 + offset.x() <= 0 || p.x0 + offset.x() >= viewport.width()) continue;
        if (p.y1 + offset.y() <= 0 || p.y0 + offset.y() >= viewport.height()) continue;
        shown.push_back(p);
        if (t->name() == 0) missing.push_back(k);
    }
    if (!missing.empty()) makeTextures(gl, level, missing);
    gl->glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (const placed& p : shown) {
        const cTexture* t = lv.tiles[p.index];
        if (t->name() == 0) continue;
        gl->glEnable(GL_TEXTURE_2D);
        gl->glBindTexture(GL_TEXTURE_2D, t->name());
        gl_check_error(gl, "glBindTexture ");
        gl->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        gl->glBegin(GL_POLYGON);
        gl->glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        gl->glTexCoord2f(0.0f, t->tExtent());
        gl->glVertex2i(p.x0, p.y0);
        gl->glTexCoord2f(t->sExtent(), t->tExtent());
        gl->glVertex2i(p.x1, p.y0);
        gl->glTexCoord2f(t->sExtent(), 0.0f);
        gl->glVertex2i(p.x1, p.y1);
        gl->glTexCoord2f(0.0f, 0.0f);
        gl->glVertex2i(p.x0, p.y1);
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

int glImage::mapAxis(double u, int size, float scale, int offset, bool flipped, bool* on_edge, int span) {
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
    if (span <= 0) span = image_tile_size;
    const int n = int((std::int64_t(size) + span - 1) / span);
    int first = -1, last = -1;
    for (int k = 0; k < n; ++k) {
        const int c0 = k * span;
        const int c1 = std::min(size, c0 + span);
        const int e0 = edge(c0), e1 = edge(c1);
        if (e1 == e0) continue;  // drawn with no width at this scale
        if (first < 0) first = k;
        last = k;
        if (v >= e0 && v < e1) return pick(c0, c1, e0, e1);
    }
    if (first < 0) return int(std::floor((v - edge(0)) / scale));
    // Outside the image: the map of the nearest tile drawn, carried on.
    const int k = v < edge(first * span) ? first : last;
    const int c0 = k * span;
    const int c1 = std::min(size, c0 + span);
    return pick(c0, c1, edge(c0), edge(c1));
}
