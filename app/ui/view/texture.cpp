/*
 * Builds a tile from its rectangle with signals blocked, so construction announces nothing.
 */
#include "ui/view/texture.h"

cTexture::cTexture(int x, int y, int width, int height, QObject* parent) : cQuad(parent) {
    const QSignalBlocker quiet(this);
    setX(x);
    setY(y);
    setWidth(width);
    setHeight(height);
}
