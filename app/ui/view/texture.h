// One tile of the image view: its rectangle in image pixels, its OpenGL
// texture and how much of the texture the tile fills.
#pragma once

#include "ui/view/quad.h"

class cTexture : public cQuad {
    Q_OBJECT
public:
    cTexture(int x, int y, int width, int height, QObject* parent = nullptr);

    unsigned int name() const { return name_; }
    void setName(unsigned int name) { name_ = name; }
    float sExtent() const { return s_; }
    float tExtent() const { return t_; }
    void setExtents(float s, float t) {
        s_ = s;
        t_ = t;
    }

private:
    unsigned int name_ = 0;
    float s_ = 0.0f;
    float t_ = 0.0f;
};
